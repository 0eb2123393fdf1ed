// The marker names of a version folder, from the updater's own layout, as
// the set that the native checks take.
#pragma once

#include <set>
#include <string>

#include "core/version_folder_layout.h"

namespace corvane::test_support {

inline const std::set<std::string>& markerNames() {
    static const std::set<std::string> names(updater::kMarkerNames.begin(),
                                             updater::kMarkerNames.end());
    return names;
}

}  // namespace corvane::test_support
