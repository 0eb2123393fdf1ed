// Telling the interpreter's command lines from the app's own.
#pragma once

#include <string_view>
#include <vector>

namespace corvane::embed {

// True when `arguments` (the command line after the program name) is one
// for the Python interpreter, as a program, a library or multiprocessing
// builds it to start `sys.executable`: its first argument is one of
// python3's options ("-c", "-m", "-" for standard input, a cluster of
// single-letter flags such as "-IS", "-X dev", "-Wdefault", and the long
// options "--version", "--help" and their kin). Anything else is the app's:
// no arguments, "--debug", a developer-mode address, a file to open.
bool isInterpreterCommandLine(const std::vector<std::string_view>& arguments);

}  // namespace corvane::embed
