/*
 * Loads a JSON object from a file and saves it so that a crash leaves either the old contents or
 * the new, not a mixture. save writes a temporary file beside the target, flushes it, renames it
 * over the target and flushes the folder. load first clears temporaries left by interrupted saves,
 * then reads and parses; a file that is too large or no JSON object is renamed out of the way and
 * reported by an exception, while a missing one gives an empty object.
 */
#include "preferences_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace corvane::plugins {
namespace {

// More than any set of preferences holds; a bigger file is not one of ours.
constexpr off_t kLargestFile = 16 * 1024 * 1024;

std::system_error failure(int error, const std::string& what, const std::filesystem::path& path) {
    return std::system_error(error, std::generic_category(), what + " " + path.string());
}

// Closes the descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    int get() const { return descriptor_; }
    // Closes now, reporting the error a deferred write-back may show here.
    int close() {
        const int result = ::close(descriptor_);
        // Keeps the destructor from closing the number again, when it may already belong to
        // another file.
        descriptor_ = -1;
        return result;
    }

  private:
    int descriptor_;
};

// Both save and the cleanup in load build on this, so they agree on the names: for prefs.json it
// gives "prefs.json.tmp-".
std::string temporaryPrefix(const std::filesystem::path& path) {
    return path.filename().string() + ".tmp-";
}

// One write may take fewer bytes than offered: if 4 of 10 go out, the next round offers the
// remaining 6 from offset 4. A signal that interrupts the write just repeats the round.
void writeAll(int descriptor, const std::string& bytes, const std::filesystem::path& path) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw failure(errno, "Cannot write the preferences to", path);
        written += static_cast<std::size_t>(count);
    }
}

enum class Contents { absent, read, tooLarge };

// Reads the whole file into `bytes`.
Contents readAll(const std::filesystem::path& path, std::string& bytes) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        // Only a missing file counts as absent. Any other error, such as a denied permission,
        // throws, so that an existing file is not taken for an empty set and later overwritten.
        if (errno == ENOENT) return Contents::absent;
        throw failure(errno, "Cannot read the preferences from", path);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        throw failure(errno, "Cannot read the preferences from", path);
    }
    if (status.st_size > kLargestFile) return Contents::tooLarge;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw failure(errno, "Cannot read the preferences from", path);
        if (count == 0) return Contents::read;
        bytes.append(buffer, static_cast<std::size_t>(count));
        // Checked again because the file may grow after fstat; exactly 16 MiB still passes.
        if (bytes.size() > static_cast<std::size_t>(kLargestFile)) return Contents::tooLarge;
    }
}

// Takes the first free number: with prefs.json.corrupt-1 present, the file becomes
// prefs.json.corrupt-2. The test matters because rename would silently replace an earlier copy.
std::filesystem::path setAside(const std::filesystem::path& path) {
    for (int number = 1;; ++number) {
        auto aside = path;
        aside += ".corrupt-" + std::to_string(number);
        std::error_code error;
        if (std::filesystem::symlink_status(aside, error).type() !=
            std::filesystem::file_type::not_found) {
            continue;
        }
        if (::rename(path.c_str(), aside.c_str()) != 0) {
            throw failure(errno, "Cannot move aside the corrupt preferences file", path);
        }
        return aside;
    }
}

// Must not run during a save to the same path, whose temporary it would delete; the plugin's queue
// loads only while it has no save under way. A folder that cannot be opened gives an empty
// iteration.
void removeLeftTemporaries(const std::filesystem::path& path) {
    const auto prefix = temporaryPrefix(path);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
        const auto name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

void flushFolder(const std::filesystem::path& folder, const std::filesystem::path& path) {
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0 || ::fsync(directory.get()) != 0) {
        throw failure(errno, "Cannot save the preferences to", path);
    }
}

}  // namespace

PreferencesFile::PreferencesFile(std::filesystem::path path) : path_(std::move(path)) {}

nlohmann::json PreferencesFile::load() const {
    removeLeftTemporaries(path_);
    std::string bytes;
    const auto contents = readAll(path_, bytes);
    if (contents == Contents::absent) return nlohmann::json::object();
    std::string reason;
    if (contents == Contents::tooLarge) {
        reason = "it is larger than 16 MiB";
    } else {
        // With exceptions off, a parse error yields a discarded value. A file of zero bytes lands
        // there too, while "[1]" parses but is refused as no object.
        auto values = nlohmann::json::parse(bytes, nullptr, false);
        if (values.is_object()) return values;
        reason = values.is_discarded() ? "it is not valid JSON" : "it is not a JSON object";
    }
    const auto aside = setAside(path_);
    throw CorruptPreferencesFile("The preferences file " + path_.string() + " is corrupt (" +
                                 reason + "); it was kept as " + aside.string() +
                                 " and the preferences start empty.");
}

void PreferencesFile::save(const nlohmann::json& values) const {
    // Comes before any work on the disk, as dump throws on text that is not valid UTF-8.
    const std::string bytes = values.dump();
    const auto folder = path_.parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw failure(error.value(), "Cannot create the folder of", path_);
    // The temporary sits in the target's own folder because rename replaces a file atomically only
    // within one file system. mkostemp overwrites the X's in place, so the name is final only
    // after that call.
    std::string name = (folder / (temporaryPrefix(path_) + "XXXXXX")).string();
    Descriptor file(::mkostemp(name.data(), O_CLOEXEC));
    if (file.get() < 0) throw failure(errno, "Cannot save the preferences to", path_);
    const std::filesystem::path temporary = name;
    try {
        writeAll(file.get(), bytes, path_);
        // The contents must be on disk before the rename, or a crash could leave the real name on
        // an incomplete file.
        if (::fsync(file.get()) != 0 || file.close() != 0) {
            throw failure(errno, "Cannot save the preferences to", path_);
        }
        if (::rename(temporary.c_str(), path_.c_str()) != 0) {
            throw failure(errno, "Cannot save the preferences to", path_);
        }
    } catch (...) {
        // Uses the error code form, so that a failed removal does not hide the exception being
        // passed on.
        std::filesystem::remove(temporary, error);
        throw;
    }
    // The rename is what commits; it must be on disk before the save counts.
    flushFolder(folder, path_);
}

}  // namespace corvane::plugins
