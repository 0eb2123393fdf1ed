/*
 * Records when each startup step is reached, as monotonic nanoseconds in a process-wide table, and
 * turns the table into JSON. The two mark functions keep a step's first time, while
 * remarkStartupStep overwrites it as long as the first frame is unmarked.
 */
#include "startup_trace.h"

#include <time.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace corvane::engine {
namespace {

// Test-only: one slot per step, 0 while the step has not been reached.
// Written from the UI thread, the interpreter's thread and the process's
// main thread, hence atomics.
std::array<std::atomic<std::int64_t>, kStartupStepCount> recorded{};

// The name a step has in the trace; the compiler sees that every step has one.
const char* nameOf(StartupStep step) {
    switch (step) {
        case StartupStep::mainEntered:
            return "main_entered";
        case StartupStep::windowLayerLoaded:
            return "window_layer_loaded";
        case StartupStep::toolkitStarted:
            return "toolkit_started";
        case StartupStep::mainWindowLoaded:
            return "main_window_loaded";
        case StartupStep::windowOrdered:
            return "window_ordered";
        case StartupStep::engineStarting:
            return "engine_starting";
        case StartupStep::appLibraryLoaded:
            return "app_library_loaded";
        case StartupStep::desktopReady:
            return "desktop_ready";
        case StartupStep::pythonStarting:
            return "python_starting";
        case StartupStep::interpreterReady:
            return "interpreter_ready";
        case StartupStep::clientRegistered:
            return "client_registered";
        case StartupStep::firstPatch:
            return "first_patch";
        case StartupStep::pageReceived:
            return "page_received";
        case StartupStep::widgetsBuilt:
            return "widgets_built";
        case StartupStep::firstFrameBegan:
            return "first_frame_began";
        case StartupStep::firstFrame:
            return "first_frame";
    }
    // Reached only for a value that matches none of the cases above.
    return "unknown";
}

std::int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying so that the product is computed in 64 bits: 12 s and 345 ns give
    // 12000000345.
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The enumerator's value is the index and is not range-checked, so it must lie between 0 and
// kStartupStepCount - 1.
std::atomic<std::int64_t>& slot(StartupStep step) { return recorded[static_cast<int>(step)]; }

}  // namespace

void markStartupStep(StartupStep step) {
    std::int64_t unset = 0;
    // Stores only if the slot still holds 0, in one atomic step: a slot at 500 stays 500 when
    // marked again at 900.
    slot(step).compare_exchange_strong(unset, monotonicNanoseconds());
}

void markStartupStepAt(StartupStep step, std::int64_t nanoseconds) {
    std::int64_t unset = 0;
    // A time of 0 leaves the step unmarked, since 0 stands for not reached.
    slot(step).compare_exchange_strong(unset, nanoseconds);
}

void remarkStartupStep(StartupStep step) {
    // Holds for firstFrame itself too: once it has a time, this function no longer moves it.
    if (startupStepMarked(StartupStep::firstFrame)) return;
    slot(step).store(monotonicNanoseconds());
}

bool startupStepMarked(StartupStep step) { return slot(step).load() != 0; }

std::optional<std::string> startupTracePath() {
    const char* path = std::getenv("CORVANE_TEST_PROBE_TRACE");
    if (path == nullptr || path[0] == '\0') return std::nullopt;
    return std::string(path);
}

std::string startupTraceJson() {
    nlohmann::json trace = nlohmann::json::object();
    for (int index = 0; index < kStartupStepCount; ++index) {
        // Loaded once, so the value tested is the value written. Steps not reached are left out
        // instead of appearing as 0.
        if (const std::int64_t time = recorded[index].load(); time != 0)
            trace[nameOf(static_cast<StartupStep>(index))] = time;
    }
    // Keys come out sorted by name, not in startup order, because nlohmann::json keeps objects in
    // a sorted map.
    return trace.dump();
}

}  // namespace corvane::engine
