#include "built_in_controls.h"

#include <functional>
#include <map>

#include "alert_dialog_control.h"
#include "container_control.h"
#include "filled_button_control.h"
#include "flex_control.h"
#include "page_view.h"
#include "platform/client/window/layout_wrapper.h"
#include "progress_bar_control.h"
#include "snack_bar_control.h"
#include "text_control.h"

namespace corvane::client::controls {
namespace {

using Control = std::shared_ptr<ControlDescription>;

// How the client draws one control type.
struct ControlType {
    // A managed widget for the control.
    std::function<Gtk::Widget*(Control control, ClientContext& context)> make;
    // In the layout wrapper, as every control placed in the flow of the
    // page. The page fills the app, and dialogs keep their own visibility
    // from "open"; neither is wrapped.
    bool wrapped = true;
};

// The client's own control types by type name: a new control is one entry.
const std::map<std::string, ControlType, std::less<>>& controlTypes() {
    static const std::map<std::string, ControlType, std::less<>> types = {
        {"Page",
         {[](Control control, ClientContext& context) -> Gtk::Widget* {
              return Gtk::make_managed<PageView>(std::move(control), context);
          },
          false}},
        {"Text", {[](Control control, ClientContext&) -> Gtk::Widget* {
             return Gtk::make_managed<TextControl>(std::move(control));
         }}},
        {"Column", {[](Control control, ClientContext&) -> Gtk::Widget* {
             return Gtk::make_managed<FlexControl>(std::move(control), Gtk::Orientation::VERTICAL);
         }}},
        {"Row", {[](Control control, ClientContext&) -> Gtk::Widget* {
             return Gtk::make_managed<FlexControl>(std::move(control),
                                                   Gtk::Orientation::HORIZONTAL);
         }}},
        {"Container", {[](Control control, ClientContext&) -> Gtk::Widget* {
             return Gtk::make_managed<ContainerControl>(std::move(control));
         }}},
        {"ProgressBar", {[](Control control, ClientContext& context) -> Gtk::Widget* {
             return Gtk::make_managed<ProgressBarControl>(std::move(control), context);
         }}},
        {"FilledButton", {[](Control control, ClientContext&) -> Gtk::Widget* {
             return Gtk::make_managed<FilledButtonControl>(std::move(control));
         }}},
        {"AlertDialog",
         {[](Control control, ClientContext&) -> Gtk::Widget* {
              return Gtk::make_managed<AlertDialogControl>(std::move(control));
          },
          false}},
        {"SnackBar",
         {[](Control control, ClientContext& context) -> Gtk::Widget* {
              return Gtk::make_managed<SnackBarControl>(std::move(control), context);
          },
          false}},
    };
    return types;
}

}  // namespace

Gtk::Widget* BuiltInControls::createWidget(const std::string&,
                                           std::shared_ptr<ControlDescription> control) {
    const auto type = controlTypes().find(control->type());
    if (type == controlTypes().end()) return nullptr;
    Gtk::Widget* widget = type->second.make(control, context_);
    return type->second.wrapped ? wrapControl(std::move(control), widget) : widget;
}

}  // namespace corvane::client::controls
