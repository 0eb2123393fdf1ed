/*
 * Runs small Python programs through NativeRuntime with the real interpreter and checks what comes
 * back over the exit port. Each test writes main.py, opens the ports with initBridges(), starts
 * the program and then pumps the loop until a packet or result arrives. The interpreter can be
 * started once per process, which shapes the whole fixture: a second runtime in the same process
 * attaches to the program already running.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "corvane_test_support/manual_event_loop.h"
#include "native_runtime/native_runtime.h"

namespace corvane::native_runtime {
namespace {

using namespace std::chrono_literals;

// The real interpreter and bootstrap script inside the test process; ctest
// runs each test in a process of its own.
class EmbeddedRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An interpreter left by an earlier test cannot be started afresh, so the test is skipped
        // instead of failing.
        if (embed::BridgeLibrary::shared().pythonInitialized())
            GTEST_SKIP() << "needs a process of its own";
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("runner-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "app");
    }

    // The app's program: plain source, which the module runner also takes.
    void writeProgram(std::string_view source) {
        std::ofstream(folder_ / "app" / "main.py") << source;
    }

    // The exit callback keeps a reference to exits, so the vector has to outlive the runtime.
    // Statuses are recorded and the test process keeps running.
    std::unique_ptr<NativeRuntime> makeRuntime(std::vector<int>& exits) {
        return std::make_unique<NativeRuntime>(RuntimeServices{
            .loop = loop_,
            .bridge = embed::BridgeLibrary::shared(),
            .embedding = embedding_,
            .exitProcess = [&exits](int status) { exits.push_back(status); },
            .installEmbeddedBridgeFactory = [](EmbeddedBridgeFactory) {},
        });
    }

    // Pumps the loop until done() holds or 60 s pass without a posted task. The assertion leaves
    // only this helper, so a failed wait does not stop the calling test.
    template <typename Done>
    void waitUntil(Done done) {
        while (!done() && loop_.waitForPostedTask(60s)) {
        }
        ASSERT_TRUE(done());
    }

    engine::ManualEventLoop loop_;
    embed::EmbeddingRuntime embedding_{embed::BridgeLibrary::shared()};
    std::filesystem::path folder_;
};

TEST_F(EmbeddedRunnerTest, RestartedSessionReceivesTheExitReportOnItsNewExitPort) {
    // The program sets its handler before it sends "waiting", so the go-ahead that answers this
    // packet cannot come too early. It then blocks until that packet arrives and exits with 7.
    writeProgram(R"(
import kest_bridge, os, sys, threading
protocol = int(os.environ["TAVO_KEST_BRIDGE_PORT"])
go = threading.Event()
kest_bridge.set_port_handler(protocol, lambda data: go.set())
kest_bridge.send_bytes(protocol, b"waiting")
go.wait(60)
sys.exit(7)
)");
    std::vector<int> firstExits;
    auto first = makeRuntime(firstExits);
    auto environment = EnvironmentMap::fromProcessEnvironment();
    first->initBridges(environment);
    bool waiting = false;
    auto protocolListener =
        first->protocolPort()->messages().listen([&](const embed::Packet&) { waiting = true; });
    const std::string console = (folder_ / "console.log").string();
    auto result = first->runPython((folder_ / "app").string(), {}, environment, console);
    waitUntil([&] { return waiting; });

    // The UI engine starts again in the same process: new ports, announced.
    std::vector<int> secondExits;
    auto second = makeRuntime(secondExits);
    auto secondEnvironment = EnvironmentMap::fromProcessEnvironment();
    second->initBridges(secondEnvironment);
    // The interpreter is already running, so this call starts no second program and its future
    // stays open.
    EXPECT_FALSE(second
                     ->runPythonApp({}, PythonAppSettings{(folder_ / "app").string(),
                                                          secondEnvironment, console})
                     .isCompleted());
    // sys.exit(7) reports on the exit port announced last.
    std::vector<std::string> reports;
    auto exitListener = second->exitPort()->messages().listen(
        [&](const embed::Packet& packet) { reports.emplace_back(packet.begin(), packet.end()); });

    // The running program still listens on the protocol port it read from its environment at the
    // start, which belongs to the first runtime.
    EXPECT_TRUE(first->protocolPort()->send({1}));
    waitUntil([&] { return reports.size() == 1; });
    EXPECT_EQ(reports, (std::vector<std::string>{"7"}));
    // The first runtime's exit port gets no report, so it neither ends the process nor completes
    // its result.
    EXPECT_TRUE(firstExits.empty());
    EXPECT_FALSE(result.isCompleted());
}

TEST_F(EmbeddedRunnerTest, ExceptionCompletesWithTheConsoleEndingInTheTraceback) {
    writeProgram("print('hello')\nraise LookupError('missing key')\n");
    std::vector<int> exits;
    auto runtime = makeRuntime(exits);
    auto environment = EnvironmentMap::fromProcessEnvironment();
    runtime->initBridges(environment);
    std::optional<std::string> console;
    runtime
        ->runPython((folder_ / "app").string(), {}, environment, (folder_ / "console.log").string())
        .then([&](const std::string& text) { console = text; });
    waitUntil([&] { return console.has_value(); });
    // Printed output and the traceback share the console file, in the order they were written.
    EXPECT_TRUE(console->starts_with("hello\nTraceback (most recent call last):\n")) << *console;
    EXPECT_TRUE(console->ends_with("LookupError: missing key\n")) << *console;
    // An uncaught exception completes the future with the console text instead of asking for a
    // process exit.
    EXPECT_TRUE(exits.empty());
}

}  // namespace
}  // namespace corvane::native_runtime
