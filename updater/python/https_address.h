// "Is this address HTTPS": one rule for every address the updater talks to
// (the service's base address, a bundle's address, each hop of a redirect).
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// True when `address` is a text whose scheme, as urllib.parse returns it
// (lower-cased, so "HTTPS://" passes), is "https"; false for any other
// scheme, for none, and for a value that is not text. An address that does
// not parse at all (a broken IPv6 host) raises urllib.parse's ValueError,
// for the caller to turn into its own refusal.
bool isHttpsAddress(const pybind11::object& address);

}  // namespace corvane::updater::bindings
