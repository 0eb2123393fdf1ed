#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/embed/bridge_port.h"
#include "platform/embed/embedding_runtime.h"
#include "platform/engine/manual_event_loop.h"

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
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }

    static Packet bytes(std::string_view text) { return Packet(text.begin(), text.end()); }

    // Waits in real time for the next message on `port`.
    std::vector<Packet> collect(const std::shared_ptr<BridgePort>& port, std::size_t count) {
        std::vector<Packet> received;
        auto subscription =
            port->messages().listen([&](const Packet& packet) { received.push_back(packet); });
        while (received.size() < count && loop_.waitForPostedTask(30s)) {
        }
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
    EXPECT_EQ(collect(replies, 2), (std::vector<Packet>{{1, 2, 255}, bytes("ready")}));
    EXPECT_TRUE(library.pythonInitialized());
    EXPECT_TRUE(requests->send(bytes("hi")));
    EXPECT_EQ(collect(replies, 1), std::vector<Packet>{bytes("echo:hi")});
    EXPECT_THROW(runtime.startProgram("/x/main.pyc", {}, "pass"), std::logic_error);
}

// Reads what this process writes to its standard error while it lives.
class StandardErrorCapture {
  public:
    StandardErrorCapture() {
        std::fflush(stderr);
        if (pipe(pipe_) != 0) throw std::runtime_error("pipe failed");
        saved_ = dup(STDERR_FILENO);
        dup2(pipe_[1], STDERR_FILENO);
    }
    ~StandardErrorCapture() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(pipe_[0]);
        close(pipe_[1]);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Everything written so far, read until `wanted` appears or 30 s pass.
    std::string readUntil(std::string_view wanted) {
        std::string text;
        pollfd readable{.fd = pipe_[0], .events = POLLIN, .revents = 0};
        char buffer[4096];
        while (text.find(wanted) == std::string::npos && poll(&readable, 1, 30000) == 1) {
            const ssize_t count = read(pipe_[0], buffer, sizeof buffer);
            if (count <= 0) break;
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text;
    }

  private:
    int pipe_[2] = {-1, -1};  // what the process writes to fd 2, and where we read it
    int saved_ = -1;          // the real standard error, put back at the end
};

TEST_F(EmbeddedInterpreterTest, AnInterpreterThatFailsToInitialiseNeverCountsAsRunning) {
    // A broken app folder comes first on the module path: its "encodings"
    // package fails, and with it the interpreter's initialisation.
    std::filesystem::create_directories(folder_ / "app" / "encodings");
    std::ofstream(folder_ / "app" / "encodings" / "__init__.py")
        << "raise ImportError('broken app folder')\n";
    auto& library = BridgeLibrary::shared();
    EmbeddingRuntime runtime(library);
    StandardErrorCapture standardError;
    runtime.startProgram((folder_ / "app" / "main.pyc").string(), {}, "pass");
    EXPECT_NE(standardError.readUntil("Embedded Python did not start")
                  .find("Embedded Python did not start: Python initialisation failed"),
              std::string::npos);
    EXPECT_FALSE(library.pythonInitialized());
    // The one interpreter of the process was spent on that start.
    EXPECT_THROW(runtime.startProgram((folder_ / "app" / "main.pyc").string(), {}, "pass"),
                 std::logic_error);
    EXPECT_FALSE(library.pythonInitialized());
}

TEST_F(EmbeddedInterpreterTest, SessionAnnouncementReachesEveryRestartHandlerWithTheNewNumbers) {
    auto& library = BridgeLibrary::shared();
    auto control = BridgePort::open(library, loop_);
    auto reports = BridgePort::open(library, loop_);
    EmbeddingRuntime runtime(library);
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
    library.announceSession({});
    library.announceSession({{"protocol", 5}, {"exit", 6}});
    EXPECT_EQ(collect(reports, 1), std::vector<Packet>{bytes("[('exit', 6), ('protocol', 5)]")});
}

// Whether this process has mapped a shared library whose path holds `name`.
bool mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos) return true;
    }
    return false;
}

TEST_F(EmbeddedInterpreterTest, AnInterpreterStartedAheadRunsTheProgramAsAFreshStartWould) {
    auto& library = BridgeLibrary::shared();
    auto replies = BridgePort::open(library, loop_);
    EmbeddingRuntime runtime(library);
    ASSERT_EQ(setenv("CORVANE_GONE_BEFORE_THE_PROGRAM", "1", 1), 0);
    EmbeddingRuntime::startAhead(library);
    // The interpreter has read the environment once it has imported ctypes
    // (after os, among the bootstrap's imports).
    for (int wait = 0; wait < 3000 && !mapped("_ctypes"); ++wait) usleep(10'000);
    ASSERT_TRUE(mapped("_ctypes")) << "the interpreter did not start ahead";
    EXPECT_FALSE(library.pythonInitialized()) << "no program runs yet";
    ASSERT_EQ(unsetenv("CORVANE_GONE_BEFORE_THE_PROGRAM"), 0);
    const std::string script = R"(
import kest_bridge, os, sys, threading
checks = {
    "entry": os.environ.get("PROGRAM_ENTRY") == "given" and os.environb.get(b"PROGRAM_ENTRY") == b"given",
    "gone": "CORVANE_GONE_BEFORE_THE_PROGRAM" not in os.environ,
    "path": sys.path[0] == os.environ["PROGRAM_FOLDER"],
    "imported": all(name in sys.modules for name in ("ctypes.util", "certifi", "traceback")),
    "main thread": threading.current_thread() is threading.main_thread(),
}
failed = [name for name, passed in checks.items() if not passed]
kest_bridge.send_bytes(int(os.environ["REPLIES_PORT"]), repr(failed).encode())
)";
    runtime.startProgram((folder_ / "app" / "main.pyc").string(),
                         {{"PROGRAM_ENTRY", "given"},
                          {"PROGRAM_FOLDER", (folder_ / "app").string()},
                          {"REPLIES_PORT", std::to_string(replies->port())}},
                         script);
    EXPECT_EQ(collect(replies, 1), std::vector<Packet>{bytes("[]")});
    EXPECT_TRUE(library.pythonInitialized());
    EXPECT_THROW(runtime.startProgram((folder_ / "main.pyc").string(), {}, "pass"),
                 std::logic_error);
}

}  // namespace
}  // namespace corvane::embed
