#pragma once

#include <string>

using GSocketService = struct _GSocketService;

namespace corvane::engine {

class EngineApplication;

// Test-only window inspection, switched on by the environment variable
// CORVANE_TEST_PROBE=<path>: the application answers requests on a Unix socket
// at that path, one JSON line in and one JSON line out per connection
// (docs/test_probe.md). Tests use it to read what is on screen (the visible
// widget tree), to take screenshots, to read the clipboard and to close the
// window or quit as a user would. Main thread only.
class TestProbe {
  public:
    TestProbe(EngineApplication& application, std::string socketPath);
    ~TestProbe();
    TestProbe(const TestProbe&) = delete;
    TestProbe& operator=(const TestProbe&) = delete;

  private:
    // The application whose windows are inspected.
    EngineApplication& application_;
    // Where the socket lives; removed again on destruction.
    std::string socketPath_;
    // Accepts the test's connections on the main context.
    GSocketService* service_ = nullptr;
};

}  // namespace corvane::engine
