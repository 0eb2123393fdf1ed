// A fresh temporary folder for one test, removed with everything in it when
// the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace corvane::updater::testing {

class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `content` to the relative path, creating parent folders.
    void write(const std::string& relative, const std::string& content) const;

  private:
    std::filesystem::path path_;  // the folder, unique to this object
};

}  // namespace corvane::updater::testing
