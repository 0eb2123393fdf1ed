#pragma once

namespace corvane::host {

// The windowed layer: the GTK application, the main window, the platform
// plugins and the engine that runs the App library in the window. It is a
// shared library of its own beside the executable, loaded only by a process
// that becomes the windowed app, so that a multiprocessing child and a run
// without a display never map GTK.
//
// Its entry, found by name, runs the desktop application as
// runWindowedApplication describes.
using WindowedLayerEntry = int(int argc, char** argv);
inline constexpr const char* kWindowedLayerEntrySymbol = "corvane_windowed_app_main";

// Loads the windowed layer beside the running executable and runs its
// entry. Returns 1 with a message on standard error when the layer cannot
// be loaded or lacks its entry.
int runWindowedLayer(int argc, char** argv);

// Whether a display is there to open windows on.
bool displayAvailable();

}  // namespace corvane::host
