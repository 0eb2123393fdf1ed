#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::engine {

// The steps of a windowed start, in the order they happen, whose times the
// test probe reports (docs/test_probe.md). Builds without the probe record
// nothing: marking a step then compiles to nothing.
enum class StartupStep {
    mainEntered,        // the executable's own shared libraries are loaded
    windowLayerLoaded,  // the windowed layer (GTK, gtkmm) is loaded
    toolkitStarted,     // the GTK application starts up (GTK is initialised)
    mainWindowLoaded,   // the main window and its plugins exist
    windowOrdered,      // the application has ordered the main window
    engineStarting,     // the view starts the engine: the App library is loaded next
    appLibraryLoaded,   // the App library (and what it links) is loaded
    desktopReady,       // the window is set up and shown
    pythonStarting,     // the interpreter's thread is being started
    interpreterReady,   // the interpreter is initialised
    clientRegistered,   // the program has accepted the client's registration
    firstPatch,         // the first description of the page has arrived
    pageReceived,       // the description the first frame shows has arrived
    widgetsBuilt,       // the widgets of that description are built
    firstFrameBegan,    // the frame clock began the first frame that shows them
    firstFrame,         // the frame clock painted them for the first time
};
inline constexpr int kStartupStepCount = static_cast<int>(StartupStep::firstFrame) + 1;

#ifdef CORVANE_STARTUP_TRACE
// Records the monotonic time of `step` (CLOCK_MONOTONIC, as Python's
// time.monotonic_ns reads it). The first mark of a step wins; any thread.
void markStartupStep(StartupStep step);
// Records `step` again on every call until the first frame is recorded: the
// last call before that frame wins.
void remarkStartupStep(StartupStep step);
// Records `step` at `nanoseconds` (CLOCK_MONOTONIC), unless it was marked.
void markStartupStepAt(StartupStep step, std::int64_t nanoseconds);
// Whether `step` has been recorded.
bool startupStepMarked(StartupStep step);
// The path the trace goes to (CORVANE_TEST_PROBE_TRACE), when one is asked for.
std::optional<std::string> startupTracePath();
// The recorded steps as one JSON object on one line: step name to
// nanoseconds; steps not reached are left out.
std::string startupTraceJson();
#else
inline void markStartupStep(StartupStep) {}
inline void remarkStartupStep(StartupStep) {}
#endif

}  // namespace corvane::engine
