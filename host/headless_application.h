#pragma once

namespace corvane::host {

// The application without a window: loads the App library without its
// window's part (libApp_headless.so) beside the executable and runs the engine's loop until the
// library quits it. The process then ends at once with the loop's status; this returns only when
// the library could not be started, with 1.
int runHeadlessApplication(int argc, char** argv);

}  // namespace corvane::host
