/*
 * Reads GTK's default settings at the time of the call and falls back to light when there are
 * none.
 */
#include "system_brightness.h"

#include <gtkmm/settings.h>

namespace corvane::client {

BootScreenOptions::Brightness systemBrightness() {
    auto settings = Gtk::Settings::get_default();
    if (!settings) return BootScreenOptions::Brightness::light;
    const Glib::ustring theme = settings->property_gtk_theme_name().get_value();
    // The length check keeps the subtraction from wrapping below zero; "Foo-dark" has 8
    // characters, so the part from index 3 is compared.
    const bool darkTheme = theme.size() >= 5 && theme.substr(theme.size() - 5) == "-dark";
    return settings->property_gtk_application_prefer_dark_theme().get_value() || darkTheme
               ? BootScreenOptions::Brightness::dark
               : BootScreenOptions::Brightness::light;
}

}  // namespace corvane::client
