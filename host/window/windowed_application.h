#pragma once

namespace corvane::host {

// The desktop application: the GTK application loop with the main window
// from the interface description, the App library beside the executable
// run in its view, and AppDelegate deciding how it ends. When the loop ends
// otherwise (the library's own quit, a failed start) the process ends at
// once with its status; this returns only when the application could not
// be made, with 1.
int runWindowedApplication(int argc, char** argv);

}  // namespace corvane::host
