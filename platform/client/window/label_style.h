#pragma once

#include <gtkmm/label.h>

#include <optional>

#include "colour.h"

namespace corvane::client {

struct LabelStyle {
    // Logical pixels; absent: the theme's size.
    std::optional<double> size;
    bool bold = false;
    std::optional<Colour> colour;
};

// Sets the label's text attributes to `style`, replacing earlier ones.
void applyLabelStyle(Gtk::Label& label, const LabelStyle& style);

}  // namespace corvane::client
