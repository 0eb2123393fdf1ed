#pragma once

#include <filesystem>

namespace corvane::embed {

// Where a packaged app keeps its parts, found from the running executable
// (docs/packaged_app.md):
//
//   <folder>/corvane_app        the host executable
//   <folder>/libcorvane_windowed_app.so  the windowed layer, loaded only with a display
//   <folder>/libApp.so          the UI-side library, run in the window
//   <folder>/libApp_headless.so the same without the window's part
//   <folder>/libApp_webview.so  the web view extension, loaded with the first web view
//   <folder>/python/            modules we ship (tavo_updater)
//   <folder>/app/main.pyc       the app's program, with its packages
//   <folder>/app/assets/        the app's assets
struct PackageLayout {
    // The running executable, symbolic links resolved.
    std::filesystem::path executable;
    // The folder holding it.
    std::filesystem::path folder;

    std::filesystem::path appLibrary() const { return folder / "libApp.so"; }
    std::filesystem::path headlessAppLibrary() const { return folder / "libApp_headless.so"; }
    std::filesystem::path webViewExtensionLibrary() const { return folder / "libApp_webview.so"; }
    std::filesystem::path windowedLayerLibrary() const {
        return folder / "libcorvane_windowed_app.so";
    }
    std::filesystem::path appDirectory() const { return folder / "app"; }
    std::filesystem::path pythonModules() const { return folder / "python"; }

    // Throws std::runtime_error when the executable cannot be resolved.
    static PackageLayout ofRunningExecutable();
};

}  // namespace corvane::embed
