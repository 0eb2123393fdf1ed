// An output folder that appears complete or not at all. Everything is
// written into a hidden temporary sibling, which is renamed into place at
// the end; a failure before that removes the sibling and any parent folders
// this object created, leaving the file system as it was.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace corvane::release {

class StagedOutputDirectory {
  public:
    // `target` must not exist or be an empty folder; missing parents are
    // created. Throws ReleaseError otherwise or when the sibling cannot be
    // made.
    explicit StagedOutputDirectory(const std::filesystem::path& target);
    // Removes the staging folder unless commit() succeeded.
    ~StagedOutputDirectory();
    StagedOutputDirectory(const StagedOutputDirectory&) = delete;
    StagedOutputDirectory& operator=(const StagedOutputDirectory&) = delete;

    // Where to write the folder's content until commit().
    const std::filesystem::path& stagingPath() const { return staging_; }
    // The resolved folder the content will have after commit().
    const std::filesystem::path& targetPath() const { return target_; }

    // Renames the staging folder to the target in one step. Throws
    // ReleaseError when the target has meanwhile been filled.
    void commit();

  private:
    void discard();

    std::filesystem::path target_;                       // absolute, symbolic links resolved
    std::filesystem::path staging_;                      // hidden sibling of target_
    std::vector<std::filesystem::path> createdParents_;  // outermost first; removed on failure
    mode_t targetMode_ = 0;                              // permissions the committed folder gets
    bool committed_ = false;
};

}  // namespace corvane::release
