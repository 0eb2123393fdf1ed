// The updater's version rules (`_version`, `_newer`) on any pair of texts,
// as folder names and service answers bring them: the input up to its first
// NUL and the rest, decoded as file names are (UTF-8, other bytes kept as
// surrogates). The rules run in an interpreter embedded once. They never
// raise for a text, and "newer" is a strict order.
#include <pybind11/embed.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "updater/python/version_rules.h"

namespace py = pybind11;
using corvane::fuzz::require;
using namespace corvane::updater::bindings;

namespace {

py::object fileNameText(std::string_view bytes) {
    PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                          "surrogateescape");
    if (text == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Lives until the process ends: finalising would race libFuzzer's exit.
    static std::optional<py::scoped_interpreter> interpreter;
    interpreter.emplace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const py::object left = fileNameText(input.substr(0, split));
    const py::object right = fileNameText(
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

    const py::tuple leftVersion = versionTuple(left);
    const bool leftNewer = isNewer(left, right);
    const bool rightNewer = isNewer(right, left);
    require(!(leftNewer && rightNewer), "two versions are never newer than each other");
    require(!isNewer(left, left), "no version is newer than itself");
    require(!leftNewer || (!leftVersion.empty() && !versionTuple(right).empty()),
            "an unparsable version is never newer nor older");
    return 0;
}
