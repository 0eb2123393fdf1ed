// The two functions the host's entry finds by name in the process's own
// image: they run the interpreter's command lines (multiprocessing children,
// `sys.executable -c ...` from a program or a library) headlessly.
#pragma once

extern "C" {
// Non-zero when argv is an interpreter's command line rather than the app's.
__attribute__((visibility("default"))) int embedpy_is_mp_invocation(int argc, char** argv);
// Runs argv as python3 would, with the app's own modules importable, and
// returns Python's exit status.
__attribute__((visibility("default"))) int embedpy_main(int argc, char** argv);
}
