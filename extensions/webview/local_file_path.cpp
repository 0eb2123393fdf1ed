/*
 * Splits an address into its parts and turns a file address into a path. parseAddress throws
 * std::invalid_argument for text GLib cannot parse; localFilePath then works on the parsed parts
 * alone and refuses those that a plain path cannot express.
 */
#include "local_file_path.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace corvane::extensions::webview {

ParsedAddress parseAddress(const std::string& address) {
    GError* error = nullptr;
    // Kept encoded: a stray "%" must not make the address unparsable; the
    // path is decoded below when it is needed.
    GUri* uri = g_uri_parse(address.c_str(),
                            static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED),
                            &error);
    if (uri == nullptr) {
        // Copied first, because the message is freed with the error.
        std::string text = error->message;
        g_error_free(error);
        throw std::invalid_argument(text);
    }
    ParsedAddress parsed;
    parsed.scheme = g_uri_get_scheme(uri);
    std::transform(
        parsed.scheme.begin(), parsed.scheme.end(), parsed.scheme.begin(),
        [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    if (const char* host = g_uri_get_host(uri)) parsed.host = host;
    // Presence is what counts: an address ending in a bare "?" has an empty query, not a null one.
    parsed.hasQuery = g_uri_get_query(uri) != nullptr;
    parsed.hasFragment = g_uri_get_fragment(uri) != nullptr;
    // Turns "/a%20b" into "/a b".
    char* path = g_uri_unescape_string(g_uri_get_path(uri), nullptr);
    // An escape that decodes to nothing sensible keeps the path as written.
    parsed.path = path != nullptr ? path : g_uri_get_path(uri);
    g_free(path);
    g_uri_unref(uri);
    return parsed;
}

std::string localFilePath(const ParsedAddress& address) {
    if (!address.host.empty())
        throw UnsupportedOperation("a file address with a host (" + address.host +
                                   ") names no local file");
    if (address.hasQuery)
        throw UnsupportedOperation("a file address with a query names no local file");
    if (address.hasFragment)
        throw UnsupportedOperation("a file address with a fragment names no local file");
    return address.path;
}

}  // namespace corvane::extensions::webview
