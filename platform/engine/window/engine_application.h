#pragma once

#include <gtkmm/application.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine_window.h"
#include "platform/engine/application_delegate.h"

namespace corvane::engine {

// What the engine runs in its view: the App library and its command line.
struct EngineStartup {
    std::string appLibraryPath;
    // The command line after the program name.
    std::vector<std::string> arguments;
};

// The GTK application loop in the host's main thread: loads the main window
// from the interface description at start-up, orders it once when the
// application is activated, and ends as the delegate says. GTK's main
// context is GLib's default one, so the engine's loop runs inside it.
class EngineApplication : public Gtk::Application {
  public:
    // Makes the main window from the interface description; the window has
    // had `awakeFromNib` when it is returned.
    using MainWindowLoader = std::function<std::unique_ptr<EngineWindow>()>;

    static Glib::RefPtr<EngineApplication> create(ApplicationDelegate& delegate,
                                                  EngineStartup startup,
                                                  MainWindowLoader loadMainWindow);
    ~EngineApplication() override;

    // Runs the loop until the application ends; returns its status.
    int runLoop(const std::string& programName);

    const EngineStartup& startup() const { return startup_; }
    EngineWindow* mainWindow() const { return mainWindow_.get(); }

    // The user quits (the quit action, or the session asking the process to
    // end): the delegate hears it first.
    void terminate();

    // The engine cannot run the app: says why and ends with status 1.
    void failToStart(const std::string& why);

    // Ends the loop; `runLoop` returns `status`. The App library's own way
    // out (AppHost::quit), which the delegate does not hear.
    void endLoop(int status);

  protected:
    EngineApplication(ApplicationDelegate& delegate, EngineStartup startup,
                      MainWindowLoader loadMainWindow);
    void on_startup() override;
    void on_activate() override;

  private:
    // Decides how the application ends.
    ApplicationDelegate& delegate_;
    // The App library and its arguments.
    EngineStartup startup_;
    // Loads the main window once, at start-up.
    MainWindowLoader loadMainWindow_;
    // The main window for the process's lifetime.
    std::unique_ptr<EngineWindow> mainWindow_;
    // Whether the main window was ordered already; activation orders once.
    bool ordered_ = false;
    // Status `runLoop` returns.
    int exitStatus_ = 0;
    // The test probe, in builds that carry it (CORVANE_TEST_PROBE) and when
    // the CORVANE_TEST_PROBE environment variable asks for one. Held as an owner alone, so that
    // this header and builds without the probe do not know its type.
    std::shared_ptr<void> probe_;
};

}  // namespace corvane::engine
