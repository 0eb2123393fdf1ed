/*
 * Checks a signature over an archive's digest and tells a refusal from other errors, so a caller
 * can catch what the check raises and rethrow the rest.
 */
#include "signature_rule.h"

#include <cstddef>

#include "module_globals.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// Longest signature text worth decoding; a real one has 88 characters.
constexpr std::size_t kMaximumSignatureLength = 200;

}  // namespace

void requireSignedDigest(const py::object& self, const py::object& signature,
                         const py::object& hexDigest) {
    if (py::isinstance<py::str>(signature) && py::len(signature) > kMaximumSignatureLength) {
        PyErr_SetString(PyExc_ValueError, "the signature is longer than any valid one");
        throw py::error_already_set();
    }
    // Without `validate`, b64decode would drop foreign characters, and many texts would pass as
    // one signature.
    py::object raw =
        moduleGlobal("base64").attr("b64decode")(signature, py::arg("validate") = true);
    self.attr("_key").attr("verify")(raw, hexDigest.attr("encode")("ascii"));
}

bool isSignatureRefusal(py::error_already_set& error) {
    // ValueError also covers binascii.Error and UnicodeEncodeError, its subclasses.
    return error.matches(PyExc_ValueError) || error.matches(PyExc_TypeError) ||
           error.matches(moduleGlobal("InvalidSignature"));
}

}  // namespace corvane::updater::bindings
