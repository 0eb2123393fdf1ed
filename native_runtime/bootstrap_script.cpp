/*
 * Copies the template to the script in one left-to-right pass, from brace to brace, swapping in a
 * value wherever a known placeholder starts. The read position moves through the template alone,
 * while values go straight to the output.
 */
#include "bootstrap_script.h"

#include <array>
#include <utility>

namespace corvane::native_runtime {

std::string fillBootstrapScript(std::string_view scriptTemplate, const BootstrapValues& values) {
    const std::array<std::pair<std::string_view, const std::string*>, 4> placeholders{{
        {"{outLogFilename}", &values.outLogFilename},
        {"{module_name}", &values.moduleName},
        {"{argv}", &values.argv},
        {"{host_executable}", &values.hostExecutable},
    }};
    std::string script;
    script.reserve(scriptTemplate.size() + 256);
    std::size_t position = 0;
    while (position < scriptTemplate.size()) {
        const std::size_t brace = scriptTemplate.find('{', position);
        if (brace == std::string_view::npos) break;
        script.append(scriptTemplate.substr(position, brace - position));
        position = brace;
        bool replaced = false;
        for (const auto& [placeholder, value] : placeholders) {
            if (scriptTemplate.substr(position).starts_with(placeholder)) {
                script.append(*value);
                position += placeholder.size();
                replaced = true;
                break;
            }
        }
        // A brace that starts no placeholder is ordinary text: it is copied alone and the search
        // resumes after it. With the module name "main" in its JSON quotes, `{}{module_name}`
        // becomes `{}"main"`.
        if (!replaced) {
            script.push_back('{');
            ++position;
        }
    }
    // What follows the last brace or placeholder, or the whole template when it has no brace.
    script.append(scriptTemplate.substr(std::min(position, scriptTemplate.size())));
    return script;
}

}  // namespace corvane::native_runtime
