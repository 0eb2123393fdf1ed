#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace corvane::plugins {

// The preferences file held something other than a JSON object. It has been
// moved aside already; the text says where to.
class CorruptPreferencesFile : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One app's key-value preferences: a JSON object in one file, replaced whole
// on every save (a temporary file beside it, fsync, rename, fsync of the
// folder), so that a crash or a power cut leaves either the old set or the
// new one on disk, never a mix of both.
class PreferencesFile {
  public:
    explicit PreferencesFile(std::filesystem::path path);

    // The set on disk; no file is the empty set. A file that is not a JSON
    // object is renamed to "<name>.corrupt-N" (the first free N) and
    // CorruptPreferencesFile is thrown naming both files: nothing the user
    // kept is thrown away unseen. Temporary files that a writer killed
    // mid-save left behind are removed. Throws std::system_error when the
    // file cannot be read.
    nlohmann::json load() const;

    // Replaces the file with `values` (an object). Throws std::system_error
    // when the set cannot be saved; the file on disk is then unchanged.
    void save(const nlohmann::json& values) const;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace corvane::plugins
