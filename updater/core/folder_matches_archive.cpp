// The comparison of a version folder with its bundle archive, run at every
// start for every newer installed version.
//
// The answer is the one of this reference procedure: map every
// non-directory member's normalised name to the digest of its content
// (reading every member, so any damage raises; a later member of the same
// name replaces an earlier one); list the folder's files; the folder matches
// when both have the same names and, taken in the members' order, every
// file's digest equals its member's.
//
// Two departures keep the answer and make it cheaper. Equal content is
// checked by comparing bytes as the member is decompressed, instead of
// hashing both sides: equal digests mean equal bytes, and no member needs
// holding in memory. And the members are read by two threads at once;
// faults are still reported in the reference's order, since every member's
// outcome is kept until all are known.
#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bundle_integrity.h"
#include "file_content_comparison.h"
#include "posix_path_key.h"
#include "version_folder_listing.h"
#include "zip_directory.h"
#include "zip_member_reader.h"

namespace tavo::updater {
namespace {

constexpr std::size_t comparisonBufferSize = 256 * 1024;

// The expected map: one slot per distinct normalised name, in the order the
// names first appear; each slot names the member whose content counts.
class ExpectedContents {
public:
    explicit ExpectedContents(const std::vector<ZipEntry>& entries) {
        for (std::size_t index = 0; index < entries.size(); ++index) {
            if (entries[index].isDirectory()) continue;
            std::string key = posixPathKey(entries[index].name);
            const auto [slot, inserted] = slotByKey_.try_emplace(std::move(key), memberBySlot_.size());
            if (inserted) {
                memberBySlot_.push_back(index);
            } else {
                memberBySlot_[slot->second] = index;  // the later member wins
            }
        }
    }

    std::size_t size() const { return memberBySlot_.size(); }
    const std::vector<std::size_t>& membersInOrder() const { return memberBySlot_; }
    // The member whose content a folder file under `key` must have, if any.
    std::optional<std::size_t> memberFor(const std::string& key) const {
        const auto slot = slotByKey_.find(key);
        if (slot == slotByKey_.end()) return std::nullopt;
        return memberBySlot_[slot->second];
    }

private:
    std::unordered_map<std::string, std::size_t> slotByKey_;  // normalised name -> slot
    std::vector<std::size_t> memberBySlot_;                   // slot -> member index
};

// What reading one member found.
struct MemberCheck {
    std::size_t member = 0;                          // index in the directory
    const std::filesystem::path* comparedFile = nullptr;  // the file to compare, when the names agree
    std::exception_ptr archiveFault = nullptr;       // what reading the member raised
    std::optional<FileContentComparison::Outcome> comparison = std::nullopt;
    std::exception_ptr readFailure = nullptr;        // why the compared file was unreadable
};

// Per-thread buffers, so members are read without allocating.
struct ReaderScratch {
    Inflater inflater;
    std::vector<std::byte> fileBytes = std::vector<std::byte>(comparisonBufferSize);
};

// Reads the members on every thread given, biggest first so that no thread
// is left with one large member at the end.
class MemberChecks {
public:
    MemberChecks(ArchiveBytes archive, const std::vector<ZipEntry>& entries, std::vector<MemberCheck>& checks)
        : archive_(archive), entries_(entries), checks_(checks), order_(checks.size()) {
        for (std::size_t index = 0; index < order_.size(); ++index) order_[index] = index;
        const auto cost = [this](std::size_t check) {
            const ZipEntry& entry = entries_[checks_[check].member];
            return std::max(entry.compressedSize, entry.uncompressedSize);
        };
        std::stable_sort(order_.begin(), order_.end(),
                         [&cost](std::size_t left, std::size_t right) { return cost(left) > cost(right); });
    }

    void run() {
        if (checks_.size() < 2) {
            ReaderScratch scratch;
            drain(scratch);
            return;
        }
        std::jthread helper([this] {
            std::optional<ReaderScratch> scratch;
            try {
                scratch.emplace();
            } catch (const std::bad_alloc&) {
                return;  // this thread cannot help; the calling thread reads every member
            }
            drain(*scratch);
        });
        ReaderScratch scratch;
        drain(scratch);
    }

private:
    void drain(ReaderScratch& scratch) {
        for (;;) {
            const std::size_t taken = next_.fetch_add(1);
            if (taken >= order_.size()) return;
            MemberCheck& check = checks_[order_[taken]];
            // A fault in an earlier member is what gets reported; later
            // members no longer matter.
            if (check.member > firstFault_.load()) continue;
            read(check, scratch);
        }
    }

    void read(MemberCheck& check, ReaderScratch& scratch) {
        struct DiscardContent final : MemberContentSink {
            void consume(std::span<const std::byte>) override {}
        };
        const ZipEntry& entry = entries_[check.member];
        try {
            if (check.comparedFile == nullptr) {
                DiscardContent discard;
                readZipMember(archive_, entry, scratch.inflater, discard);
                return;
            }
            FileContentComparison comparison(*check.comparedFile, scratch.fileBytes);
            readZipMember(archive_, entry, scratch.inflater, comparison);
            check.comparison = comparison.finish();
            check.readFailure = comparison.readFailure();
        } catch (...) {
            check.archiveFault = std::current_exception();
            std::size_t earliest = firstFault_.load();
            while (check.member < earliest && !firstFault_.compare_exchange_weak(earliest, check.member)) {
            }
        }
    }

    ArchiveBytes archive_;                    // the whole archive
    const std::vector<ZipEntry>& entries_;    // its directory
    std::vector<MemberCheck>& checks_;        // one per non-directory member, in directory order
    std::vector<std::size_t> order_;          // indices into checks_, biggest member first
    std::atomic<std::size_t> next_{0};        // next position in order_ to take
    std::atomic<std::size_t> firstFault_{std::numeric_limits<std::size_t>::max()};  // earliest faulty member
};

bool sameNames(const ExpectedContents& expected, const VersionFolderListing& listing) {
    if (expected.size() != listing.regularFiles.size()) return false;
    return std::all_of(listing.regularFiles.begin(), listing.regularFiles.end(),
                       [&expected](const ListedFile& file) { return expected.memberFor(file.key).has_value(); });
}

}  // namespace

bool folderMatchesArchive(const std::filesystem::path& folder, std::span<const std::byte> archive,
                          const std::set<std::string>& markerNames) {
    const std::vector<ZipEntry> entries = readZipDirectory(archive);
    const ExpectedContents expected(entries);

    // Archive faults come first in the answer, so a folder fault waits
    // until every member has been read.
    VersionFolderListing listing;
    std::exception_ptr listingFailure;
    try {
        listing = listVersionFolder(folder, markerNames);
    } catch (const std::filesystem::filesystem_error&) {
        listingFailure = std::current_exception();
    }
    const bool namesAgree = !listingFailure && !listing.symbolicLinkFound && sameNames(expected, listing);

    std::unordered_map<std::size_t, const std::filesystem::path*> fileByMember;
    if (namesAgree) {
        for (const ListedFile& file : listing.regularFiles) fileByMember[*expected.memberFor(file.key)] = &file.path;
    }
    std::vector<MemberCheck> checks;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (entries[index].isDirectory()) continue;
        const auto file = fileByMember.find(index);
        checks.push_back({.member = index, .comparedFile = file == fileByMember.end() ? nullptr : file->second});
    }
    MemberChecks(archive, entries, checks).run();

    std::unordered_map<std::size_t, const MemberCheck*> checkByMember;
    for (const MemberCheck& check : checks) {
        if (check.archiveFault) std::rethrow_exception(check.archiveFault);
        checkByMember[check.member] = &check;
    }
    if (listingFailure) std::rethrow_exception(listingFailure);
    if (!namesAgree) return false;
    // The files are taken in the members' order and the first difference
    // decides, so a file is reported unreadable only if the reference
    // procedure would have reached it.
    for (const std::size_t member : expected.membersInOrder()) {
        const MemberCheck& check = *checkByMember.at(member);
        if (check.comparison == FileContentComparison::Outcome::Unreadable) std::rethrow_exception(check.readFailure);
        if (check.comparison != FileContentComparison::Outcome::Same) return false;
    }
    return true;
}

}  // namespace tavo::updater
