// Making a finished folder durable before the rename that commits it,
// without waiting for what other programs left unwritten on the same file
// system. Each file's write-back starts as soon as the file is written
// (startWriteBack); before the commit, waitForTreeData waits for the data of
// exactly the folder's files, and the fsync of one file written after that
// (flushFile) commits the file system's journal, and with it every earlier
// change of the folder: its names, sizes and block maps, in one flush of the
// disk's cache. A journal commits in order on ext4 and XFS, so there nothing
// of the folder is missing after a power cut once that fsync has returned.
// On a file system that commits per file, a power cut may leave the folder
// incomplete; the verification at every start then refuses it and the
// version before it runs.
#pragma once

#include <filesystem>

namespace corvane::updater {

// Starts writing the data of the open file `descriptor` to the disk and
// returns without waiting for it. Throws std::filesystem::filesystem_error
// (naming `file`) when the file system refuses.
void startWriteBack(int descriptor, const std::filesystem::path& file);

// Waits until the data of every regular file below `root` is on the disk
// (written out first where it was not yet). Symbolic links are not
// followed. Throws std::filesystem::filesystem_error with the errno of the
// failure, a write-back error that nobody was told of included.
void waitForTreeData(const std::filesystem::path& root);

// fsyncs the regular file `file`: its data and metadata, and, through the
// journal, every change made before it on its file system's journal.
void flushFile(const std::filesystem::path& file);

// fsyncs the directory `folder`: the names created, renamed or removed in
// it. Throws std::filesystem::filesystem_error on failure.
void flushDirectory(const std::filesystem::path& folder);

}  // namespace corvane::updater
