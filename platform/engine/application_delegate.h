#pragma once

namespace corvane::engine {

// How the host decides the application's end; asked by EngineApplication on
// the main thread.
// Its three method names are fixed by the product's surface (CONTRIBUTING.md, Names): keep them.
class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    // False keeps the application running once its last window is closed.
    virtual bool applicationShouldTerminateAfterLastWindowClosed() = 0;
    virtual bool applicationSupportsSecureRestorableState() = 0;
    // The user quits; may end the process on the spot.
    virtual void applicationWillTerminate() = 0;
};

}  // namespace corvane::engine
