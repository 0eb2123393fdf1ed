#include "package_description.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace corvane::shell {

nlohmann::json describePackage(const std::filesystem::path& appDirectory,
                               const std::string& appId) {
    nlohmann::json package = {{"appId", appId}, {"name", nullptr}, {"version", nullptr}};
    const auto file = appDirectory.parent_path() / kPackageInfoFileName;
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() ==
        std::filesystem::file_type::not_found) {
        return package;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw std::runtime_error("Cannot read " + file.string());
    const std::string text{std::istreambuf_iterator<char>(stream),
                           std::istreambuf_iterator<char>()};
    const auto recorded = nlohmann::json::parse(text, nullptr, false);
    for (const char* field : {"name", "version"}) {
        if (!recorded.is_object() || !recorded.contains(field) || !recorded[field].is_string()) {
            throw std::runtime_error(file.string() +
                                     " must hold {\"name\": text, \"version\": text}");
        }
        package[field] = recorded[field];
    }
    return package;
}

}  // namespace corvane::shell
