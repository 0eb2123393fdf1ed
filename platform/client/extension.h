#pragma once

#include <memory>
#include <string>
#include <vector>

#include "boot_screen_options.h"
#include "boot_status.h"
#include "control_description.h"

namespace Gtk {
class Widget;
}

namespace corvane::client {

// A UI framework extension: renders control types the client does not know.
// The client asks the extensions in list order, then its own controls, and
// takes the first widget offered. UI thread only.
class Extension {
  public:
    virtual ~Extension() = default;

    // Runs once, when the app starts, before anything is shown.
    virtual void initialise() {}

    // A managed widget (Gtk::make_managed) for the control, or null when
    // this extension does not render its type. `key` names the control's
    // place in the page. The widget follows later changes of the
    // description itself (ControlDescription::addChangeListener).
    virtual Gtk::Widget* createWidget(const std::string& key,
                                      std::shared_ptr<ControlDescription> control) = 0;

    // A managed widget that shows the boot screen named `name`, following
    // `holder`; null (the default) leaves it to the next extension or the
    // client's own screen.
    virtual Gtk::Widget* createBootScreen(const std::string& name, const BootScreenOptions& options,
                                          BootStatusHolder& holder) {
        (void)name;
        (void)options;
        (void)holder;
        return nullptr;
    }
};

using Extensions = std::vector<std::shared_ptr<Extension>>;

}  // namespace corvane::client
