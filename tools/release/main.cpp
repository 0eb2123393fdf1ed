// tavo_release: the maker's release tool. Makes signing keys, packs and signs
// bundles for the updater. Every failure is one line on standard error.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "release_commands.h"
#include "release_error.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int reportFailure(std::string message, int status) {
    // Callers parse the first line of standard error; keep it the only one.
    for (char& character : message) {
        if (character == '\n' || character == '\r') {
            character = ' ';
        }
    }
    std::cerr << "tavo_release: " << message << std::endl;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        corvane::release::runReleaseTool(arguments, std::cout);
        return 0;
    } catch (const corvane::release::UsageError& error) {
        return reportFailure(error.what(), kExitUsage);
    } catch (const std::bad_alloc&) {
        return reportFailure("out of memory", kExitFailure);
    } catch (const std::exception& error) {
        return reportFailure(error.what(), kExitFailure);
    }
}
