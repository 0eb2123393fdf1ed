// Which signatures prove a bundle: one rule for the install and for the
// verification at every start, so that the two cannot drift apart.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// Returns when `signature` is the Base64 text (strictly decoded) of the
// signature by the updater's `_key` of `hexDigest`, the archive's SHA-256 as
// ASCII hexadecimal text. Raises otherwise; every such failure is one that
// isSignatureRefusal recognises.
void requireSignedDigest(const pybind11::object& self, const pybind11::object& signature,
                         const pybind11::object& hexDigest);

// Whether `error` is a refusal of requireSignedDigest: InvalidSignature, a
// ValueError (not Base64, too long, a digest that is no ASCII) or a
// TypeError (a signature or digest that is no text).
bool isSignatureRefusal(pybind11::error_already_set& error);

}  // namespace corvane::updater::bindings
