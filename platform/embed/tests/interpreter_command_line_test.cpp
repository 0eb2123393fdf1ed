#include "platform/embed/multiprocessing_child.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::embed {
namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::string_view> arguments;
    bool isChild;
};

class MultiprocessingCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(MultiprocessingCommandLine, IsRecognised) {
    EXPECT_EQ(isMultiprocessingChildCommandLine(GetParam().arguments), GetParam().isChild);
}

constexpr std::string_view kSpawn =
    "from multiprocessing.spawn import spawn_main; spawn_main(tracker_fd=5, pipe_handle=7)";
constexpr std::string_view kTracker = "from multiprocessing.resource_tracker import main;main(12)";
constexpr std::string_view kForkServer =
    "from multiprocessing.forkserver import main; main(3, 4, ['__main__'], **{'sys_path': "
    "['/app']})";

INSTANTIATE_TEST_SUITE_P(
    Children, MultiprocessingCommandLine,
    ::testing::Values(CommandLineCase{"Spawn", {"-c", kSpawn, "--multiprocessing-fork"}, true},
                      CommandLineCase{
                          "SpawnWithFlags",
                          {"-I", "-S", "-B", "-OO", "-c", kSpawn, "--multiprocessing-fork"},
                          true},
                      CommandLineCase{"SpawnWithWarningAndXOptions",
                                      {"-Wdefault", "-X", "utf8", "-Xfaulthandler", "-c", kSpawn,
                                       "--multiprocessing-fork"},
                                      true},
                      CommandLineCase{"SpawnWithNoneArgument",
                                      {"-c",
                                       "from multiprocessing.spawn import spawn_main; "
                                       "spawn_main(tracker_fd=None, pipe_handle=9)",
                                       "--multiprocessing-fork"},
                                      true},
                      CommandLineCase{"ResourceTracker", {"-I", "-c", kTracker}, true},
                      CommandLineCase{"ForkServer", {"-E", "-s", "-P", "-c", kForkServer}, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

INSTANTIATE_TEST_SUITE_P(
    NotChildren, MultiprocessingCommandLine,
    ::testing::Values(
        CommandLineCase{"NoArguments", {}, false}, CommandLineCase{"LoneDashC", {"-c"}, false},
        CommandLineCase{"DashCWithOtherCode", {"-c", "print(1)"}, false},
        CommandLineCase{"AppArgumentBeforeDashC", {"--debug", "-c", kTracker}, false},
        CommandLineCase{"PositionalBeforeDashC", {"http://localhost:8550", "-c", kTracker}, false},
        CommandLineCase{"SpawnWithoutForkMarker", {"-c", kSpawn}, false},
        CommandLineCase{
            "SpawnWithExtraArgument", {"-c", kSpawn, "--multiprocessing-fork", "x"}, false},
        CommandLineCase{
            "SpawnWithInjectedCode",
            {"-c", "from multiprocessing.spawn import spawn_main; spawn_main(); import os",
             "--multiprocessing-fork"},
            false},
        CommandLineCase{"TrackerWithExtraArgument", {"-c", kTracker, "--debug"}, false},
        CommandLineCase{"UnknownFlag", {"-Z", "-c", kTracker}, false},
        CommandLineCase{"XOptionWithoutValue", {"-X"}, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(EmbedpyIsMpInvocation, ReadsTheArgumentsAfterTheProgramName) {
    std::string program = "/opt/app/corvane_app";
    std::string flag = "-c";
    std::string command(kTracker);
    std::vector<char*> argv{program.data(), flag.data(), command.data(), nullptr};
    EXPECT_NE(embedpy_is_mp_invocation(3, argv.data()), 0);
    EXPECT_EQ(embedpy_is_mp_invocation(1, argv.data()), 0);
    EXPECT_EQ(embedpy_is_mp_invocation(0, nullptr), 0);
}

}  // namespace
}  // namespace corvane::embed
