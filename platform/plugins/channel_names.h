#pragma once

// The method channels of the plugins that do work on this platform, and
// their methods' names: the contract between a plugin and the UI side that
// calls it (docs/plugins.md).
namespace corvane::plugins::channels {

// Window manager. Methods: "ensureInitialized", "waitUntilReadyToShow",
// "isFullScreen", "setFullScreen" {"isFullScreen": bool}, "isMaximized",
// "unmaximize", "isMinimized", "restore", "isVisible", "show", "hide",
// "focus".
inline constexpr const char* kWindowManager = "corvane/window_manager";

// Pasteboard. Methods: "setText" {"text": text}, "getText" → text or null.
inline constexpr const char* kPasteboard = "corvane/pasteboard";

// URL launcher. Methods: "launch" {"url": text} → true when the desktop
// took the address.
inline constexpr const char* kUrlLauncher = "corvane/url_launcher";

// Python embedding. Methods: "appDirectory" → text, "pythonInitialized" →
// bool.
inline constexpr const char* kPythonEmbedding = "corvane/python_embedding";

}  // namespace corvane::plugins::channels
