// Flushing a finished folder to the disk. A folder that is committed by a
// rename must be on the disk, every file and directory of it, before the
// rename is; and the rename itself only lasts once the directory that holds
// the new name is flushed.
#pragma once

#include <filesystem>

namespace corvane::updater {

// fsyncs every regular file and directory below `root`, and `root` itself,
// without following symbolic links. Throws std::filesystem::filesystem_error
// with the errno of the first failure.
void flushTree(const std::filesystem::path& root);

// fsyncs the directory `folder`: the names created, renamed or removed in
// it. Throws std::filesystem::filesystem_error on failure.
void flushDirectory(const std::filesystem::path& folder);

}  // namespace corvane::updater
