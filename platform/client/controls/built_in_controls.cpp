#include "built_in_controls.h"

#include "alert_dialog_control.h"
#include "container_control.h"
#include "filled_button_control.h"
#include "flex_control.h"
#include "page_view.h"
#include "platform/client/layout_wrapper.h"
#include "progress_bar_control.h"
#include "snack_bar_control.h"
#include "text_control.h"

namespace corvane::client::controls {

Gtk::Widget* BuiltInControls::createWidget(const std::string&,
                                           std::shared_ptr<ControlDescription> control) {
    const std::string& type = control->type();
    Gtk::Widget* widget = nullptr;
    if (type == "Page") {
        // The page fills the app; it has no layout wrapper around it.
        return Gtk::make_managed<PageView>(std::move(control), context_);
    }
    if (type == "Text") widget = Gtk::make_managed<TextControl>(control);
    if (type == "Column")
        widget = Gtk::make_managed<FlexControl>(control, Gtk::Orientation::VERTICAL);
    if (type == "Row")
        widget = Gtk::make_managed<FlexControl>(control, Gtk::Orientation::HORIZONTAL);
    if (type == "Container") widget = Gtk::make_managed<ContainerControl>(control);
    if (type == "ProgressBar") widget = Gtk::make_managed<ProgressBarControl>(control, context_);
    if (type == "FilledButton") widget = Gtk::make_managed<FilledButtonControl>(control);
    if (type == "AlertDialog") widget = Gtk::make_managed<AlertDialogControl>(control);
    if (type == "SnackBar") widget = Gtk::make_managed<SnackBarControl>(control, context_);
    if (widget == nullptr) return nullptr;
    // Dialogs manage their own visibility from "open"; the wrapper would
    // place them in the flow of the page otherwise.
    if (type == "AlertDialog" || type == "SnackBar") return widget;
    return wrapControl(std::move(control), widget);
}

}  // namespace corvane::client::controls
