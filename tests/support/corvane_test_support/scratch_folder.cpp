/*
 * Ties a uniquely named temporary folder to an object's lifetime, and reads and writes whole files
 * as raw bytes.
 */
#include "scratch_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace corvane::test_support {

ScratchFolder::ScratchFolder(std::string_view purpose) {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer;
    // "demo-XXXXXX" may become "demo-a1B2c3".
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(purpose) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The error_code overloads keep a failed cleanup from throwing out of the destructor.
    std::error_code ignored;
    // A test may have taken rights away from the folder to make something
    // fail; give them back so that everything in it can go.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closed before the check, because buffered bytes may be written only here and fail only now.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream content;
    // An empty file sets failbit on content, yet str() still returns an empty string.
    content << in.rdbuf();
    return std::move(content).str();
}

}  // namespace corvane::test_support
