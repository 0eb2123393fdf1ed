/*
 * Builds the offered archive on disk out of pieces of archives already on this machine and fetches
 * only the remaining byte ranges. The index is fetched and tied to the offer's digest first; then
 * the local archives are cut into pieces, a plan matches them to the wanted ones, local pieces are
 * copied, ranges are downloaded and the finished file is hashed. One budget travels from the index
 * request to the range requests, so bytes spent on the index stay counted. Stages give up by
 * returning none or by throwing, and the entry point at the end turns the failures it recognises
 * into none.
 */
#include "differential_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "closing_scope.h"
#include "core/assembly_plan.h"
#include "core/bundle_integrity.h"
#include "core/chunk_index.h"
#include "core/version_folder_layout.h"
#include "differential_failure.h"
#include "file_system_paths.h"
#include "module_globals.h"
#include "offered_index.h"
#include "range_fetcher.h"
#include "service_connection.h"
#include "shipped_archive.h"
#include "signature_rule.h"
#include "version_rules.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// An index lists about 40 bytes per archive member; this allows some
// 200,000 members, far more than a bundle of at most 300 MiB holds.
constexpr std::int64_t kLargestIndexBytes = 8 * 1024 * 1024;

// An archive on disk together with the pieces it was cut into. Planning needs the pieces and
// copying needs the path, so both are kept from the one read.
struct LocalArchive {
    std::filesystem::path path;
    ChunkedArchive pieces;
};

// Owns the descriptor of the file being assembled and closes it at the end of its scope, also when
// a copy or a range request throws.
class WritableFile {
  public:
    // O_TRUNC drops whatever an earlier file at this path held, and O_CLOEXEC keeps child
    // processes from inheriting the descriptor.
    explicit WritableFile(const std::filesystem::path& path)
        : descriptor_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
        if (descriptor_ < 0) {
            throw std::filesystem::filesystem_error(
                "cannot create the assembled archive", path,
                std::error_code(errno, std::generic_category()));
        }
    }
    ~WritableFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    // A copy would close the same descriptor number twice, possibly after it had been given to
    // another file.
    WritableFile(const WritableFile&) = delete;
    WritableFile& operator=(const WritableFile&) = delete;
    int descriptor() const { return descriptor_; }

  private:
    int descriptor_;  // open for writing
};

// Reads the whole index into memory, bounded by the smaller of the index limit and the download
// cap.
py::bytes fetchIndex(const py::object& self, const py::object& indexUrl, FetchBudget& budget) {
    const std::int64_t limit = std::min(kLargestIndexBytes, budget.cap);
    ClosingScope answer(openServiceRequest(self, self.attr("_request")(indexUrl)));
    if (!py::object(answer.get().attr("status")).equal(py::int_(200)))
        throw DifferentialFailure("the index was not answered with 200");
    // The announced length only allows an early refusal. It may be absent, so the bytes actually
    // read are measured again below.
    py::object announced = py::getattr(answer.get(), "length", py::none());
    if (py::isinstance<py::int_>(announced) && announced > py::int_(limit))
        throw DifferentialFailure("the index is too large");
    // Asking for one byte more than allowed tells an index of exactly the limit from a longer one:
    // with a limit of 8,388,608, a result of 8,388,609 bytes is refused.
    py::bytes index = answer.get().attr("read")(limit + 1);
    const auto length = static_cast<std::int64_t>(py::len(index));
    if (length > limit) throw DifferentialFailure("the index is too large");
    budget.fetched += length;
    answer.close();
    return index;
}

// Decodes the index and accepts it only if it describes the offered archive. The later digest
// comparison relies on this: from here on the index's digest is the offered one.
ChunkedArchive readIndex(const py::bytes& bytes, const py::object& info, std::int64_t expectedSize,
                         std::int64_t cap) {
    const std::string_view view = bytes;
    ChunkedArchive index =
        decodeChunkIndex(std::span(reinterpret_cast<const std::byte*>(view.data()), view.size()));
    // The type is tested before lower() is called; lowering lets an offer written in capital
    // digits match the index.
    py::object offered = info.attr("sha256");
    if (!py::isinstance<py::str>(offered) ||
        !py::str(index.sha256Hex).equal(offered.attr("lower")()))
        throw DifferentialFailure("the index describes another archive");
    // An expected size of 0 means that none was announced, and the comparison is skipped.
    if (expectedSize != 0 && index.size != static_cast<std::uint64_t>(expectedSize))
        throw DifferentialFailure("the index's archive is not of the announced size");
    if (index.size > static_cast<std::uint64_t>(cap))
        throw DifferentialFailure("the index's archive is larger than the bundle may be");
    return index;
}

// The version folders' archive copies, newest version first.
std::vector<py::object> installedArchiveFolders(const py::object& self) {
    py::object updatesDir = self.attr("updates_dir");
    py::list folders;
    if (!py::bool_(updatesDir.attr("is_dir")())) return {};
    for (py::handle entry : updatesDir.attr("iterdir")()) {
        py::object folder = py::reinterpret_borrow<py::object>(entry);
        // is_dir() follows symbolic links, so a link to a directory needs its own test to be left
        // out.
        if (!py::bool_(folder.attr("is_dir")()) || py::bool_(folder.attr("is_symlink")())) continue;
        py::tuple version = versionTuple(folder.attr("name"));
        if (version.empty()) continue;
        if (!py::bool_((folder / py::str(kBundleCopyMarker)).attr("is_file")())) continue;
        folders.append(py::make_tuple(version, folder));
    }
    // Only the version is the sort key, so folders of equal version are never compared by path and
    // keep their listing order.
    folders.attr("sort")(py::arg("key") = py::module_::import("operator").attr("itemgetter")(0),
                         py::arg("reverse") = true);
    std::vector<py::object> found;
    for (py::handle pair : folders) found.push_back(pair.cast<py::tuple>()[1]);
    return found;
}

// A local archive cut into its pieces, without the GIL; none when it is
// missing, unreadable or no archive the cutter takes (the full download
// stays the way).
std::optional<LocalArchive> cutLocalArchive(std::filesystem::path path) {
    LocalArchive archive{std::move(path), {}};
    try {
        // The lock is released only inside the try block, so it is held again before either
        // handler returns to code that uses Python objects.
        py::gil_scoped_release release;
        archive.pieces = chunkArchive(archive.path);
    } catch (const ArchiveError&) {
        return std::nullopt;
    } catch (const std::filesystem::filesystem_error&) {
        return std::nullopt;
    }
    return archive;
}

// The pieces of `folder`'s archive copy when it is the archive its
// ".verified" marker vouches for and the signature there is the maker's;
// otherwise none. Its bytes are proven again by the assembled archive's
// digest in any case: this only keeps a damaged copy from costing a
// wasted download.
std::optional<LocalArchive> verifiedArchive(const py::object& self, const py::object& folder) {
    py::object marker;
    try {
        py::object text =
            (folder / py::str(kVerifiedMarker)).attr("read_text")(py::arg("encoding") = "utf-8");
        marker = moduleGlobal("json").attr("loads")(text);
    } catch (py::error_already_set& error) {
        // A missing or unreadable marker is an OSError; broken JSON and invalid UTF-8 are both
        // kinds of ValueError.
        if (!error.matches(PyExc_OSError) && !error.matches(PyExc_ValueError)) throw;
        return std::nullopt;
    }
    // Valid JSON can also be a list or a number, which has no get().
    if (!py::isinstance<py::dict>(marker)) return std::nullopt;
    py::object sha256 = marker.attr("get")("sha256");
    if (!py::isinstance<py::str>(sha256)) return std::nullopt;
    auto archive = cutLocalArchive(nativePath(folder / py::str(kBundleCopyMarker)));
    if (!archive) return std::nullopt;
    // This ties the copy's bytes to the marker's digest, and the signature check below ties that
    // digest to the key. Neither is enough alone.
    if (!py::str(archive->pieces.sha256Hex).equal(sha256)) return std::nullopt;
    try {
        requireSignedDigest(self, marker.attr("get")("signature"), sha256);
    } catch (py::error_already_set& error) {
        if (!isSignatureRefusal(error)) throw;
        return std::nullopt;
    }
    return archive;
}

// The shipped archive is part of the installed program, not of the
// updater's folders, and carries no marker: its pieces are used as they
// are, and only the assembled archive's signed digest vouches for them.
std::optional<LocalArchive> shippedArchive() {
    py::object path = shippedArchivePath();
    if (path.is_none()) return std::nullopt;
    return cutLocalArchive(nativePath(path));
}

// Runs the cheap tests before the costly steps. Every return of none before the target is opened
// leaves the file at zipPath untouched.
std::optional<std::string> assemble(const py::object& self, const py::object& info,
                                    const py::object& zipPath, std::int64_t expectedSize,
                                    std::int64_t cap, const py::object& progressCallback) {
    py::object indexUrl = offeredIndexUrl(self, info);
    if (indexUrl.is_none()) return std::nullopt;
    const std::vector<py::object> folders = installedArchiveFolders(self);
    // Without any candidate archive the index would be fetched for nothing, so this comes before
    // the first request.
    if (folders.empty() && shippedArchivePath().is_none()) return std::nullopt;

    FetchBudget budget{0, cap, 0, progressCallback};
    const ChunkedArchive wanted =
        readIndex(fetchIndex(self, indexUrl, budget), info, expectedSize, cap);

    // These two lists run in step: the pieces at a position come from the path at the same
    // position. The plan sees only the pieces and the copying only the paths, so an entry must be
    // added to both or neither.
    std::vector<ChunkedArchive> localPieces;
    std::vector<std::filesystem::path> localPaths;
    for (const py::object& folder : folders) {
        std::optional<LocalArchive> archive = verifiedArchive(self, folder);
        if (!archive) continue;
        localPaths.push_back(archive->path);
        localPieces.push_back(std::move(archive->pieces));
    }
    if (std::optional<LocalArchive> shipped = shippedArchive()) {
        localPaths.push_back(shipped->path);
        localPieces.push_back(std::move(shipped->pieces));
    }
    if (localPieces.empty()) return std::nullopt;
    const AssemblyPlan plan = planAssembly(wanted, localPieces);
    // Too large a share to download makes the detour pointless; a share exactly at the limit still
    // goes on.
    if (static_cast<double>(plan.downloadBytes) >
        kLargestDifferentialShare * static_cast<double>(wanted.size))
        return std::nullopt;
    // The total includes the index, which is already fetched: 40,000 index bytes and 2,000,000
    // planned bytes give 2,040,000, with 40,000 of them done at the first report.
    budget.planned = budget.fetched + static_cast<std::int64_t>(plan.downloadBytes);
    reportProgress(budget);

    const std::filesystem::path target = nativePath(zipPath);
    {
        // The inner scope closes the file before it is opened again by path for hashing.
        WritableFile file(target);
        {
            // Sizing and copying need no Python objects. The lock must be back for the range
            // requests, which use the updater and the callback.
            py::gil_scoped_release release;
            // The file gets its full length first, and parts not yet written read as zeros. A part
            // left unfilled would therefore show in the digest, not in the size.
            if (ftruncate(file.descriptor(), static_cast<off_t>(wanted.size)) != 0) {
                throw std::filesystem::filesystem_error(
                    "cannot size the assembled archive", target,
                    std::error_code(errno, std::generic_category()));
            }
            copyLocalPieces(plan, localPaths, file.descriptor(), target);
        }
        fetchRanges(self, info.attr("bundle_url"), plan.downloads, wanted.size, file.descriptor(),
                    budget);
    }
    std::string digest;
    {
        py::gil_scoped_release release;
        digest = sha256HexOfFile(target);
    }
    if (digest != wanted.sha256Hex) return std::nullopt;
    return digest;
}

}  // namespace

std::optional<std::string> assembleFromLocalArchives(const py::object& self, const py::object& info,
                                                     const py::object& zipPath,
                                                     std::int64_t expectedSize, std::int64_t cap,
                                                     const py::object& progressCallback) {
    try {
        return assemble(self, info, zipPath, expectedSize, cap, progressCallback);
    } catch (ProgressCallbackFailure& failure) {
        // Handled apart from the Python errors below, so that a ValueError from the callback, for
        // example, is not mistaken for a failed exchange and dropped.
        failure.raise();
    } catch (py::error_already_set& error) {
        if (!isExchangeFailure(error) && !error.matches(PyExc_ValueError)) throw;
        releaseFailedAnswer(error);
    } catch (const DifferentialFailure&) {
    } catch (const ChunkIndexError&) {
    } catch (const ArchiveError&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
    // Whatever went wrong, the full download follows and reports what it
    // meets itself.
    return std::nullopt;
}

}  // namespace corvane::updater::bindings
