/*
 * Checks how an app's id is read from the package and how the id becomes its data, cache and
 * temporary folders. Each test works in its own scratch folder and points HOME, TMPDIR and the XDG
 * variables into it where folders are looked up. The environment belongs to the whole process, so
 * these tests must not run beside others in the same process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "corvane_test_support/scratch_folder.h"
#include "shell/app_identity.h"
#include "shell/platform_directories.h"

namespace corvane::shell {
namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
  public:
    ~ScopedEnvironment() {
        for (auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    void set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        // Copied before the change, because `setenv` may invalidate the pointer `getenv` returned.
        // An empty optional stands for a variable that was not set, unlike one set to empty text.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class AppFoldersTest : public testing::Test {
  protected:
    // Only the folders are made; the id file stays absent until a test writes it, so the default
    // can be tested.
    void SetUp() override { std::filesystem::create_directories(folder / "package" / "app"); }
    void writeIdFile(const std::string& content) {
        test_support::writeFile(folder / "package" / kAppIdFileName, content);
    }
    std::string readId() { return readAppId(folder / "package" / "app"); }

    const test_support::ScratchFolder scratch{"app-folders-test"};
    const std::filesystem::path folder = scratch.path();
    ScopedEnvironment environment;
};

TEST_F(AppFoldersTest, TheIdIsTheFirstLineOfTheFileBesideTheAppFolderOrTheDefault) {
    EXPECT_EQ(readId(), kDefaultAppId) << "no id file";
    writeIdFile("org.example.notes\n");
    EXPECT_EQ(readId(), "org.example.notes");
    writeIdFile("org.example_2-notes");
    EXPECT_EQ(readId(), "org.example_2-notes") << "no line end needed";
}

TEST_F(AppFoldersTest, AnIdThatCannotNameAFolderIsRefusedWithTheFilesName) {
    // Covers an empty file, an empty first line, path separators, a leading dot or dash, two dots
    // in a row, a space, a non-ASCII letter and 256 characters, one more than the 255 accepted
    // below.
    for (const std::string& content :
         std::vector<std::string>{"", "\n", "../../etc\n", "a/b\n", ".hidden\n", "a..b\n", "a b\n",
                                  "-option\n", "caf\xc3\xa9\n", std::string(256, 'a')}) {
        writeIdFile(content);
        try {
            readId();
            ADD_FAILURE() << "accepted " << content;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(kAppIdFileName), std::string::npos)
                << error.what();
        }
    }
    EXPECT_TRUE(isValidAppId(std::string(255, 'a')));
}

TEST_F(AppFoldersTest, AnUnreadableIdFileIsAnErrorNotTheDefault) {
    // A folder under the file's name exists but cannot be read as text, which sets this case apart
    // from a missing file.
    std::filesystem::create_directory(folder / "package" / kAppIdFileName);
    EXPECT_THROW(readId(), std::runtime_error);
}

TEST_F(AppFoldersTest, DataAndCacheFoldersFollowXdgUnderTheAppsId) {
    environment.set("HOME", (folder / "home").string());
    environment.set("XDG_DATA_HOME", (folder / "data").string());
    // Unset, so the cache folder falls back to `.cache` under HOME.
    environment.set("XDG_CACHE_HOME", std::nullopt);
    EXPECT_EQ(applicationSupportDirectory("org.example.notes"),
              folder / "data" / "org.example.notes");
    EXPECT_EQ(applicationCacheDirectory("org.example.notes"),
              folder / "home" / ".cache" / "org.example.notes");
    // Nothing in the test made this folder, so the lookup itself created it.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "home" / ".cache" / "org.example.notes"));
    // A relative path is passed over as if unset, giving `.local/share` under HOME.
    environment.set("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(applicationSupportDirectory("other"), folder / "home" / ".local/share" / "other");
}

TEST_F(AppFoldersTest, TheTemporaryFolderIsTheSessionsOrAPrivateOneOfTheUser) {
    environment.set("XDG_RUNTIME_DIR", (folder / "run").string());
    EXPECT_EQ(temporaryDirectory("org.example.notes"), folder / "run" / "org.example.notes");

    environment.set("XDG_RUNTIME_DIR", std::nullopt);
    environment.set("TMPDIR", (folder / "tmp").string());
    // Outside the session's folder the user's number joins the name: user 1000 gets
    // `org.example.notes-1000`.
    const auto expected = folder / "tmp" / ("org.example.notes-" + std::to_string(::getuid()));
    EXPECT_EQ(temporaryDirectory("org.example.notes"), expected);
    struct stat status {};
    ASSERT_EQ(::stat(expected.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: owner only.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(temporaryDirectory("org.example.notes"), expected) << "the same folder next time";
}

TEST_F(AppFoldersTest, ATemporaryFolderOthersCanWriteOrALinkIsRefused) {
    environment.set("XDG_RUNTIME_DIR", std::nullopt);
    environment.set("TMPDIR", folder.string());
    const auto name = "shared-" + std::to_string(::getuid());
    std::filesystem::create_directory(folder / name);
    // Set apart from the creation, since the umask would take bits off the mode of a new folder.
    std::filesystem::permissions(folder / name, std::filesystem::perms::all);
    EXPECT_THROW(temporaryDirectory("shared"), std::runtime_error);

    const auto linked = "linked-" + std::to_string(::getuid());
    std::filesystem::create_directory(folder / "elsewhere");
    std::filesystem::create_directory_symlink(folder / "elsewhere", folder / linked);
    EXPECT_THROW(temporaryDirectory("linked"), std::runtime_error);
}

}  // namespace
}  // namespace corvane::shell
