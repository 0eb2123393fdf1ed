/*
 * Checks how isInterpreterCommandLine tells arguments meant for a Python interpreter from those
 * meant for the app. One parameterized test runs over two tables, the first expecting true and the
 * second false. A separate test covers embedpy_is_mp_invocation, which takes a main-style argc and
 * argv.
 */
#include "platform/embed/interpreter_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/embed/child_dispatch.h"

namespace corvane::embed {
namespace {

struct CommandLineCase {
    // Becomes part of the test's name, so it must be unique within its table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string_view> arguments;
    bool isInterpreters;
};

class InterpreterCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(InterpreterCommandLine, IsTold) {
    EXPECT_EQ(isInterpreterCommandLine(GetParam().arguments), GetParam().isInterpreters);
}

constexpr std::string_view kSpawn =
    "from multiprocessing.spawn import spawn_main; spawn_main(tracker_fd=5, pipe_handle=7)";

// A script name counts once interpreter flags precede it: "-IS script.py" is true, while
// "script.py" alone is false in the table below. A value may be attached to its option, as in
// "-cprint(1)", or follow as the next argument.
INSTANTIATE_TEST_SUITE_P(
    Interpreters, InterpreterCommandLine,
    ::testing::Values(
        CommandLineCase{"SpawnChild", {"-S", "-I", "-c", kSpawn, "--multiprocessing-fork"}, true},
        CommandLineCase{"Code", {"-c", "print(1)"}, true},
        CommandLineCase{"CodeAttached", {"-cprint(1)"}, true},
        CommandLineCase{"LoneDashC", {"-c"}, true},
        CommandLineCase{"Module", {"-m", "pip", "install", "x"}, true},
        CommandLineCase{"FlagClusterThenScript", {"-IS", "script.py"}, true},
        CommandLineCase{"XOption", {"-X", "dev", "-c", "pass"}, true},
        CommandLineCase{"WarningAttached", {"-Wdefault", "-m", "unittest"}, true},
        CommandLineCase{"StandardInput", {"-"}, true},
        CommandLineCase{"Version", {"--version"}, true}, CommandLineCase{"Help", {"-h"}, true},
        CommandLineCase{
            "HashBasedPycs", {"--check-hash-based-pycs", "always", "-c", "pass"}, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// What comes first decides: after "--debug" or an address, a later "-c pass" does not make the
// line the interpreter's. Long options must match whole, so "--versions" is not taken for
// "--version".
INSTANTIATE_TEST_SUITE_P(
    Apps, InterpreterCommandLine,
    ::testing::Values(
        CommandLineCase{"NoArguments", {}, false}, CommandLineCase{"Debug", {"--debug"}, false},
        CommandLineCase{"DebugThenInterpreterOption", {"--debug", "-c", "pass"}, false},
        CommandLineCase{"DeveloperAddress", {"tcp://127.0.0.1:8550", "-c", "pass"}, false},
        CommandLineCase{"FileToOpen", {"/home/user/notes.txt"}, false},
        CommandLineCase{"RelativeFile", {"script.py"}, false},
        CommandLineCase{"EmptyArgument", {""}, false},
        CommandLineCase{"UnknownLongOption", {"--verbose"}, false},
        CommandLineCase{"LongOptionPrefix", {"--versions"}, false},
        CommandLineCase{"UnknownLetter", {"-Z"}, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(EmbedpyIsMpInvocation, ReadsTheArgumentsAfterTheProgramName) {
    std::string program = "/opt/app/corvane_app";
    std::string flag = "-c";
    std::string code = "pass";
    // The count of 3 passed below leaves out the closing null. A count of 1 leaves nothing after
    // the program name, and with 0 the null argv must not be read.
    std::vector<char*> argv{program.data(), flag.data(), code.data(), nullptr};
    EXPECT_NE(embedpy_is_mp_invocation(3, argv.data()), 0);
    EXPECT_EQ(embedpy_is_mp_invocation(1, argv.data()), 0);
    EXPECT_EQ(embedpy_is_mp_invocation(0, nullptr), 0);
}

}  // namespace
}  // namespace corvane::embed
