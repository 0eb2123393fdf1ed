/*
 * Checks the two halves of filling the bootstrap script: the template names each placeholder once,
 * and filling replaces them in a single pass over the template.
 */
#include "native_runtime/bootstrap_script.h"

#include <gtest/gtest.h>

namespace corvane::native_runtime {
namespace {

TEST(BootstrapScript, TemplateHoldsEachPlaceholderExactlyOnce) {
    const std::string_view script = bootstrapScriptTemplate();
    for (std::string_view placeholder :
         {"{outLogFilename}", "{module_name}", "{argv}", "{host_executable}"}) {
        const auto first = script.find(placeholder);
        ASSERT_NE(first, std::string_view::npos) << placeholder;
        // Starting one character past the first hit finds a second occurrence if there is one.
        EXPECT_EQ(script.find(placeholder, first + 1), std::string_view::npos) << placeholder;
    }
}

TEST(BootstrapScript, FillingNeverSearchesInsertedTextAgain) {
    // Two values spell other placeholders. Replacing one name after another would turn the
    // inserted {argv} into the argument list. The unknown {x} passes through unchanged.
    const std::string filled =
        fillBootstrapScript("a={outLogFilename} b={module_name} c={argv} d={host_executable} {x}",
                            {.outLogFilename = "\"{argv}\"",
                             .moduleName = "\"main\"",
                             .argv = "[\"{host_executable}\"]",
                             .hostExecutable = "\"/x\""});
    EXPECT_EQ(filled, "a=\"{argv}\" b=\"main\" c=[\"{host_executable}\"] d=\"/x\" {x}");
}

}  // namespace
}  // namespace corvane::native_runtime
