/*
 * Holds a description of the app that is handed in by "describe" and given back by "packageInfo".
 * A null package_ means there is none, and packageInfo then fails with the text in unavailable_.
 * Each valid describe replaces the one before, whether it brings a description or an error; an
 * invalid one throws and leaves the state as it was.
 */
#include "package_information_plugin.h"

#include <memory>
#include <stdexcept>

#include "channel_names.h"

namespace corvane::plugins {

void PackageInformationPlugin::registerPluginClass(engine::PluginRegistrar& registrar) {
    auto plugin = std::unique_ptr<PackageInformationPlugin>(new PackageInformationPlugin());
    registrar.messenger().setMethodCallHandler(
        channels::kPackageInformation,
        [self = plugin.get()](const std::string& method, const nlohmann::json& arguments) {
            return self->handle(method, arguments);
        });
    registrar.addPlugin(std::move(plugin));
}

engine::Future<nlohmann::json> PackageInformationPlugin::handle(const std::string& method,
                                                                const nlohmann::json& arguments) {
    if (method == "describe") {
        const auto error = arguments.find("error");
        // A text "error" wins even when an "appId" comes with it; an error that is null or not
        // text is ignored.
        if (const auto* why =
                error == arguments.end() ? nullptr : error->get_ptr<const std::string*>()) {
            package_ = nullptr;
            unavailable_ = "The package information is not available: " + *why;
            return engine::answered();
        }
        const auto id = arguments.find("appId");
        const auto* appId = id == arguments.end() ? nullptr : id->get_ptr<const std::string*>();
        if (appId == nullptr || appId->empty()) {
            throw std::invalid_argument("describe needs a text argument \"appId\" or \"error\"");
        }
        // A missing name or version is kept as null, so all three keys are present. value() would
        // throw on anything but an object, but finding appId has already shown that the arguments
        // are one.
        package_ = {{"appId", *appId},
                    {"name", arguments.value("name", nlohmann::json(nullptr))},
                    {"version", arguments.value("version", nlohmann::json(nullptr))}};
        return engine::answered();
    }
    if (method == "packageInfo") {
        if (package_.is_null()) throw std::runtime_error(unavailable_);
        return engine::answered(package_);
    }
    return engine::failed(std::make_exception_ptr(
        engine::MethodNotImplemented(channels::kPackageInformation, method)));
}

}  // namespace corvane::plugins
