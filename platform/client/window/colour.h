#pragma once

#include <optional>
#include <string>

namespace corvane::client {

// A colour with components from 0 to 1.
struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const Colour&) const = default;
};

// The client's colour notation: a CSS colour text ("#RRGGBB", "#RRGGBBAA",
// "#RGB", a CSS colour name, "rgb(...)"). Absent for anything else.
std::optional<Colour> parseColour(const std::string& text);

// The colour as CSS, for style sheets: "rgba(r,g,b,a)".
std::string cssText(const Colour& colour);

}  // namespace corvane::client
