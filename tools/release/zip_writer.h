// Writes a bundle archive with libzip: raw-deflate members in the order they
// are added, each with the same fixed time stamp and Unix mode, so equal
// input gives equal bytes; names that are not ASCII flagged as UTF-8; ZIP64
// fields and end records wherever a size, an offset or the member count
// needs them. Member names are checked here, before libzip sees them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using zip_t = struct zip;
using zip_source_t = struct zip_source;

namespace corvane::release {

class ZipWriter {
  public:
    // Begins the archive at `archivePath`, which must not exist yet. Nothing
    // is written there before `finish`.
    explicit ZipWriter(const std::filesystem::path& archivePath);
    // Discards an archive that was never finished.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // `name` ends in "/".
    void addDirectory(std::string_view name);
    // The regular file `source` (symbolic links refused), read in chunks
    // while `finish` writes the archive; it must not change before then.
    void addFile(std::string_view name, const std::filesystem::path& source);
    void addBytes(std::string_view name, std::span<const unsigned char> content);

    // Writes the archive, syncs and closes it. Throws ReleaseError; the
    // archive is then not there.
    void finish();

  private:
    class FileSource;

    void checkNewName(std::string_view name, bool directory);
    // Adds a file member whose content `source` gives.
    void addSource(std::string_view name, zip_source_t* source);
    // The fixed time stamp and the attributes every member gets.
    void describeMember(std::int64_t index, std::string_view name,
                        std::uint32_t externalAttributes);
    [[noreturn]] void failWithLibzipError(const std::string& action);

    std::filesystem::path path_;                      // for messages and the final sync
    zip_t* archive_ = nullptr;                        // libzip's archive, until finished
    std::vector<std::unique_ptr<FileSource>> files_;  // read by libzip during `finish`
    std::vector<std::vector<unsigned char>> bytes_;   // the same for `addBytes`
    std::unordered_set<std::string> names_;           // refuses a second member of the same name
};

}  // namespace corvane::release
