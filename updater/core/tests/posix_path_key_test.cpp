/*
 * Table test that feeds each name through posixPathKey and compares the key with a fixed text. The
 * pairs cover repeated slashes, "." and ".." parts, leading slashes, backslashes, and the empty
 * name.
 */
#include "core/posix_path_key.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace corvane::updater {
namespace {

// Expected texts are what str(PurePosixPath(name)) gives in Python 3.11.
class PosixPathKey : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(PosixPathKey, NormalisesLikePurePosixPath) {
    EXPECT_EQ(posixPathKey(GetParam().first), GetParam().second) << "name: " << GetParam().first;
}

// Only "." parts and surplus slashes go: "a/./b/./" gives "a/b", while ".." stays, since a/.. may
// lead elsewhere through a symlink. Exactly two leading slashes are kept; three or more become
// one.
INSTANTIATE_TEST_SUITE_P(
    Names, PosixPathKey,
    ::testing::Values(std::pair{"a/b.py", "a/b.py"}, std::pair{"a//b.py", "a/b.py"},
                      std::pair{"./c.py", "c.py"}, std::pair{"a/./b/./", "a/b"},
                      std::pair{"a/../b", "a/../b"}, std::pair{"..", ".."},
                      std::pair{"a\\b", "a\\b"}, std::pair{"", "."}, std::pair{".", "."},
                      std::pair{"./", "."}, std::pair{"/a", "/a"}, std::pair{"//a", "//a"},
                      std::pair{"///a", "/a"}, std::pair{"////a//b", "/a/b"}, std::pair{"/", "/"},
                      std::pair{"//", "//"}, std::pair{"///", "/"}, std::pair{"//./a", "//a"},
                      std::pair{".hidden/.x", ".hidden/.x"}, std::pair{"...", "..."}));

}  // namespace
}  // namespace corvane::updater
