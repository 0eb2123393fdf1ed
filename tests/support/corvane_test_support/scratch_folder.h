// A fresh folder for one test (or one fuzz target), removed with everything
// in it when the object goes; and reading and writing whole files in it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::test_support {

class ScratchFolder {
  public:
    // `purpose` starts the folder's name below the temporary folder, so a
    // folder left by a killed run says whose it was.
    explicit ScratchFolder(std::string_view purpose = "corvane-test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }

  private:
    std::filesystem::path path_;  // made by mkdtemp, this object's alone
};

// Writes `content` to `path`, creating its parent folders; throws
// std::runtime_error when the file cannot be written.
void writeFile(const std::filesystem::path& path, std::string_view content);

// The whole content of `path`; throws std::runtime_error when it cannot be read.
std::string readFile(const std::filesystem::path& path);

}  // namespace corvane::test_support
