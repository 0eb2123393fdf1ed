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
//
// Before _intact, verification checks the archive copy's digest; doing both
// in one call lets the hashing run beside the member reading. Only there,
// where the answer counts once the digest has matched, are members read at
// once with libdeflate (member_at_once_inflater.h); a member that reader
// does not answer for is read as zipfile reads it, so it decides every
// fault.
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bundle_integrity.h"
#include "file_content_comparison.h"
#include "member_at_once_inflater.h"
#include "posix_path_key.h"
#include "version_folder_listing.h"
#include "whole_file.h"
#include "zip_directory.h"
#include "zip_member_reader.h"

namespace corvane::updater {
namespace {

constexpr std::size_t kComparisonBufferSize = 64 * 1024;

// Work for the helper thread before it reads members; false when the
// members no longer matter.
using SideJob = std::function<bool()>;

// The expected map: one slot per distinct normalised name, in the order the
// names first appear; each slot names the member whose content counts.
class ExpectedContents {
  public:
    explicit ExpectedContents(const std::vector<ZipEntry>& entries) {
        for (std::size_t index = 0; index < entries.size(); ++index) {
            if (entries[index].isDirectory()) continue;
            std::string key = posixPathKey(entries[index].name);
            const auto [slot, inserted] =
                slotByKey_.try_emplace(std::move(key), memberBySlot_.size());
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
    // Index in the directory.
    std::size_t member = 0;
    // The file to compare with, when the folder's names agree with the archive's.
    const std::filesystem::path* comparedFile = nullptr;
    // What reading the member raised.
    std::exception_ptr archiveFault = nullptr;
    // What comparing found, when there was a file to compare with.
    std::optional<FileContentComparison::Outcome> comparison = std::nullopt;
    // Why the compared file could not be read.
    std::exception_ptr readFailure = nullptr;
};

// How the members' content is inflated.
enum class MemberInflation {
    AsZipfile,      // zlib, streaming: zipfile's answer for every stream
    AtOnceIfSound,  // libdeflate first, where its answer is sound; see above
};

// Per-thread buffers, so members are read without allocating.
struct ReaderScratch {
    explicit ReaderScratch(MemberInflation inflation) {
        if (inflation == MemberInflation::AtOnceIfSound) atOnce.emplace();
    }
    Inflater inflater;
    std::optional<MemberAtOnceInflater> atOnce;
    std::vector<std::byte> fileBytes = std::vector<std::byte>(kComparisonBufferSize);
};

// Reads the members on every thread given, biggest first so that no thread
// is left with one large member at the end.
class MemberChecks {
  public:
    MemberChecks(ArchiveBytes archive, const std::vector<ZipEntry>& entries,
                 std::vector<MemberCheck>& checks, MemberInflation inflation)
        : archive_(archive),
          entries_(entries),
          checks_(checks),
          inflation_(inflation),
          order_(checks.size()) {
        for (std::size_t index = 0; index < order_.size(); ++index) order_[index] = index;
        const auto cost = [this](std::size_t check) {
            const ZipEntry& entry = entries_[checks_[check].member];
            return std::max(entry.compressedSize, entry.uncompressedSize);
        };
        std::stable_sort(
            order_.begin(), order_.end(),
            [&cost](std::size_t left, std::size_t right) { return cost(left) > cost(right); });
    }

    // `sideJob`, if any, runs first on the helper thread while the calling
    // thread starts on the members. When it answers false the members no
    // longer matter: both threads stop reading them, within one piece of
    // content, and what the checks hold is not an answer.
    void run(const SideJob& sideJob) {
        if (checks_.size() < 2) {
            if (sideJob && !sideJob()) return;
            ReaderScratch scratch(inflation_);
            drain(scratch);
            return;
        }
        std::jthread helper([this, &sideJob] {
            if (sideJob && !sideJob()) {
                abandoned_ = true;
                return;
            }
            std::optional<ReaderScratch> scratch;
            try {
                scratch.emplace(inflation_);
            } catch (const std::bad_alloc&) {
                return;  // this thread cannot help; the calling thread reads every member
            }
            drain(*scratch);
        });
        ReaderScratch scratch(inflation_);
        drain(scratch);
    }

  private:
    void drain(ReaderScratch& scratch) {
        for (;;) {
            if (abandoned_.load(std::memory_order_relaxed)) return;
            const std::size_t taken = next_.fetch_add(1);
            if (taken >= order_.size()) return;
            MemberCheck& check = checks_[order_[taken]];
            // A fault in an earlier member is what gets reported; later
            // members no longer matter.
            if (check.member > firstFault_.load()) continue;
            read(check, scratch);
        }
    }

    // Thrown from within a member's content once the reading is abandoned.
    struct Abandoned {};

    // Passes content on until the reading is abandoned: one member can
    // inflate to far more than the archive holds.
    class AbandonableSink final : public MemberContentSink {
      public:
        AbandonableSink(MemberContentSink& sink, const std::atomic<bool>& abandoned)
            : sink_(sink), abandoned_(abandoned) {}
        void consume(std::span<const std::byte> piece) override {
            if (abandoned_.load(std::memory_order_relaxed)) throw Abandoned{};
            sink_.consume(piece);
        }

      private:
        MemberContentSink& sink_;             // where the content goes
        const std::atomic<bool>& abandoned_;  // set when the reading no longer matters
    };

    void read(MemberCheck& check, ReaderScratch& scratch) {
        struct DiscardContent final : MemberContentSink {
            void consume(std::span<const std::byte>) override {}
        };
        const ZipEntry& entry = entries_[check.member];
        const auto readMember = [&](MemberContentSink& sink) {
            if (scratch.atOnce && scratch.atOnce->read(archive_, entry, sink)) return;
            readZipMember(archive_, entry, scratch.inflater, sink);
        };
        try {
            if (check.comparedFile == nullptr) {
                DiscardContent discard;
                AbandonableSink sink(discard, abandoned_);
                readMember(sink);
                return;
            }
            FileContentComparison comparison(*check.comparedFile, scratch.fileBytes,
                                             entry.uncompressedSize);
            AbandonableSink sink(comparison, abandoned_);
            readMember(sink);
            check.comparison = comparison.finish();
            check.readFailure = comparison.readFailure();
        } catch (const Abandoned&) {
            return;
        } catch (...) {
            check.archiveFault = std::current_exception();
            std::size_t earliest = firstFault_.load();
            while (check.member < earliest &&
                   !firstFault_.compare_exchange_weak(earliest, check.member)) {
            }
        }
    }

    ArchiveBytes archive_;                  // the whole archive
    const std::vector<ZipEntry>& entries_;  // its directory
    std::vector<MemberCheck>& checks_;      // one per non-directory member, in directory order
    MemberInflation inflation_;             // how each thread inflates
    std::vector<std::size_t> order_;        // indices into checks_, biggest member first
    std::atomic<std::size_t> next_{0};      // next position in order_ to take
    std::atomic<bool> abandoned_{false};    // the side job said the members no longer matter
    std::atomic<std::size_t> firstFault_{
        std::numeric_limits<std::size_t>::max()};  // earliest faulty member
};

// The folder's side: its files, or why they could not be listed.
struct FolderScan {
    VersionFolderListing listing;
    std::exception_ptr failure = nullptr;
};

FolderScan scanFolder(const std::filesystem::path& folder,
                      const std::set<std::string>& markerNames) {
    FolderScan scan;
    try {
        scan.listing = listVersionFolder(folder, markerNames);
    } catch (...) {
        scan.failure = std::current_exception();
    }
    return scan;
}

// One comparison of a folder with an archive: every member read (and, when
// the names agree, compared with its file), then the answer.
class FolderArchiveComparison {
  public:
    FolderArchiveComparison(ArchiveBytes archive, const std::vector<ZipEntry>& entries,
                            const FolderScan& scan)
        : archive_(archive), entries_(entries), scan_(scan), expected_(entries) {
        namesAgree_ = !scan.failure && !scan.listing.symbolicLinkFound && sameNames();
        std::unordered_map<std::size_t, const std::filesystem::path*> fileByMember;
        if (namesAgree_) {
            for (const ListedFile& file : scan.listing.regularFiles) {
                fileByMember[*expected_.memberFor(file.key)] = &file.path;
            }
        }
        for (std::size_t index = 0; index < entries.size(); ++index) {
            if (entries[index].isDirectory()) continue;
            const auto file = fileByMember.find(index);
            checks_.push_back(
                {.member = index,
                 .comparedFile = file == fileByMember.end() ? nullptr : file->second});
        }
    }

    void run(MemberInflation inflation, const SideJob& sideJob) {
        MemberChecks(archive_, entries_, checks_, inflation).run(sideJob);
    }

    // The reference procedure's answer: archive faults first (in member
    // order), then folder faults, then names, then contents in the members'
    // order, where the first difference decides; so a file is reported
    // unreadable only if that procedure would have reached it.
    bool verdict() const {
        std::unordered_map<std::size_t, const MemberCheck*> checkByMember;
        for (const MemberCheck& check : checks_) {
            if (check.archiveFault) std::rethrow_exception(check.archiveFault);
            checkByMember[check.member] = &check;
        }
        if (scan_.failure) std::rethrow_exception(scan_.failure);
        if (!namesAgree_) return false;
        for (const std::size_t member : expected_.membersInOrder()) {
            const MemberCheck& check = *checkByMember.at(member);
            if (check.comparison == FileContentComparison::Outcome::Unreadable) {
                std::rethrow_exception(check.readFailure);
            }
            if (check.comparison != FileContentComparison::Outcome::Same) return false;
        }
        return true;
    }

  private:
    bool sameNames() const {
        const std::vector<ListedFile>& files = scan_.listing.regularFiles;
        return expected_.size() == files.size() &&
               std::all_of(files.begin(), files.end(), [this](const ListedFile& file) {
                   return expected_.memberFor(file.key).has_value();
               });
    }

    ArchiveBytes archive_;                  // the whole archive
    const std::vector<ZipEntry>& entries_;  // its directory
    const FolderScan& scan_;                // the folder's files
    ExpectedContents expected_;             // what the files must hold
    bool namesAgree_ = false;               // the folder has exactly the members' names
    std::vector<MemberCheck> checks_;       // one per non-directory member, in directory order
};

}  // namespace

bool folderMatchesArchive(const std::filesystem::path& folder, std::span<const std::byte> archive,
                          const std::set<std::string>& markerNames) {
    const std::vector<ZipEntry> entries = readZipDirectory(archive);
    const FolderScan scan = scanFolder(folder, markerNames);
    FolderArchiveComparison comparison(archive, entries, scan);
    comparison.run(MemberInflation::AsZipfile, {});
    return comparison.verdict();
}

bool folderMatchesSignedArchive(const std::filesystem::path& folder,
                                const std::filesystem::path& archivePath,
                                std::string_view expectedHexDigest,
                                const std::set<std::string>& markerNames) {
    // The folder is listed while the archive is read.
    FolderScan scan;
    std::optional<WholeFile> archiveCopy;
    {
        std::jthread lister([&] { scan = scanFolder(folder, markerNames); });
        archiveCopy.emplace(archivePath);
    }
    const ArchiveBytes archive = archiveCopy->bytes();
    // Nothing about the archive counts unless it is the signed one.
    std::vector<ZipEntry> entries;
    try {
        entries = readZipDirectory(archive);
    } catch (const ArchiveError&) {
        if (sha256Hex(archive) != expectedHexDigest) return false;
        throw;
    }
    bool signedArchive = false;
    std::exception_ptr hashingFailure;
    FolderArchiveComparison comparison(archive, entries, scan);
    // An archive that is not the signed one stops the member reading: a
    // damaged or planted copy costs about one hash, however far its members
    // would inflate. What the members gave counts only once the digest has
    // matched, which is what lets them be read at once.
    comparison.run(MemberInflation::AtOnceIfSound, [&] {
        try {
            signedArchive = sha256Hex(archive) == expectedHexDigest;
        } catch (...) {
            hashingFailure = std::current_exception();
        }
        return signedArchive;
    });
    if (hashingFailure) std::rethrow_exception(hashingFailure);
    if (!signedArchive) return false;
    return comparison.verdict();
}

}  // namespace corvane::updater
