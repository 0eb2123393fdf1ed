#pragma once

#include <memory>
#include <stdexcept>

#include "channel_names.h"
#include "platform/engine/plugin_registry.h"

// The plugin kinds whose service this desktop offers apps no sound way to
// provide: each answers every call on its channel with the reason, so a
// program learns at once that it cannot have it.
namespace corvane::plugins {

template <typename Kind>
class UnavailableServicePlugin : public engine::Plugin {
  public:
    static void registerWithRegistrar(engine::PluginRegistrar& registrar) {
        registrar.messenger().setMethodCallHandler(Kind::kChannel, [](const std::string&,
                                                                      const nlohmann::json&) {
            return engine::failed(std::make_exception_ptr(std::runtime_error(Kind::kUnavailable)));
        });
        registrar.addPlugin(std::make_unique<Kind>());
    }
};

// Setting the screen's brightness needs the display's backlight, which only
// the session's compositor or a privileged helper may change.
class ScreenBrightnessPlugin final : public UnavailableServicePlugin<ScreenBrightnessPlugin> {
  public:
    static constexpr const char* kChannel = channels::kScreenBrightness;
    static constexpr const char* kUnavailable =
        "Screen brightness is not available on this platform";
};

// The desktop has no share sheet for apps to hand content to.
class SharingPlugin final : public UnavailableServicePlugin<SharingPlugin> {
  public:
    static constexpr const char* kChannel = channels::kSharing;
    static constexpr const char* kUnavailable = "Sharing is not available on this platform";
};

}  // namespace corvane::plugins
