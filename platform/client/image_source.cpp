/*
 * Turns an Image's properties into picture bytes or a reason, and reports a bad source through the
 * result's error text. A text "src" wins when both sources are given, and "src_base64" is then not
 * used. Both routes apply the same size limit before they load or decode the picture.
 */
#include "image_source.h"

#include <glib.h>

#include <system_error>

#include "common/strict_base64.h"

namespace corvane::client {
namespace {

// Larger pictures are not what an app's screen shows; reading them would
// only cost memory.
constexpr std::uintmax_t kLargestPicture = 64ull * 1024 * 1024;

ImageSource refused(std::string reason) { return ImageSource{{}, std::move(reason)}; }

ImageSource fromAssets(const std::string& src, const std::filesystem::path& assetsDir) {
    const std::filesystem::path relative(src);
    if (src.empty() || relative.is_absolute() || src.find('\0') != std::string::npos)
        return refused("\"" + src + "\" is not a path inside the app's assets folder");
    for (const auto& part : relative) {
        // A ".." part is refused even where it would stay inside, as in "icons/../logo.png".
        if (part == "..")
            return refused("\"" + src + "\" is not a path inside the app's assets folder");
    }
    if (assetsDir.empty()) return refused("the app has no assets folder");
    std::error_code error;
    const auto root = std::filesystem::canonical(assetsDir, error);
    if (error) return refused("the app's assets folder cannot be read: " + error.message());
    // Resolves links and needs the file to exist, so the test below compares real locations.
    const auto file = std::filesystem::canonical(root / relative, error);
    if (error) return refused("no file \"" + src + "\" in the app's assets folder");
    // A link inside the folder may point out of it.
    const auto inside = file.lexically_relative(root);
    // With root /app/assets, a link to /app/other.png gives "../other.png", whose first part is
    // "..".
    if (inside.empty() || *inside.begin() == "..")
        return refused("\"" + src + "\" leads out of the app's assets folder");
    if (!std::filesystem::is_regular_file(file, error))
        return refused("\"" + src + "\" is not a file");
    const auto size = std::filesystem::file_size(file, error);
    if (error) return refused("\"" + src + "\" cannot be read: " + error.message());
    if (size > kLargestPicture) return refused("\"" + src + "\" is larger than 64 MiB");
    gchar* contents = nullptr;
    gsize length = 0;
    GError* failure = nullptr;
    // The length comes back separately because picture bytes may contain zeros, which would end a
    // C string early. The buffer belongs to this function until g_free.
    if (!g_file_get_contents(file.c_str(), &contents, &length, &failure)) {
        std::string reason = "\"" + src + "\" cannot be read: " + failure->message;
        g_error_free(failure);
        return refused(std::move(reason));
    }
    std::string bytes(contents, length);
    g_free(contents);
    return ImageSource{std::move(bytes), {}};
}

}  // namespace

ImageSource readImageSource(const nlohmann::json& props, const std::filesystem::path& assetsDir) {
    if (!props.is_object()) return refused("the image has no source");
    const nlohmann::json src = props.value("src", nlohmann::json());
    const nlohmann::json encoded = props.value("src_base64", nlohmann::json());
    if (src.is_string()) return fromAssets(src.get<std::string>(), assetsDir);
    if (encoded.is_string()) {
        const auto& text = encoded.get_ref<const std::string&>();
        // Four characters decode to three bytes, so 8 characters count as 6; testing this first
        // avoids decoding an oversized text.
        if (text.size() / 4 * 3 > kLargestPicture)
            return refused("the image is larger than 64 MiB");
        auto bytes = common::decodeStrictBase64(text);
        if (!bytes) return refused("src_base64 is not standard Base64");
        return ImageSource{std::move(*bytes), {}};
    }
    return refused("the image has no source (src or src_base64)");
}

}  // namespace corvane::client
