/*
 * Turns a LabelStyle into a fresh Pango attribute list and sets it on the label. A part that is
 * absent adds no attribute, so the label falls back to the theme for it.
 */
#include "label_style.h"

#include <pangomm/attrlist.h>

#include <algorithm>
#include <cmath>

namespace corvane::client {
namespace {

// Pango's colour channels are 16 bits wide: values outside 0 to 1 are clamped, and 0.5 becomes
// 32768.
guint16 channel(double value) {
    return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
}

// Larger texts are not readable on any screen, and Pango's sizes overflow.
constexpr double kLargestSize = 1000;

}  // namespace

void applyLabelStyle(Gtk::Label& label, const LabelStyle& style) {
    Pango::AttrList attributes;
    if (style.size && *style.size > 0) {
        // An absolute size is in Pango units, not points: 14 pixels become 14336.
        auto size = Pango::Attribute::create_attr_size_absolute(
            static_cast<int>(std::min(*style.size, kLargestSize) * PANGO_SCALE));
        attributes.insert(size);
    }
    if (style.bold) {
        auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::BOLD);
        attributes.insert(weight);
    }
    if (style.colour) {
        auto foreground = Pango::Attribute::create_attr_foreground(
            channel(style.colour->red), channel(style.colour->green), channel(style.colour->blue));
        attributes.insert(foreground);
        auto alpha = Pango::Attribute::create_attr_foreground_alpha(channel(style.colour->alpha));
        attributes.insert(alpha);
    }
    label.set_attributes(attributes);
}

}  // namespace corvane::client
