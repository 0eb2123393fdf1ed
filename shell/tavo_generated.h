#pragma once

#include <string>

#include "platform/client/boot_screen_options.h"
#include "platform/client/extension.h"

// The generated build configuration of the App library: constants the build
// writes from its settings (CMake cache variables CORVANE_HIDE_WINDOW_ON_START
// and CORVANE_BOOT_SCREEN_OPTIONS, see shell/CMakeLists.txt).
namespace corvane::shell::tavo_generated {

// From the build's text literal, lower-cased: "true" gives true, anything
// else false. This build: "None", so false.
bool hideWindowOnStart();

// From the build's JSON object as Base64 text: decoded, read as UTF-8 JSON
// and viewed as a map. This build: "e30=", the empty map. Throws
// std::runtime_error when the text is not Base64 of a JSON object.
client::BootScreenOptions bootScreenOptions();

// The UI framework extensions this build ships, in order: exactly one, the
// web view extension. Extensions draw in the window, so this lives in the
// window's part of the App library (tavo_generated_extensions.cpp), never in
// the headless one.
client::Extensions extensions();

// The derivations, for the build's literals above and for tests.
bool hideWindowFlagFromText(const std::string& literal);
client::BootScreenOptions bootScreenOptionsFromBase64(const std::string& base64);

}  // namespace corvane::shell::tavo_generated
