/*
 * Turns a member name into a comparison key by its text alone: it settles the leading slashes,
 * then rebuilds the rest component by component, without asking the file system.
 */
#include "posix_path_key.h"

namespace corvane::updater {

std::string posixPathKey(std::string_view name) {
    const std::size_t leadingSlashes = std::min(name.find_first_not_of('/'), name.size());
    std::string key = leadingSlashes == 0 ? "" : leadingSlashes == 2 ? "//" : "/";
    const std::size_t rootLength = key.size();
    std::string_view rest = name.substr(leadingSlashes);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (component.empty() || component == ".") continue;
        // The root already ends in a slash, so "/a//b" becomes "/a/b" and not "//a/b".
        if (key.size() > rootLength) key += '/';
        key += component;
    }
    return key.empty() ? "." : key;
}

}  // namespace corvane::updater
