// Redirects of requests to the update service stay on HTTPS: an answer
// that came over plain HTTP could be anyone's, a forged mandatory update
// notice included.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// Makes urllib refuse to follow `request` (a urllib.request.Request) to any
// address that is not HTTPS, before anything is sent there. The refusal is a
// URLError naming the address, raised from the open call, after every
// redirect of the chain so far stayed on HTTPS.
void refuseRedirectsAwayFromHttps(const pybind11::object& request);

}  // namespace corvane::updater::bindings
