/*
 * Runs `prepareApp` to its end in developer and packaged mode and checks what it leaves in the
 * module: arguments, page address, assets folder, environment, bridge port and printed lines. The
 * fixture builds a `ShellModule` for a host without a view and collects the debug output in
 * `printed`; its `prepare` helper turns the returned future into plain text. The mode follows from
 * the arguments: if some are left after one `--debug` is taken out it is developer mode, if none
 * are it is packaged mode.
 */
#include "shell/prepare_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corvane_test_support/manual_event_loop.h"
#include "corvane_test_support/scratch_folder.h"
#include "platform/engine/debug_print.h"

namespace corvane::shell {
namespace {

using test_support::readFile;

// Without a window there is no desktop to set up, so these tests run on the
// virtual-time loop alone.
class PrepareAppTest : public testing::Test {
  protected:
    void SetUp() override {
        // The hook captures `this`, so `TearDown` has to put the old one back before the fixture
        // is gone.
        previousHook_ = engine::setDebugPrintHook(
            [this](std::string_view line) { printed.emplace_back(line); });
    }
    void TearDown() override { engine::setDebugPrintHook(previousHook_); }

    // Runs prepareApp to its end; the error's text, or empty on success.
    std::string prepare(std::vector<std::string> args) {
        module->state.args = std::move(args);
        // Stays `pending` if the future never completes, which keeps that apart from success, the
        // empty text.
        std::string outcome = "pending";
        prepareApp(*module).then(
            [&outcome](const std::string&) { outcome.clear(); },
            [&outcome](std::exception_ptr error) { outcome = engine::describeError(error); });
        loop.runUntilIdle();
        return outcome;
    }

    const test_support::ScratchFolder scratch{"prepare-app-test"};
    const std::filesystem::path folder = scratch.path();
    std::vector<std::string> printed;
    engine::ManualEventLoop loop;
    // `module` keeps a reference to `host`, so `host` is declared first and destroyed after it.
    // The null view leaves the module without a client context.
    engine::AppHost host{.loop = loop, .quit = [](int) {}, .view = nullptr};
    std::unique_ptr<ShellModule> module = std::make_unique<ShellModule>(host);

  private:
    engine::DebugPrintHook previousHook_;
};

TEST_F(PrepareAppTest, OneArgumentIsDeveloperModeWithoutPidFileOrAssetsAndSilenced) {
    EXPECT_EQ(prepare({"tcp://127.0.0.1:5000"}), "");
    EXPECT_EQ(module->state.pageUrl, "tcp://127.0.0.1:5000");
    EXPECT_TRUE(module->state.assetsDir.empty());
    // A value is tolerated only when the test's own process environment already has the variable.
    EXPECT_FALSE(module->state.environment().find("TAVO_ASSETS_DIR") &&
                 !std::getenv("TAVO_ASSETS_DIR"));
    EXPECT_FALSE(module->runtime.protocolPort()) << "developer mode opens no bridge port";
    EXPECT_TRUE(printed.empty()) << "without --debug the UI side prints nothing";
    // The silence outlasts the preparation itself.
    engine::debugPrint("still silent");
    EXPECT_TRUE(printed.empty());
}

TEST_F(PrepareAppTest, DebugDeveloperModeWritesThePidFileAndTakesTheAssetsFolder) {
    const auto pidFile = folder / "app.pid";
    const auto assets = folder / "assets";
    // After `--debug` is removed, the order is page address, PID file, assets folder.
    EXPECT_EQ(prepare({"tcp://127.0.0.1:5000", "--debug", pidFile.string(), assets.string()}), "");
    EXPECT_EQ(module->state.args, (std::vector<std::string>{"tcp://127.0.0.1:5000",
                                                            pidFile.string(), assets.string()}));
    EXPECT_EQ(readFile(pidFile), std::to_string(::getpid())) << "the decimal id, no line end";
    EXPECT_EQ(module->state.assetsDir, assets.string());
    // A variable already set in the process wins over the folder from the arguments.
    EXPECT_EQ(module->state.environment().find("TAVO_ASSETS_DIR"),
              std::getenv("TAVO_ASSETS_DIR") != nullptr ? std::getenv("TAVO_ASSETS_DIR")
                                                        : assets.string());
    // The lone closing brace is part of the fixed text.
    EXPECT_EQ(printed, (std::vector<std::string>{
                           "Tavo app is running in Developer mode",
                           "Args contain a path to PID file: " + pidFile.string() + "}",
                           "Args contain a path assets directory: " + assets.string() + "}",
                       }));
}

TEST_F(PrepareAppTest, AnExistingPidFileIsReplacedWhole) {
    const auto pidFile = folder / "app.pid";
    // Without truncation the tail of this text would stay behind the id. The unnamed stream
    // closes, and so flushes, at the end of this statement.
    std::ofstream(pidFile) << "a much longer text than any process id\n";
    EXPECT_EQ(prepare({"tcp://127.0.0.1:5000", pidFile.string()}), "");
    EXPECT_EQ(readFile(pidFile), std::to_string(::getpid()));
}

TEST_F(PrepareAppTest, APidFileInAMissingFolderFailsWithTheFileSystemsError) {
    const auto pidFile = folder / "missing" / "app.pid";
    // The assets folder is passed too, so that its absence from the state shows the preparation
    // stopped at the PID file.
    const auto error =
        prepare({"tcp://127.0.0.1:5000", pidFile.string(), (folder / "assets").string()});
    EXPECT_NE(error.find("Cannot create the PID file " + pidFile.string()), std::string::npos)
        << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(folder / "missing")) << "parent folders are not created";
    EXPECT_TRUE(module->state.assetsDir.empty()) << "steps after the failing one are not done";
}

TEST_F(PrepareAppTest, DebugTwiceRemovesOnlyOneSoTheOtherIsThePageUrl) {
    EXPECT_EQ(prepare({"--debug", "--debug"}), "");
    // The `--debug` that is left counts as an ordinary argument, so this is developer mode and not
    // packaged mode.
    EXPECT_EQ(module->state.pageUrl, "--debug");
    EXPECT_EQ(printed.front(), "Tavo app is running in Developer mode");
}

TEST_F(PrepareAppTest, NoArgumentsOrOnlyDebugIsPackagedModeAndAMissingAppFolderStopsBeforeAnyPort) {
    // This test's executable has no app folder beside it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--debug"}}) {
        // A new module for each case, so nothing from the earlier run can satisfy the checks.
        module = std::make_unique<ShellModule>(host);
        const auto error = prepare(args);
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(module->state.args.empty());
        EXPECT_FALSE(module->runtime.protocolPort())
            << "no bridge port exists when preparation failed";
        EXPECT_FALSE(module->state.environment().find("TAVO_KEST_BRIDGE_PORT") &&
                     !std::getenv("TAVO_KEST_BRIDGE_PORT"));
        EXPECT_TRUE(module->state.pageUrl.empty());
    }
}

}  // namespace
}  // namespace corvane::shell
