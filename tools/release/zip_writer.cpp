#include "zip_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <exception>
#include <limits>
#include <optional>

#include "common/utf8.h"
#include "input_file.h"
#include "quoted_text.h"
#include "release_error.h"

namespace corvane::release {
namespace {

// 1980-01-01 00:00:00, the first moment MS-DOS dates can hold: a constant,
// so the archive does not depend on when or from what files it was made.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

constexpr std::uint32_t kFileMode = 0100644;
constexpr std::uint32_t kDirectoryMode = 040755;
// Beside the Unix mode, the MS-DOS attribute that marks a folder.
constexpr std::uint32_t kDosDirectoryAttribute = 0x10;

// zlib's default level: what the bundle format has always used, and the one
// level that sets no compression hint in the member's flags.
constexpr zip_uint32_t kDeflateLevel = 6;

}  // namespace

// One file of the source folder, opened only while libzip reads it, so a
// bundle of any number of files holds one descriptor at a time. Refuses a
// file that became a link or something else than a regular file, and one
// whose size changed, since it was added.
class ZipWriter::FileSource {
  public:
    FileSource(std::filesystem::path path, std::uint64_t size)
        : path_(std::move(path)), size_(size) {}

    // libzip's source callback: what libzip asks, answered from the file.
    static zip_int64_t answer(void* state, void* data, zip_uint64_t length,
                              zip_source_cmd_t command) {
        auto& source = *static_cast<FileSource*>(state);
        try {
            return source.handle(data, length, command);
        } catch (...) {
            // libzip is C: the error waits here until `finish` rethrows it.
            source.error_ = std::current_exception();
            zip_error_set(&source.zipError_, ZIP_ER_READ, 0);
            return -1;
        }
    }

    std::exception_ptr error() const { return error_; }

  private:
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_OPEN:
                file_.emplace(path_, InputFile::Links::Refuse);
                read_ = 0;
                if (file_->size() != size_) throw changed();
                return 0;
            case ZIP_SOURCE_READ: {
                const std::size_t count = file_->read(
                    {static_cast<unsigned char*>(data), static_cast<std::size_t>(length)});
                read_ += count;
                if (read_ > size_ || (count == 0 && read_ != size_)) throw changed();
                return static_cast<zip_int64_t>(count);
            }
            case ZIP_SOURCE_CLOSE:
                file_.reset();
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* status = static_cast<zip_stat_t*>(data);
                zip_stat_init(status);
                status->size = size_;
                status->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&zipError_, data, length);
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&zipError_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    ReleaseError changed() const {
        return ReleaseError(inQuotes(path_) + " changed while it was being packed");
    }

    std::filesystem::path path_;     // the file, opened again for reading
    std::uint64_t size_;             // when it was added
    std::optional<InputFile> file_;  // open while libzip reads it
    std::uint64_t read_ = 0;         // bytes handed to libzip so far
    std::exception_ptr error_;       // what failed, for `finish`
    zip_error_t zipError_{};         // the same, as libzip asks for it
};

ZipWriter::ZipWriter(const std::filesystem::path& archivePath) : path_(archivePath) {
    int error = 0;
    archive_ = zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (archive_ == nullptr) {
        zip_error_t described;
        zip_error_init_with_code(&described, error);
        const std::string text = zip_error_strerror(&described);
        zip_error_fini(&described);
        throw ReleaseError("cannot create " + inQuotes(archivePath) + ": " + text);
    }
}

ZipWriter::~ZipWriter() {
    if (archive_ != nullptr) zip_discard(archive_);
}

void ZipWriter::checkNewName(std::string_view name, bool directory) {
    if (name.empty() || name.size() > std::numeric_limits<std::uint16_t>::max()) {
        throw ReleaseError("archive member name " + inQuotes(name) + " is empty or too long");
    }
    if (!common::isValidUtf8(name)) {
        throw ReleaseError("archive member name " + inQuotes(name) + " is not UTF-8");
    }
    if ((name.back() == '/') != directory) {
        throw ReleaseError("archive member name " + inQuotes(name) +
                           (directory ? " must end in '/'" : " must not end in '/'"));
    }
    if (!names_.emplace(name).second) {
        throw ReleaseError("archive member " + inQuotes(name) + " is added twice");
    }
}

void ZipWriter::addDirectory(std::string_view name) {
    checkNewName(name, true);
    const std::string text(name);
    const zip_int64_t index = zip_dir_add(archive_, text.c_str(), ZIP_FL_ENC_UTF_8);
    if (index < 0) failWithLibzipError("cannot add " + inQuotes(name));
    describeMember(index, name, (kDirectoryMode << 16) | kDosDirectoryAttribute);
}

void ZipWriter::addFile(std::string_view name, const std::filesystem::path& source) {
    checkNewName(name, false);
    // Opened now as well, so that a link or a special file is refused here.
    const std::uint64_t size = InputFile(source, InputFile::Links::Refuse).size();
    auto file = std::make_unique<FileSource>(source, size);
    zip_source_t* zipSource = zip_source_function(archive_, &FileSource::answer, file.get());
    if (zipSource == nullptr) failWithLibzipError("cannot add " + inQuotes(source));
    files_.push_back(std::move(file));
    addSource(name, zipSource);
}

void ZipWriter::addBytes(std::string_view name, std::span<const unsigned char> content) {
    checkNewName(name, false);
    // libzip reads the bytes during `finish`; the writer keeps its own copy.
    const auto& copy = bytes_.emplace_back(content.begin(), content.end());
    zip_source_t* zipSource = zip_source_buffer(archive_, copy.data(), copy.size(), 0);
    if (zipSource == nullptr) failWithLibzipError("cannot add " + inQuotes(name));
    addSource(name, zipSource);
}

void ZipWriter::addSource(std::string_view name, zip_source_t* source) {
    const std::string text(name);
    const zip_int64_t index = zip_file_add(archive_, text.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        failWithLibzipError("cannot add " + inQuotes(name));
    }
    if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 kDeflateLevel) != 0) {
        failWithLibzipError("cannot compress " + inQuotes(name));
    }
    describeMember(index, name, kFileMode << 16);
}

void ZipWriter::describeMember(zip_int64_t index, std::string_view name,
                               std::uint32_t externalAttributes) {
    const auto member = static_cast<zip_uint64_t>(index);
    if (zip_file_set_dostime(archive_, member, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(archive_, member, 0, ZIP_OPSYS_UNIX, externalAttributes) !=
            0) {
        failWithLibzipError("cannot describe " + inQuotes(name));
    }
}

void ZipWriter::finish() {
    if (zip_close(archive_) != 0) {
        // A file that failed while libzip read it says why better than libzip.
        for (const auto& file : files_) {
            if (file->error()) std::rethrow_exception(file->error());
        }
        failWithLibzipError("cannot write " + inQuotes(path_));
    }
    archive_ = nullptr;
    files_.clear();
    bytes_.clear();
    // libzip wrote a temporary file and renamed it into place; the rename is
    // the caller's folder's business, the content is ours to put on disk.
    const int file = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0 || ::fsync(file) != 0) {
        const int error = errno;
        if (file >= 0) ::close(file);
        throw ReleaseError("cannot sync " + inQuotes(path_) + ": " + systemErrorText(error));
    }
    ::close(file);
}

void ZipWriter::failWithLibzipError(const std::string& action) {
    throw ReleaseError(action + ": " + zip_strerror(archive_));
}

}  // namespace corvane::release
