/*
 * Downloads chosen byte ranges of a bundle and writes each at its own offset in the target file.
 * fetchRanges splits the list into groups; fetchGroup sends one Range request per group, insists
 * on status 206 and reads the body through an AnswerReader, with readParts in between when the
 * answer is multipart. One FetchBudget runs through all requests: the body bytes read count
 * against its cap, part headers included, and feed the progress callback. An answer that departs
 * from what was asked ends in DifferentialFailure, while a failed write raises OSError.
 */
#include "range_fetcher.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "closing_scope.h"
#include "differential_failure.h"
#include "download_limits.h"
#include "service_connection.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// Ranges asked for in one request. nginx takes request headers of up to
// 8 KiB by default; this many ranges of large archives stay well below.
constexpr std::size_t kRangesPerRequest = 128;
// The longest line of a multipart answer's part headers.
constexpr int kLongestPartLine = 1024;

// HTTP ranges name their last byte, not their length: {0, 100} and {500, 50} become
// "bytes=0-99,500-549". A range must hold at least one byte, or the subtraction would go below its
// start.
std::string rangeHeader(std::span<const ByteRange> ranges) {
    std::string header = "bytes=";
    for (const ByteRange& range : ranges) {
        // "bytes=" is 6 characters long, so a longer header already holds a range and needs a
        // comma.
        if (header.size() > 6) header += ',';
        header +=
            std::to_string(range.first) + '-' + std::to_string(range.first + range.length - 1);
    }
    return header;
}

// Reads one answer's body strictly in order, as header lines or as range data, and charges each
// byte to the shared budget. The budget is held by reference and must outlive the reader.
class AnswerReader {
  public:
    AnswerReader(const py::object& answer, FetchBudget& budget)
        : read_(answer.attr("read")), readline_(answer.attr("readline")), budget_(budget) {}

    // One line of at most kLongestPartLine bytes, its line end removed.
    std::string line() {
        // readline stops at the limit without an error, so a line with no line end is either cut
        // off by the limit or by the end of the answer.
        py::bytes bytes = readline_(kLongestPartLine);
        std::string text = bytes;
        count(text.size());
        if (text.empty()) throw DifferentialFailure("the answer ended inside its part headers");
        if (text.back() != '\n') throw DifferentialFailure("a part header line is too long");
        text.pop_back();
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return text;
    }

    // Exactly `length` bytes, written to `target` from `offset` on.
    void copyTo(int target, std::uint64_t offset, std::uint64_t length) {
        while (length > 0) {
            // Never asks for more than the range still lacks, so the delimiter after a part stays
            // unread for line().
            const auto want =
                static_cast<std::int64_t>(std::min<std::uint64_t>(length, kDownloadChunkBytes));
            py::bytes chunk = read_(want);
            // The view points into `chunk`, which stays alive until the write below is done.
            std::string_view data = chunk;
            if (data.empty()) throw DifferentialFailure("the answer ended inside a range");
            if (data.size() > length) throw DifferentialFailure("a range is longer than asked");
            count(data.size());
            std::size_t written = 0;
            // pwrite may take only part of the data, so the loop goes on from what was written.
            while (written < data.size()) {
                const ssize_t result = pwrite(target, data.data() + written, data.size() - written,
                                              static_cast<off_t>(offset + written));
                if (result < 0) {
                    if (errno == EINTR) continue;
                    PyErr_SetFromErrno(PyExc_OSError);
                    throw py::error_already_set();
                }
                written += static_cast<std::size_t>(result);
            }
            offset += data.size();
            length -= data.size();
            // Reported only after the chunk is in the file.
            report();
        }
    }

  private:
    void count(std::size_t bytes) {
        budget_.fetched += static_cast<std::int64_t>(bytes);
        // Checked before the bytes are written, so data beyond the cap does not reach the target.
        if (budget_.fetched > budget_.cap)
            throw DifferentialFailure("the ranges are larger than the bundle may be");
    }

    void report() { reportProgress(budget_); }

    py::object read_;      // answer.read
    py::object readline_;  // answer.readline
    FetchBudget& budget_;  // the whole download's
};

std::uint64_t number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "12x", an empty text, the "*" of an unknown size and a value
    // beyond 64 bits are all refused.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw DifferentialFailure("a Content-Range holds no number");
    return value;
}

// "bytes FIRST-LAST/SIZE", which must name the whole as `archiveSize`.
ByteRange parseContentRange(std::string_view text, std::uint64_t archiveSize) {
    constexpr std::string_view prefix = "bytes ";
    if (!text.starts_with(prefix)) throw DifferentialFailure("no byte range in Content-Range");
    text.remove_prefix(prefix.size());
    const auto dash = text.find('-');
    const auto slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        throw DifferentialFailure("a malformed Content-Range");
    const std::uint64_t first = number(text.substr(0, dash));
    const std::uint64_t last = number(text.substr(dash + 1, slash - dash - 1));
    if (number(text.substr(slash + 1)) != archiveSize)
        throw DifferentialFailure("the range is of another file");
    if (last < first) throw DifferentialFailure("a Content-Range that ends before it starts");
    // Both ends are inclusive: "bytes 500-549/2000" gives {500, 50} when the archive has 2000
    // bytes.
    return {first, last - first + 1};
}

std::string headerValue(const py::object& headers, const char* name) {
    py::object value = headers.attr("get")(name, "");
    return py::str(value);
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char letter) { return static_cast<char>(std::tolower(letter)); });
    return text;
}

// The boundary of a multipart/byteranges answer, or "" for any other type.
std::string multipartBoundary(const py::object& headers) {
    const std::string type = headerValue(headers, "Content-Type");
    if (!lowerCase(type).starts_with("multipart/byteranges")) return "";
    py::object boundary = headers.attr("get_param")("boundary");
    // get_param returns a tuple for a parameter in the extended encoding, hence the check for
    // text.
    if (!py::isinstance<py::str>(boundary) || py::len(boundary) == 0)
        throw DifferentialFailure("a multipart answer without its boundary");
    return py::str(boundary);
}

// Reads the parts of a multipart/byteranges answer: each must be one of
// `asked`, and every one of them must come.
void readParts(AnswerReader& reader, const std::string& boundary, std::span<const ByteRange> asked,
               std::uint64_t archiveSize, int target) {
    const std::string delimiter = "--" + boundary;
    // Marks each asked range by its position in `asked`, since parts may come in any order.
    std::vector<bool> received(asked.size(), false);
    std::size_t left = asked.size();
    for (;;) {
        std::string line = reader.line();
        // Blank lines may precede a delimiter (the preamble and each part's end).
        while (line.empty()) line = reader.line();
        if (line == delimiter + "--") break;
        if (line != delimiter) throw DifferentialFailure("a multipart answer without delimiter");
        std::string contentRange;
        for (std::string header = reader.line(); !header.empty(); header = reader.line()) {
            const auto colon = header.find(':');
            if (colon == std::string::npos) throw DifferentialFailure("a malformed part header");
            if (lowerCase(header.substr(0, colon)) == "content-range") {
                contentRange = header.substr(colon + 1);
                // A value of blanks only is erased entirely; like a missing Content-Range, it then
                // fails in parseContentRange.
                contentRange.erase(0, contentRange.find_first_not_of(" \t"));
            }
        }
        const ByteRange range = parseContentRange(contentRange, archiveSize);
        // Only an exact match counts, so a server that merges neighbouring ranges into one part is
        // refused. The match comes before the copy, so no part can write outside the ranges asked
        // for.
        const auto match = std::find(asked.begin(), asked.end(), range);
        if (match == asked.end()) throw DifferentialFailure("a part of a range not asked for");
        const auto index = static_cast<std::size_t>(match - asked.begin());
        // find returns the first equal entry, so the ranges of one group must be distinct.
        if (received[index]) throw DifferentialFailure("a range came twice");
        reader.copyTo(target, range.first, range.length);
        received[index] = true;
        --left;
    }
    // The closing delimiter may come early; without this check the target would keep gaps.
    if (left != 0) throw DifferentialFailure("ranges asked for did not come");
}

void fetchGroup(const py::object& self, const py::object& bundleUrl,
                std::span<const ByteRange> group, std::uint64_t archiveSize, int target,
                FetchBudget& budget) {
    py::object request = self.attr("_request")(bundleUrl);
    request.attr("add_header")("Range", rangeHeader(group));
    ClosingScope answer(openServiceRequest(self, request));
    // 200 is the whole bundle: a server that ignores ranges. Its body is not
    // read; the full download asks for it again.
    if (!py::object(answer.get().attr("status")).equal(py::int_(206)))
        throw DifferentialFailure("the server does not answer range requests");
    py::object headers = answer.get().attr("headers");
    AnswerReader reader(answer.get(), budget);
    const std::string boundary = multipartBoundary(headers);
    if (!boundary.empty()) {
        readParts(reader, boundary, group, archiveSize, target);
    } else {
        // One range as it is; a server may answer one of several so, but
        // then the others are missing.
        const ByteRange range =
            parseContentRange(headerValue(headers, "Content-Range"), archiveSize);
        // The range is compared before any byte of it is written.
        if (group.size() != 1 || !(range == group.front()))
            throw DifferentialFailure("the server answered another range");
        reader.copyTo(target, range.first, range.length);
    }
    answer.close();
}

}  // namespace

// Also called after each chunk, from AnswerReader. The total is raised to the fetched count when
// part headers push that past the plan: 1060 fetched of 1000 planned is reported as 1060 of 1060.
void reportProgress(FetchBudget& budget) {
    if (!py::bool_(budget.progress)) return;
    try {
        budget.progress(budget.fetched, std::max(budget.planned, budget.fetched));
    } catch (py::error_already_set& error) {
        // Wrapped in a type of its own, so that handlers of Python errors or of
        // DifferentialFailure do not take the callback's error for a failed download.
        throw ProgressCallbackFailure(std::move(error));
    }
}

void fetchRanges(const py::object& self, const py::object& bundleUrl,
                 std::span<const ByteRange> ranges, std::uint64_t archiveSize, int target,
                 FetchBudget& budget) {
    // 300 ranges make three requests, of 128, 128 and 44. An empty list makes none. A failure
    // stops the loop, and ranges already written stay in the target.
    for (std::size_t start = 0; start < ranges.size(); start += kRangesPerRequest) {
        const std::size_t count = std::min(kRangesPerRequest, ranges.size() - start);
        fetchGroup(self, bundleUrl, ranges.subspan(start, count), archiveSize, target, budget);
    }
}

}  // namespace corvane::updater::bindings
