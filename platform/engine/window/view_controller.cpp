/*
 * Runs the App library inside a GTK widget and keeps one registrar for each plugin key. The
 * constructor only posts startEngine to the loop; when that turn comes, startEngine looks up the
 * application through the window it sits in, loads the library and hands it an AppHost with this
 * controller as its view. runApp then swaps the widget on show, while plugins reach the same
 * messenger, loop and widget through their Registrar.
 */
#include "view_controller.h"

#include <gtkmm/binlayout.h>

#include <exception>
#include <stdexcept>
#include <utility>

#include "child_widgets.h"
#include "engine_application.h"
#include "platform/engine/debug_print.h"

namespace corvane::engine {

class ViewController::Registrar final : public PluginRegistrar {
  public:
    explicit Registrar(ViewController& controller) : controller_(controller) {}

    PluginMessenger& messenger() override { return controller_.messenger_; }
    Gtk::Widget& view() override { return controller_; }
    EventLoop& loop() override { return controller_.loop_; }
    void addPlugin(std::unique_ptr<Plugin> plugin) override {
        plugins_.push_back(std::move(plugin));
    }

  private:
    // The controller this registrar serves.
    ViewController& controller_;
    // Plugins registered through this registrar, kept alive here.
    std::vector<std::unique_ptr<Plugin>> plugins_;
};

ViewController::ViewController() : Glib::ObjectBase("CorvaneViewController") {
    set_layout_manager(Gtk::BinLayout::create());
    set_hexpand(true);
    set_vexpand(true);
    // The base classes and loop_ are built before this body runs, so posting to loop_ here is
    // possible.
    unparentChildrenOnDestroy(*this);
    loop_.post([this] { startEngine(); });
}

ViewController::~ViewController() { unparentChildren(*this); }

PluginRegistrar& ViewController::registrarForPlugin(const std::string& pluginKey) {
    // operator[] leaves an empty pointer for a new key, which marks a first request. Asking for
    // "a", "b", "a" makes two registrars and the order "a", "b".
    auto& registrar = registrars_[pluginKey];
    if (!registrar) {
        registrar = std::make_unique<Registrar>(*this);
        registrationOrder_.push_back(pluginKey);
    }
    return *registrar;
}

std::vector<std::string> ViewController::registeredPluginKeys() const { return registrationOrder_; }

void ViewController::runApp(Gtk::Widget* root) {
    // The old content goes first, so a null root leaves the controller empty.
    unparentChildren(*this);
    if (root != nullptr) root->set_parent(*this);
}

void ViewController::startEngine() {
    // A controller without a root, or under another kind of window, gives null here and ends in
    // the message below.
    auto* window = dynamic_cast<EngineWindow*>(get_root());
    EngineApplication* application = window != nullptr ? window->engineApplication() : nullptr;
    if (application == nullptr) {
        debugPrint(
            "The view controller is not in a window of the engine's application; the App library "
            "is not run");
        return;
    }
    try {
        const auto& startup = application->startup();
        const auto library = AppLibrary::load(startup.appLibraryPath);
        // host_ is filled before run, which gets a reference to the member and not to a local.
        host_.emplace(AppHost{
            .loop = loop_,
            .quit = [application](int status) { application->endLoop(status); },
            .view = this,
        });
        library.run(*host_, startup.arguments);
    } catch (const std::exception& error) {
        application->failToStart(error.what());
    }
}

}  // namespace corvane::engine
