/*
 * Builds the JSON object describing a package from the given id and a file beside the app
 * directory. Without the file the name and version stay null; with it both must be text or the
 * call throws, so a result never holds just one of them.
 */
#include "package_description.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace corvane::shell {

nlohmann::json describePackage(const std::filesystem::path& appDirectory,
                               const std::string& appId) {
    nlohmann::json package = {{"appId", appId}, {"name", nullptr}, {"version", nullptr}};
    const auto file = appDirectory.parent_path() / kPackageInfoFileName;
    std::error_code error;
    // Only a missing file leaves the nulls; a dangling link counts as present and fails at the
    // open below.
    if (std::filesystem::symlink_status(file, error).type() ==
        std::filesystem::file_type::not_found) {
        return package;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw std::runtime_error("Cannot read " + file.string());
    std::string text;
    for (std::string line; std::getline(stream, line);) text += line + '\n';
    // With exceptions turned off, malformed JSON gives a discarded value. get_ptr returns null for
    // that as for an array or a number, so the check in the loop covers them all.
    const auto recorded = nlohmann::json::parse(text, nullptr, false);
    // Read through the object's own map: GCC's null-dereference analysis
    // misreads the JSON library's iterators.
    const auto* fields = recorded.get_ptr<const nlohmann::json::object_t*>();
    // Other fields are ignored, so an "appId" in the file cannot replace the one passed in.
    for (const char* field : {"name", "version"}) {
        const nlohmann::json* value = nullptr;
        if (fields != nullptr) {
            const auto found = fields->find(field);
            if (found != fields->end()) value = &found->second;
        }
        if (value == nullptr || !value->is_string()) {
            throw std::runtime_error(file.string() +
                                     " must hold {\"name\": text, \"version\": text}");
        }
        package[field] = *value;
    }
    return package;
}

}  // namespace corvane::shell
