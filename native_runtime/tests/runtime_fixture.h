#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "corvane_test_support/manual_event_loop.h"
#include "native_runtime/native_runtime.h"
#include "platform/embed/port_handler.h"
#include "platform/engine/debug_print.h"

namespace corvane::native_runtime::testing {

// Stands in for the interpreter: records what would have been started.
class RecordingEmbeddingRuntime final : public embed::EmbeddingRuntime {
  public:
    using embed::EmbeddingRuntime::EmbeddingRuntime;
    engine::Future<std::string> appDirectory() const override {
        engine::Completer<std::string> completer;
        completer.complete("/app");
        return completer.future();
    }
    void startProgram(const std::string& programPath, const embed::EnvironmentEntries& environment,
                      const std::string& script) override {
        starts.push_back({programPath, environment, script});
    }
    struct Start {
        std::string programPath;
        embed::EnvironmentEntries environment;
        std::string script;
    };
    std::vector<Start> starts;
};

// A Python-side handler that just counts what reaches it.
class CountingHandler final : public embed::PortHandler {
  public:
    void receive(const embed::Packet& packet) override {
        std::lock_guard lock(mutex_);
        packets_.push_back(packet);
        changed_.notify_all();
    }
    std::vector<embed::Packet> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return packets_.size() >= count; });
        return packets_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<embed::Packet> packets_;
};

// A runtime on a virtual-time loop, a private bridge and a recording
// interpreter; the debug-print hook and process exits are captured.
class RuntimeFixture : public ::testing::Test {
  protected:
    RuntimeFixture()
        : embedding_(bridge_),
          runtime_(RuntimeServices{
              .loop = loop_,
              .bridge = bridge_,
              .embedding = embedding_,
              .exitProcess = [this](int status) { exits_.push_back(status); },
              .installEmbeddedBridgeFactory =
                  [this](EmbeddedBridgeFactory factory) { factory_ = std::move(factory); },
          }) {
        previousHook_ = engine::setDebugPrintHook(
            [this](std::string_view line) { printed_.emplace_back(line); });
    }
    ~RuntimeFixture() override { engine::setDebugPrintHook(previousHook_); }

    static embed::Packet bytes(std::string_view text) {
        return embed::Packet(text.begin(), text.end());
    }

    // Declared before the runtime: its ports end their streams, which the
    // runner hears, when the runtime is destroyed.
    std::vector<int> exits_;
    std::vector<std::string> printed_;
    EmbeddedBridgeFactory factory_;
    engine::DebugPrintHook previousHook_;
    engine::ManualEventLoop loop_;
    embed::BridgeLibrary bridge_;
    RecordingEmbeddingRuntime embedding_;
    NativeRuntime runtime_;
};

}  // namespace corvane::native_runtime::testing
