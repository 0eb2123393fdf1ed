/*
 * Shows a themed icon and recolours it through a style sheet of its own, which update() rewrites
 * from the description.
 */
#include "icon_control.h"

#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvane::client::controls {

IconControl::IconControl(std::shared_ptr<ControlDescription> control)
    : subscription_(std::move(control), [this] { update(); }), tint_(Gtk::CssProvider::create()) {
    get_style_context()->add_provider(tint_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    update();
}

void IconControl::update() {
    const auto& control = subscription_.control();
    set_from_icon_name(control.text("name"));
    const double size = control.number("size", 16);
    // Limited to 1 to 1024 pixels before rounding, so 0 becomes 1 and 5000 becomes 1024.
    set_pixel_size(static_cast<int>(std::lround(std::clamp(size, 1.0, 1024.0))));
    std::string css;
    if (const auto colour = control.colour("color")) {
        char rule[96];
        std::snprintf(rule, sizeof rule, "image { color: rgba(%d,%d,%d,%.3f); }",
                      static_cast<int>(std::lround(colour->red * 255)),
                      static_cast<int>(std::lround(colour->green * 255)),
                      static_cast<int>(std::lround(colour->blue * 255)), colour->alpha);
        css = rule;
    }
    // Loaded even when css is empty: loading replaces the earlier rules, so a colour the program
    // removes stops tinting the icon.
    tint_->load_from_data(css);
}

}  // namespace corvane::client::controls
