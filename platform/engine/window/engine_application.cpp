#include "engine_application.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#ifdef CORVANE_TEST_PROBE
#include "test_probe.h"
#endif

namespace corvane::engine {
namespace {

gboolean terminateOnSignal(gpointer data) {
    static_cast<EngineApplication*>(data)->terminate();
    return G_SOURCE_CONTINUE;
}

}  // namespace

Glib::RefPtr<EngineApplication> EngineApplication::create(ApplicationDelegate& delegate,
                                                          EngineStartup startup,
                                                          MainWindowLoader loadMainWindow) {
    return Glib::make_refptr_for_instance<EngineApplication>(
        new EngineApplication(delegate, std::move(startup), std::move(loadMainWindow)));
}

// No application id: the process never registers on a message bus, which a
// bare X server (tests, Xvfb) does not have, and every start is its own
// instance.
EngineApplication::EngineApplication(ApplicationDelegate& delegate, EngineStartup startup,
                                     MainWindowLoader loadMainWindow)
    : Gtk::Application(Glib::ustring(), Gio::Application::Flags::NON_UNIQUE),
      delegate_(delegate),
      startup_(std::move(startup)),
      loadMainWindow_(std::move(loadMainWindow)) {}

EngineApplication::~EngineApplication() = default;

int EngineApplication::runLoop(const std::string& programName) {
    // The command line belongs to the App library; GTK sees the program
    // name only, or it would reject the library's arguments as options.
    std::string name = programName;
    char* argv[] = {name.data(), nullptr};
    const int status = run(1, argv);
    return exitStatus_ != 0 ? exitStatus_ : status;
}

void EngineApplication::on_startup() {
    Gtk::Application::on_startup();
    add_action("quit", [this] { terminate(); });
    set_accel_for_action("app.quit", "<Control>q");
    // The desktop session ends applications with these; they are a quit.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, terminateOnSignal, this);
    if (!delegate_.applicationShouldTerminateAfterLastWindowClosed()) hold();
    try {
        mainWindow_ = loadMainWindow_();
    } catch (const std::exception& error) {
        // GTK calls us from C; nothing may be thrown through it.
        failToStart(std::string("cannot load the main window: ") + error.what());
        return;
    }
    mainWindow_->belongTo(*this);
#ifdef CORVANE_TEST_PROBE
    if (const char* probePath = std::getenv("CORVANE_TEST_PROBE");
        probePath != nullptr && probePath[0] != '\0') {
        probe_ = std::make_shared<TestProbe>(*this, probePath);
    }
#endif
}

void EngineApplication::on_activate() {
    if (ordered_ || !mainWindow_) return;
    ordered_ = true;
    mainWindow_->order();
}

void EngineApplication::terminate() {
    delegate_.applicationWillTerminate();
    quit();
}

void EngineApplication::failToStart(const std::string& why) {
    std::fprintf(stderr, "corvane_app: %s\n", why.c_str());
    std::fflush(stderr);
    endLoop(1);
}

void EngineApplication::endLoop(int status) {
    exitStatus_ = status;
    quit();
}

}  // namespace corvane::engine
