#pragma once

#include "platform/client/boot_screen_options.h"

namespace corvane::client {

// Whether the desktop asks for dark or light applications (GTK's
// preference, or a theme whose name ends in "-dark"). Needs GTK initialised.
BootScreenOptions::Brightness systemBrightness();

}  // namespace corvane::client
