#pragma once

namespace Gtk {
class Widget;
}

namespace corvane::engine {

class PluginMessenger;

// The window's drawing area as the App library sees it: where its root
// widget goes, and the channels to the platform plugins.
class AppView {
  public:
    virtual ~AppView() = default;

    // Shows `root` as the view's only content, replacing an earlier root.
    // `root` must be a managed widget: the view owns it from here on.
    virtual void runApp(Gtk::Widget* root) = 0;

    virtual PluginMessenger& messenger() = 0;
};

}  // namespace corvane::engine
