#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel_contracts.h"
#include "environment_map.h"
#include "platform/embed/bridge_library.h"
#include "platform/embed/bridge_port.h"
#include "platform/embed/embedding_runtime.h"
#include "platform/engine/event_loop.h"
#include "platform/engine/future.h"

namespace corvane::native_runtime {

// What the runner needs from the start-up shell.
struct PythonAppSettings {
    std::string appDir;
    const EnvironmentMap& environment;
    std::string consoleFilePath;
};

// The services the module is wired to when the App library starts.
struct RuntimeServices {
    engine::EventLoop& loop;
    embed::BridgeLibrary& bridge;
    embed::EmbeddingRuntime& embedding;
    // Ends the process with a status; never returns in the product.
    std::function<void(int status)> exitProcess;
    // Stores the embedded bridge factory in the client's hook for embedded
    // apps, replacing any earlier one.
    std::function<void(EmbeddedBridgeFactory)> installEmbeddedBridgeFactory;
};

// The module `native_runtime`: bridge ports and session signalling, the
// Python program runner, and the backend and data channels. Its state is the
// two ports; it lives on the UI thread for as long as the library runs.
class NativeRuntime {
  public:
    explicit NativeRuntime(RuntimeServices services);

    // Opens the protocol and exit ports, announces them, publishes them in
    // `environment` and returns the page URL "kestbridge://<protocol port>".
    std::string initBridges(EnvironmentMap& environment);

    // Absent until `initBridges` runs; never closed by this module.
    const std::shared_ptr<embed::BridgePort>& protocolPort() const { return protocolPort_; }
    const std::shared_ptr<embed::BridgePort>& exitPort() const { return exitPort_; }

    bool pythonAlreadyRunning() const;

    // Completes only when the program reports code 100, with the console
    // file's text; any other code ends the process.
    engine::Future<std::string> runPythonApp(const std::vector<std::string>& args,
                                             const PythonAppSettings& settings);
    engine::Future<std::string> runPython(const std::string& appDir,
                                          const std::vector<std::string>& args,
                                          const EnvironmentMap& environment,
                                          const std::string& consoleFilePath);

    // Absent while `protocolPort` is absent (developer mode).
    std::optional<ChannelBuilder> channelBuilder() const;
    // A new factory each time.
    std::shared_ptr<DataChannelFactory> dataChannelFactory() const;

  private:
    EmbeddedBridge makeEmbeddedBridge();
    ChannelBuilder channelBuilderOver(std::shared_ptr<embed::BridgePort> port) const;

    // Loop, bridge, embedding runtime and process exit.
    RuntimeServices services_;
    // Carries the UI framework's packets.
    std::shared_ptr<embed::BridgePort> protocolPort_;
    // Carries the program's exit report.
    std::shared_ptr<embed::BridgePort> exitPort_;
};

}  // namespace corvane::native_runtime
