/*
 * Writes a JSON value as text with its own separators. appendJson walks objects and arrays
 * recursively and leaves keys and scalars to the library's dump; jsonText starts the walk and
 * turns the library's type_error into a ReleaseError.
 */
#include "json_text.h"

#include "release_error.h"

namespace corvane::release {

namespace {

// Containers are walked by hand because dump without an indent puts no space after commas and
// colons: {"a":[1,2]} has to come out as {"a": [1, 2]}.
void appendJson(std::string& out, const nlohmann::ordered_json& value) {
    // Scalars: nlohmann's compact form already matches, given ensure_ascii.
    constexpr int kNoIndent = -1;
    constexpr bool kEnsureAscii = true;
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first) {
                out += ", ";
            }
            first = false;
            // Wrapping the key as a JSON string lets dump add its quotes and escapes.
            out += nlohmann::ordered_json(key).dump(kNoIndent, ' ', kEnsureAscii);
            out += ": ";
            appendJson(out, member);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& member : value) {
            if (!first) {
                out += ", ";
            }
            first = false;
            appendJson(out, member);
        }
        out += ']';
    } else {
        out += value.dump(kNoIndent, ' ', kEnsureAscii);
    }
}

}  // namespace

std::string jsonText(const nlohmann::ordered_json& value) {
    std::string out;
    try {
        appendJson(out, value);
    } catch (const nlohmann::json::type_error& error) {
        throw ReleaseError(std::string("cannot write JSON: ") + error.what());
    }
    return out;
}

}  // namespace corvane::release
