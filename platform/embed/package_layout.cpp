#include "package_layout.h"

#include <stdexcept>
#include <system_error>

namespace corvane::embed {

PackageLayout PackageLayout::ofRunningExecutable() {
    std::error_code error;
    // The kernel's link names the file actually executed, whatever path or
    // symbolic link started it.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw std::runtime_error("Cannot resolve the running executable: " + error.message());
    }
    PackageLayout layout;
    layout.folder = executable.parent_path();
    layout.executable = std::move(executable);
    return layout;
}

}  // namespace corvane::embed
