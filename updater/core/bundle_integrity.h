// Native checks behind Updater._intact and Updater._verified: reading a ZIP
// archive held in memory the way Python's zipfile reads it, and comparing its
// members with the files of an installed version folder.
//
// Nothing here knows about Python. Callers that hold the GIL release it
// around these calls.
#pragma once

#include <cstddef>
#include <filesystem>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::updater {

// An archive fault, tagged with the Python exception zipfile would raise for
// the same bytes, so the binding layer can raise exactly that.
class ArchiveError : public std::runtime_error {
  public:
    enum class Kind {
        BadZipFile,           // zipfile.BadZipFile: structure, CRC, header mismatch
        UnicodeDecodeError,   // a member name flagged UTF-8 that is not UTF-8
        NotImplementedError,  // compression method or feature zipfile rejects
        RuntimeError,         // encrypted member (zipfile wants a password)
        EOFError,             // member data runs past the end of the archive
        ZlibError,            // the deflate stream itself is corrupt
        ValueError,           // a member offset that lands before the archive's first byte
        OverflowError,        // a member offset beyond what a file position can hold
    };
    ArchiveError(Kind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;  // which Python exception this fault corresponds to
};

// Lowercase hexadecimal SHA-256 of `bytes`.
std::string sha256Hex(std::span<const std::byte> bytes);

// Lowercase hexadecimal SHA-256 of a file's content, read in chunks, so the
// memory it takes does not grow with the file. Throws
// std::filesystem::filesystem_error (with the errno) when it cannot be
// opened or read.
std::string sha256HexOfFile(const std::filesystem::path& path);

// Whole content of a regular file. Throws std::filesystem::filesystem_error
// (with the errno) when the file cannot be opened or read.
std::vector<std::byte> readWholeFile(const std::filesystem::path& path);

// True when the regular files below `folder` are, byte for byte, the
// non-directory members of `archive`. Top-level entries named in
// `markerNames` and any "__pycache__" path are ignored; a symbolic link
// anywhere else makes the answer false. Throws ArchiveError for archive
// faults and std::filesystem::filesystem_error for folder faults.
bool folderMatchesArchive(const std::filesystem::path& folder, std::span<const std::byte> archive,
                          const std::set<std::string>& markerNames);

// The folder proof after the signature check, in one call: whether the
// archive copy at `archivePath` hashes to `expectedHexDigest` (lowercase
// hexadecimal) and, only if it does, whether `folder` matches it as
// folderMatchesArchive says. The answer is that of the two steps in turn,
// but the work overlaps: the folder is listed while the archive is read,
// and the archive is hashed while its members are compared, which stops as
// soon as the digest differs. Throws what
// folderMatchesArchive throws, only once the digest has matched, and
// std::filesystem::filesystem_error when the archive cannot be read.
bool folderMatchesSignedArchive(const std::filesystem::path& folder,
                                const std::filesystem::path& archivePath,
                                std::string_view expectedHexDigest,
                                const std::set<std::string>& markerNames);

}  // namespace corvane::updater
