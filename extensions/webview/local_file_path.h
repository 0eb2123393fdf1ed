#pragma once

#include <stdexcept>
#include <string>

namespace corvane::extensions::webview {

// An address that names no local file although its scheme is "file".
class UnsupportedOperation : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One absolute address, parsed: its scheme in lower case and, for a "file"
// address, what tells whether it names a local file.
struct ParsedAddress {
    std::string scheme;
    std::string host;
    // Percent-decoded.
    std::string path;
    bool hasQuery = false;
    bool hasFragment = false;
};

// Throws std::invalid_argument when `address` is not an absolute address.
ParsedAddress parseAddress(const std::string& address);

// The local path a "file" address names. Throws UnsupportedOperation for an
// address with a host (even "localhost"), a query or a fragment: none of
// them is part of a local path.
std::string localFilePath(const ParsedAddress& address);

}  // namespace corvane::extensions::webview
