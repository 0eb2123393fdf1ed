#include "debug_print.h"

#include <cstdio>
#include <utility>

#include "future.h"

namespace corvane::engine {
namespace {

void writeToStandardError(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The process-wide hook the toolkit offers; replaced, never shared across
// threads (the UI thread owns it).
DebugPrintHook& currentHook() {
    static DebugPrintHook hook = writeToStandardError;
    return hook;
}

}  // namespace

void debugPrint(std::string_view line) {
    if (auto& hook = currentHook()) hook(line);
}

DebugPrintHook setDebugPrintHook(DebugPrintHook hook) {
    return std::exchange(currentHook(), std::move(hook));
}

std::string describeError(std::exception_ptr error) {
    if (error == nullptr) return "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "unknown error";
    }
}

namespace detail {

// An error nobody listens for must still be seen.
void reportUnhandledFutureError(std::exception_ptr error) {
    debugPrint("Unhandled asynchronous error: " + describeError(error));
}

}  // namespace detail
}  // namespace corvane::engine
