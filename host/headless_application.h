#pragma once

namespace corvane::host {

// The application without a window: loads the App library beside the
// executable and runs the engine's loop until the library quits it.
int runHeadlessApplication(int argc, char** argv);

}  // namespace corvane::host
