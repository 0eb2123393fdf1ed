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

// Key-value preferences. Methods: "open" {"path": absolute file path} (the
// UI side names the app's file once it knows the app), "get" {"key"} →
// {"found": bool, "value": JSON}, "set" {"key", "value"}, "remove" {"key"}
// → bool (whether it was there), "keys" → sorted texts, "clear".
inline constexpr const char* kKeyValuePreferences = "corvane/key_value_preferences";

// File picker. Methods: "pickFiles" {"allowMultiple"?, "allowedExtensions"?,
// "dialogTitle"?} → list of paths, "saveFile" {"fileName"?,
// "allowedExtensions"?, "dialogTitle"?} → path, "getDirectoryPath"
// {"dialogTitle"?} → path; each answers null when the user cancels.
inline constexpr const char* kFilePicker = "corvane/file_picker";

// Network connectivity. Method: "check" → {"connectivity": "none" | "local"
// | "limited" | "portal" | "full", "available": bool, "metered": bool}; the
// same object is sent as an event on this channel when it changes.
inline constexpr const char* kNetworkConnectivity = "corvane/network_connectivity";

// Device information. Method: "deviceInfo" → the operating system, kernel,
// host name and locale (device_information_plugin.h).
inline constexpr const char* kDeviceInformation = "corvane/device_information";

// Screen information. Method: "screens" → {"monitors": [...]}
// (screen_information_plugin.h); the same object is sent as an event on this
// channel when monitors change or the window moves to another.
inline constexpr const char* kScreenInformation = "corvane/screen_information";

// Package information. Methods: "describe" {"appId", "name"?, "version"?}
// or {"error": why there is none} (the UI side, once it has read the
// package), "packageInfo" → {"appId", "name", "version"}.
inline constexpr const char* kPackageInformation = "corvane/package_information";

// Wake lock. Methods: "enable", "disable", "isEnabled" → bool.
inline constexpr const char* kWakeLock = "corvane/wake_lock";

// Battery status. Method: "battery" → {"level", "state", "charging"}.
inline constexpr const char* kBatteryStatus = "corvane/battery_status";

// Screen brightness and sharing: every method fails with the reason.
inline constexpr const char* kScreenBrightness = "corvane/screen_brightness";
inline constexpr const char* kSharing = "corvane/sharing";

}  // namespace corvane::plugins::channels
