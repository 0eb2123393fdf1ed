/*
 * Runs real Python scripts through EmbeddingRuntime in the test process and watches what comes
 * back over bridge ports. Each test opens its ports first, passes their numbers to the script as
 * environment variables and starts it with startProgram. The script imports kest_bridge and sends
 * its findings as packets, which collect gathers by running the loop on the test thread. A script
 * that registers handlers sends its last packet after doing so, and the test waits for that packet
 * before it sends or announces anything to them.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corvane_test_support/manual_event_loop.h"
#include "platform/embed/bridge_port.h"
#include "platform/embed/embedding_runtime.h"

namespace corvane::embed {
namespace {

using namespace std::chrono_literals;

// A process holds one interpreter: ctest runs each of these tests in a
// process of its own.
class EmbeddedInterpreterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (BridgeLibrary::shared().pythonInitialized())
            GTEST_SKIP() << "needs a process of its own";
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("interpreter-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The folder's name is the same on each run, so files left by an earlier one are removed
        // first.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }

    static Packet bytes(std::string_view text) { return Packet(text.begin(), text.end()); }

    // Waits in real time for the next message on `port`.
    std::vector<Packet> collect(const std::shared_ptr<BridgePort>& port, std::size_t count) {
        std::vector<Packet> received;
        auto subscription =
            port->messages().listen([&](const Packet& packet) { received.push_back(packet); });
        // One task may deliver several packets, so the result can be longer than count; after 30
        // seconds without a task it is shorter, and the caller's comparison fails.
        while (received.size() < count && loop_.waitForPostedTask(30s)) {
        }
        // The listener refers to the local vector, so it must not outlast this call.
        subscription->cancel();
        return received;
    }

    engine::ManualEventLoop loop_;
    std::filesystem::path folder_;
};

TEST_F(EmbeddedInterpreterTest, KestBridgeCarriesBytesBothWaysAndDropsWhatIsNoMessage) {
    auto& library = BridgeLibrary::shared();
    auto requests = BridgePort::open(library, loop_);
    auto replies = BridgePort::open(library, loop_);
    EmbeddingRuntime runtime(library);
    // Three sends must be refused: a str is not bytes, 256 does not fit a byte, and 12345 is no
    // open port. The fourth check holds when sys.path[0] is the folder of main.pyc, here "app",
    // whose parent is APP_FOLDER_PARENT. If one fails, the list of results is sent in place of
    // "ready".
    const std::string script = R"(
import kest_bridge, os, sys
requests, replies = int(os.environ["REQUESTS_PORT"]), int(os.environ["REPLIES_PORT"])
def echo(data):
    kest_bridge.send_bytes(replies, b"echo:" + data)
kest_bridge.set_port_handler(requests, echo)
checks = [
    kest_bridge.send_bytes(replies, "text") is False,
    kest_bridge.send_bytes(replies, [1, 256]) is False,
    kest_bridge.send_bytes(12345, b"x") is False,
    os.path.dirname(sys.path[0]) == os.environ["APP_FOLDER_PARENT"],
]
kest_bridge.send_bytes(replies, [1, 2, 255])
kest_bridge.send_bytes(replies, bytearray(b"ready") if all(checks) else repr(checks).encode())
)";
    EXPECT_FALSE(requests->send(bytes("too early")));
    runtime.startProgram((folder_ / "app" / "main.pyc").string(),
                         {{"REQUESTS_PORT", std::to_string(requests->port())},
                          {"REPLIES_PORT", std::to_string(replies->port())},
                          {"APP_FOLDER_PARENT", folder_.string()}},
                         script);
    // Had a refused send got through, its packet would come ahead of these two.
    EXPECT_EQ(collect(replies, 2), (std::vector<Packet>{{1, 2, 255}, bytes("ready")}));
    EXPECT_TRUE(library.pythonInitialized());
    // The echo handler was registered before "ready" was sent, so this send cannot come too early.
    EXPECT_TRUE(requests->send(bytes("hi")));
    EXPECT_EQ(collect(replies, 1), std::vector<Packet>{bytes("echo:hi")});
    EXPECT_THROW(runtime.startProgram("/x/main.pyc", {}, "pass"), std::logic_error);
}

TEST_F(EmbeddedInterpreterTest,
       TheAppFolderCannotReplaceTheStandardLibraryTheInterpreterStartsWith) {
    // As under python3, whose script folder joins the module path only once
    // the interpreter runs: an "encodings" package of the app's cannot stop
    // the start, and the program sees the standard library's own folders.
    std::filesystem::create_directories(folder_ / "app" / "encodings");
    std::ofstream(folder_ / "app" / "encodings" / "__init__.py")
        << "raise ImportError('the app folder was imported during the start')\n";
    auto& library = BridgeLibrary::shared();
    auto replies = BridgePort::open(library, loop_);
    EmbeddingRuntime runtime(library);
    const std::string script = R"(
import encodings, kest_bridge, os, sys
found = [os.path.dirname(encodings.__file__), str(sys._stdlib_dir), os.__file__,
         str(sys.path[0] == os.environ["APP_FOLDER"])]
kest_bridge.send_bytes(int(os.environ["REPLIES_PORT"]), "\n".join(found).encode())
)";
    runtime.startProgram((folder_ / "app" / "main.pyc").string(),
                         {{"REPLIES_PORT", std::to_string(replies->port())},
                          {"APP_FOLDER", (folder_ / "app").string()}},
                         script);
    const std::string standardLibrary = CORVANE_PYTHON_STDLIB;
    // Four lines: the folder encodings was imported from, the interpreter's own record of its
    // library folder, the file of os, and True for the app folder standing first in sys.path.
    EXPECT_EQ(collect(replies, 1),
              std::vector<Packet>{bytes(standardLibrary + "/encodings\n" + standardLibrary + "\n" +
                                        standardLibrary + "/os.py\nTrue")});
    EXPECT_TRUE(library.pythonInitialized());
}

TEST_F(EmbeddedInterpreterTest, SessionAnnouncementReachesEveryRestartHandlerWithTheNewNumbers) {
    auto& library = BridgeLibrary::shared();
    auto control = BridgePort::open(library, loop_);
    auto reports = BridgePort::open(library, loop_);
    EmbeddingRuntime runtime(library);
    // The failing handler is registered ahead of the reporting one, so that the report shows the
    // announcement went on past the error.
    const std::string script = R"(
import kest_bridge, os
control, reports = int(os.environ["CONTROL_PORT"]), int(os.environ["REPORTS_PORT"])
def failing(port_map):
    raise RuntimeError("one broken handler must not stop the others")
def report(port_map):
    kest_bridge.send_bytes(reports, repr(sorted(port_map.items())).encode())
kest_bridge.add_session_restart_handler(failing)
kest_bridge.add_session_restart_handler(report)
kest_bridge.set_port_handler(control, lambda data: None)
kest_bridge.send_bytes(reports, b"registered")
)";
    runtime.startProgram((folder_ / "main.pyc").string(),
                         {{"CONTROL_PORT", std::to_string(control->port())},
                          {"REPORTS_PORT", std::to_string(reports->port())}},
                         script);
    EXPECT_EQ(collect(reports, 1), std::vector<Packet>{bytes("registered")});
    // An empty announcement must reach no handler: otherwise a report of "[]" would arrive before
    // the one expected below. The script sorts the pairs by name, hence exit before protocol.
    library.announceSession({});
    library.announceSession({{"protocol", 5}, {"exit", 6}});
    EXPECT_EQ(collect(reports, 1), std::vector<Packet>{bytes("[('exit', 6), ('protocol', 5)]")});
}

}  // namespace
}  // namespace corvane::embed
