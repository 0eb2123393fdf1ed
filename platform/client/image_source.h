#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace corvane::client {

// The bytes of an Image control's picture, or why there are none.
struct ImageSource {
    std::string bytes;
    // Empty when `bytes` holds the picture.
    std::string error;
};

// Reads the picture an Image's properties name: "src", a relative path
// inside `assetsDir` that neither climbs out of it nor leaves it through a
// link, or "src_base64", strict Base64. Refuses anything else with a reason
// for the program; never reads outside the assets folder.
ImageSource readImageSource(const nlohmann::json& props, const std::filesystem::path& assetsDir);

}  // namespace corvane::client
