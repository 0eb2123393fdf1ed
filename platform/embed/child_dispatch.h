#pragma once

#include "multiprocessing_command_line.h"

// Found by name in the process's own image by the host's entry.
extern "C" {
// Non-zero when argv is a multiprocessing child's command line.
__attribute__((visibility("default"))) int embedpy_is_mp_invocation(int argc, char** argv);
// Runs Python headlessly with argv, like the interpreter's own main, with the
// app's module path. Returns the exit status.
__attribute__((visibility("default"))) int embedpy_main(int argc, char** argv);
}
