// Flushing a finished folder to the disk. A folder that is committed by a
// rename must be on the disk, every file and directory of it, before the
// rename is; and the rename itself only lasts once the directory that holds
// the new name is flushed.
#pragma once

#include <filesystem>

namespace corvane::updater {

// Writes every file and directory below `root`, and `root` itself, to the
// disk: one syncfs of the file system that holds `root`. An fsync per file
// makes the disk flush its cache once per file, seconds for a bundle of a
// few thousand files; syncfs flushes once for all of them (and also writes
// what other programs left unwritten on that file system). Throws
// std::filesystem::filesystem_error with the errno of the failure, a
// write-back error on that file system that nobody was told of included.
void flushTree(const std::filesystem::path& root);

// fsyncs the directory `folder`: the names created, renamed or removed in
// it. Throws std::filesystem::filesystem_error on failure.
void flushDirectory(const std::filesystem::path& folder);

}  // namespace corvane::updater
