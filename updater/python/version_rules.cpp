#include "version_rules.h"

#include <algorithm>
#include <cstddef>

namespace py = pybind11;

namespace corvane::updater::bindings {

py::tuple versionTuple(py::handle value) {
    try {
        // The text work goes through the value's own methods, so any object
        // with text operations is accepted exactly as Python code would.
        py::object core = value.attr("lstrip")("v");
        core = core.attr("split")("+", 1)[py::int_(0)];
        core = core.attr("split")("-", 1)[py::int_(0)];
        py::list pieces = core.attr("split")(".");
        // Python's int() gives the exact rules for each piece: white space,
        // underscores, Unicode digits, the digit limit and big integers.
        py::object toInteger = py::module_::import("builtins").attr("int");
        py::tuple numbers(pieces.size());
        for (std::size_t index = 0; index < pieces.size(); ++index) {
            numbers[index] = toInteger(pieces[index]);
        }
        return numbers;
    } catch (py::error_already_set& error) {
        // AttributeError: no text operations (None, a number).
        // ValueError: a piece that is no integer.
        if (error.matches(PyExc_AttributeError) || error.matches(PyExc_ValueError))
            return py::tuple();
        throw;
    }
}

bool isNewer(py::handle left, py::handle right) {
    py::tuple leftVersion = versionTuple(left);
    py::tuple rightVersion = versionTuple(right);
    if (leftVersion.empty() || rightVersion.empty()) return false;
    const std::size_t width = std::max(leftVersion.size(), rightVersion.size());
    const py::object zero = py::int_(0);
    for (std::size_t index = 0; index < width; ++index) {
        py::object leftNumber = index < leftVersion.size() ? py::object(leftVersion[index]) : zero;
        py::object rightNumber =
            index < rightVersion.size() ? py::object(rightVersion[index]) : zero;
        if (leftNumber.not_equal(rightNumber)) return leftNumber > rightNumber;
    }
    return false;
}

void bindVersionRules(py::module_& module) {
    module.def("_version", &versionTuple, py::arg("value"),
               "_version(value)\n--\n\n"
               "The version tuple of a version text; the empty tuple when it does not parse.");
    module.def("_newer", &isNewer, py::arg("left"), py::arg("right"),
               "_newer(left, right)\n--\n\n"
               "Whether version `left` is strictly newer than `right` (zero-padded comparison).");
}

}  // namespace corvane::updater::bindings
