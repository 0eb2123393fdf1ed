#pragma once

#include <string>
#include <string_view>

namespace corvane::native_runtime {

// The bootstrap script template, a Python text carried inside the library.
std::string_view bootstrapScriptTemplate();

// Values for the template's four placeholders, each already JSON text.
struct BootstrapValues {
    std::string outLogFilename;
    std::string moduleName;
    std::string argv;
    std::string hostExecutable;
};

// Fills the placeholders "{outLogFilename}", "{module_name}", "{argv}" and
// "{host_executable}". Text that a value brings in is never searched for
// placeholders again, so an argument that spells a placeholder stays data.
std::string fillBootstrapScript(std::string_view scriptTemplate, const BootstrapValues& values);

}  // namespace corvane::native_runtime
