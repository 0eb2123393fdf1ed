/*
 * Checks how runPython() fills and starts the bootstrap script and how it reads the report on the
 * exit port. The interpreter is a recorder, so the tests inspect the script it was given and send
 * the report themselves. A report of 100 completes the future with the console file's text. Other
 * reports, and the end of the stream, end the process with a status and leave the future open.
 * Process exits land in exits_ and console text in result_.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "runtime_fixture.h"

namespace corvane::native_runtime::testing {
namespace {

using namespace std::chrono_literals;

// Gives each test an empty folder for its console file and opens the ports up front, since run()
// and report() both need the exit port.
class PythonRunnerTest : public RuntimeFixture {
  protected:
    PythonRunnerTest() {
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("runner-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
        // Names of parameterized tests contain a slash, as in
        // "EndsTheProcessWithTheReportedCode/Zero", so parent folders may have to be created too.
        std::filesystem::create_directories(folder_);
        consoleFile_ = (folder_ / "console.log").string();
        runtime_.initBridges(environment_);
    }
    ~PythonRunnerTest() override { std::filesystem::remove_all(folder_); }

    void writeConsole(std::string_view text) {
        std::ofstream(consoleFile_, std::ios::binary) << text;
    }

    // result_ stays without a value while the future is open, which lets a test tell "not
    // completed" from "completed with the empty text".
    engine::Future<std::string> run(std::vector<std::string> args = {}) {
        auto future = runtime_.runPython("/apps/demo", args, environment_, consoleFile_);
        future.then([this](const std::string& text) { result_ = text; });
        return future;
    }

    // Plays the bootstrap script's part: reports on the exit port.
    void report(std::string_view text) {
        ASSERT_TRUE(bridge_.sendToUi(runtime_.exitPort()->port(), bytes(text)));
        // The report is handled as a task posted to the loop, so sending alone changes nothing
        // until that task has run.
        ASSERT_TRUE(loop_.waitForPostedTask(10s));
    }

    std::filesystem::path folder_;
    std::string consoleFile_;
    EnvironmentMap environment_;
    std::optional<std::string> result_;
};

TEST_F(PythonRunnerTest, StartsTheProgramWithTheFilledScriptAfterListeningOnTheExitPort) {
    // Added after initBridges(), so the comparison below shows that the program gets the
    // environment as it stands when runPython() is called.
    environment_.putIfAbsent("EXTRA", [] { return "1"; });
    run({"--debug", "{host_executable}"});
    ASSERT_EQ(embedding_.starts.size(), 1u);
    const auto& start = embedding_.starts[0];
    EXPECT_EQ(start.programPath, "/apps/demo/main.pyc");
    EXPECT_EQ(start.environment, environment_.entries());
    const std::string& script = start.script;
    EXPECT_NE(script.find("out_file = open(\"" + consoleFile_ + "\", \"w+\""), std::string::npos);
    // An argument that spells a placeholder stays the argument.
    EXPECT_NE(script.find("sys.argv = [\"--debug\",\"{host_executable}\"]"), std::string::npos);
    // The host executable is the running test binary, which Linux names through this link.
    EXPECT_NE(script.find("if _ep_host_exe := \"" +
                          std::filesystem::read_symlink("/proc/self/exe").string() + "\":"),
              std::string::npos);
    EXPECT_NE(script.find("_ep_run_module_as_main(\"main\")"), std::string::npos);
    EXPECT_EQ(script.find("{outLogFilename}"), std::string::npos);
}

TEST_F(PythonRunnerTest, EmptyArgumentsBecomeOneEmptyText) {
    run();
    // Python programs expect sys.argv[0] to exist, so an empty list is passed as one empty string.
    EXPECT_NE(embedding_.starts.at(0).script.find("sys.argv = [\"\"]\n"), std::string::npos);
}

// The quote and the backslash are escaped, so they cannot end the Python string early. The two
// bytes of the accented letter go in unescaped.
TEST_F(PythonRunnerTest, PathsAreJsonTextsPythonReadsBack) {
    consoleFile_ = (folder_ / "quote\" back\\slash caf\xC3\xA9.log").string();
    run();
    EXPECT_NE(embedding_.starts.at(0).script.find("quote\\\" back\\\\slash caf\xC3\xA9.log"),
              std::string::npos);
}

// The name becomes the end of the test's name, where only letters, digits and underscores are
// allowed.
struct ReportCase {
    const char* name;
    std::string report;
    int status;
};

class ExitReport : public PythonRunnerTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ExitReport, EndsTheProcessWithTheReportedCode) {
    // With text in the console file, completing the future by mistake would show up in result_.
    writeConsole("never shown\n");
    run();
    report(GetParam().report);
    EXPECT_EQ(exits_, std::vector<int>{GetParam().status});
    EXPECT_FALSE(result_.has_value());
}

// Surrounding white space is dropped, then one optional sign and decimal digits are read. Text
// that does not fit this form, or a number too large for 64 bits, counts as 0. The comparison with
// 100 uses the full value: 4294967396 is 4294967296 + 100, so it ends the process, and narrowing
// to int then leaves 100. In the last case the single bytes A0 and 85 count as white space. Its
// literal is split because \xA05 would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    PythonRunner, ExitReport,
    ::testing::Values(ReportCase{"Zero", "0", 0}, ReportCase{"Three", "3", 3},
                      ReportCase{"Padded", " \t3\r\n", 3}, ReportCase{"Plus", "+7", 7},
                      ReportCase{"Negative", "-2", -2}, ReportCase{"NoneText", "None", 0},
                      ReportCase{"Message", "bye", 0}, ReportCase{"Empty", "", 0},
                      ReportCase{"Hex", "0x10", 0}, ReportCase{"DoubleSign", "+-5", 0},
                      ReportCase{"Fraction", "3.0", 0},
                      ReportCase{"BeyondSixtyFourBits", "99999999999999999999", 0},
                      // Not 100, although their low 32 bits are: the
                      // process ends, with the status the platform keeps.
                      ReportCase{"HundredPlusTwoToThe32", "4294967396", 100},
                      ReportCase{"HundredMinusTwoToThe32", "-4294967196", 100},
                      ReportCase{"TwoToThe32", "4294967296", 0},
                      ReportCase{"NoBreakSpace",
                                 "\xA0"
                                 "5\x85",
                                 5}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The reports here all read as 100 once trimmed, the one value that completes the future and keeps
// the process alive.
class ErrorScreenReport : public PythonRunnerTest,
                          public ::testing::WithParamInterface<std::string> {};

TEST_P(ErrorScreenReport, CompletesWithTheConsoleText) {
    writeConsole("Traceback (most recent call last):\nValueError: caf\xC3\xA9\n");
    run();
    report(GetParam());
    EXPECT_TRUE(exits_.empty());
    EXPECT_EQ(result_, "Traceback (most recent call last):\nValueError: caf\xC3\xA9\n");
}

INSTANTIATE_TEST_SUITE_P(PythonRunner, ErrorScreenReport,
                         ::testing::Values("100", "100\n", "  100  "));

TEST_F(PythonRunnerTest, ErrorScreenWithoutAConsoleFileShowsTheEmptyText) {
    run();
    report("100");
    // This holds only if the future completed: an optional without a value is not equal to "".
    EXPECT_EQ(result_, "");
}

// Both packets are sent before the loop runs. The 100 is taken first, so the 3 behind it does not
// end the process.
TEST_F(PythonRunnerTest, OnlyTheFirstReportIsRead) {
    run();
    bridge_.sendToUi(runtime_.exitPort()->port(), bytes("100"));
    bridge_.sendToUi(runtime_.exitPort()->port(), bytes("3"));
    ASSERT_TRUE(loop_.waitForPostedTask(10s));
    EXPECT_EQ(result_, "");
    EXPECT_TRUE(exits_.empty());
}

// A port that closes without a report counts as a normal end, and the exit is requested during
// close() itself.
TEST_F(PythonRunnerTest, EndOfTheExitStreamEndsTheProcessWithZero) {
    run();
    runtime_.exitPort()->close();
    EXPECT_EQ(exits_, std::vector<int>{0});
    EXPECT_TRUE(printed_.empty());
}

// The console bytes are checked before they become the result. The byte FF cannot occur in UTF-8,
// so the future stays open and the reason goes to the debug print.
TEST_F(PythonRunnerTest, ConsoleThatIsNotUtf8LeavesTheResultOpenAndSaysWhy) {
    writeConsole("bad \xFF byte\n");
    auto future = run();
    report("100");
    EXPECT_FALSE(future.isCompleted());
    ASSERT_EQ(printed_.size(), 1u);
    EXPECT_TRUE(printed_[0].ends_with("is not UTF-8 text")) << printed_[0];
}

TEST_F(PythonRunnerTest, ProcessReuseStartsNothingAndNeverCompletes) {
    // Makes the bridge report a running interpreter, as after a restart of the UI engine in the
    // same process.
    bridge_.markPythonRunning();
    auto future =
        runtime_.runPythonApp({}, PythonAppSettings{"/apps/demo", environment_, consoleFile_});
    EXPECT_TRUE(embedding_.starts.empty());
    EXPECT_EQ(
        printed_,
        std::vector<std::string>{
            "Python already initialized (process reuse) \xE2\x80\x94 skipping EmbedPy.runProgram"});
    bridge_.sendToUi(runtime_.exitPort()->port(), bytes("3"));
    // The answer is ignored, because there may be no task to wait for: this runtime does not act
    // on reports on its exit port.
    loop_.waitForPostedTask(1s);
    EXPECT_TRUE(exits_.empty());
    EXPECT_FALSE(future.isCompleted());
}

TEST_F(PythonRunnerTest, RunPythonAppRunsTheProgramOfTheAppDirectory) {
    runtime_.runPythonApp({"--debug"}, PythonAppSettings{"/apps/demo", environment_, consoleFile_});
    ASSERT_EQ(embedding_.starts.size(), 1u);
    EXPECT_EQ(embedding_.starts[0].programPath, "/apps/demo/main.pyc");
    EXPECT_NE(embedding_.starts[0].script.find("sys.argv = [\"--debug\"]"), std::string::npos);
}

}  // namespace
}  // namespace corvane::native_runtime::testing
