#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bridge_library.h"
#include "platform/engine/future.h"

namespace corvane::embed {

// Environment entries for the interpreter, in order.
using EnvironmentEntries = std::vector<std::pair<std::string, std::string>>;

// Finds the app's Python program and starts an embedded interpreter on it.
// Virtual so that tests of its callers can stand in for the interpreter.
class EmbeddingRuntime {
  public:
    explicit EmbeddingRuntime(BridgeLibrary& library);
    virtual ~EmbeddingRuntime() = default;
    EmbeddingRuntime(const EmbeddingRuntime&) = delete;
    EmbeddingRuntime& operator=(const EmbeddingRuntime&) = delete;

    // Absolute path of the folder holding `main.pyc` and `assets`; fails when
    // it cannot be resolved or is not a folder.
    virtual engine::Future<std::string> appDirectory() const;

    // Starts an interpreter on a thread of its own and returns at once. Each
    // `environment` entry is set in the process environment first, so that
    // `os.environ` and every child process see it; the folder of
    // `programPath` is the first entry of the module path. UI thread; throws
    // std::logic_error when an interpreter was already started.
    virtual void startProgram(const std::string& programPath, const EnvironmentEntries& environment,
                              const std::string& script);

    // Starts the process's interpreter ahead of its program, on the thread
    // that will run it: it initialises and imports what the bootstrap
    // script imports first while the UI side starts, then waits for the
    // program that the next startProgram for `library` hands it. Signals,
    // environment and module path are then as a fresh start would have
    // them. Call on the main thread before the UI loop runs, once the
    // signal handlers that the UI side keeps are in place; does nothing
    // when an interpreter was started already.
    static void startAhead(BridgeLibrary& library);

  private:
    // Routes the interpreter's bridge traffic.
    BridgeLibrary& library_;
};

}  // namespace corvane::embed
