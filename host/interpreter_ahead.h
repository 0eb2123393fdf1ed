#pragma once

#include <string>
#include <vector>

#include "platform/embed/bridge_library.h"
#include "platform/embed/embedding_runtime.h"

namespace corvane::host {

// A packaged app's program runs in this process: its interpreter starts now,
// beside the UI side's start, and waits for the program. With a developer's
// address (any argument but one "--debug") the App library starts no
// interpreter, so none is started. Main thread, before the loop runs and
// once the signal handlers the UI side keeps are in place.
inline void startInterpreterAheadOfPackagedProgram(const std::vector<std::string>& arguments) {
    const bool packaged = arguments.empty() || (arguments.size() == 1 && arguments[0] == "--debug");
    if (packaged) embed::EmbeddingRuntime::startAhead(embed::BridgeLibrary::shared());
}

}  // namespace corvane::host
