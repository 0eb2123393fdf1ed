#pragma once

#include <functional>

namespace corvane::host {

// Looks a name up in the process's own image; null when absent.
using SymbolLookup = std::function<void*(const char* name)>;

// What the process does when it is not a multiprocessing child.
using RunApplication = std::function<int(int argc, char** argv)>;

// The process entry of every executable of ours that can become Python's
// `sys.executable`. Before anything else, asks the embedding runtime's
// functions, found by name in the process's own image, whether argv is a
// multiprocessing child's; a child runs Python headlessly and the process
// ends inside this call with its status. Otherwise runs the application and
// returns its status.
int runProcessEntry(int argc, char** argv, const RunApplication& runApplication);

// The same decision with the look-up supplied, for tests.
int runProcessEntry(int argc, char** argv, const SymbolLookup& lookup,
                    const RunApplication& runApplication);

}  // namespace corvane::host
