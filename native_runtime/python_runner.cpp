#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "bootstrap_script.h"
#include "common/utf8.h"
#include "native_runtime.h"
#include "platform/embed/package_layout.h"
#include "platform/engine/debug_print.h"

namespace corvane::native_runtime {
namespace {

// The exit code that asks for the error screen: the app's module raised.
constexpr int kErrorScreenCode = 100;

std::string jsonText(const nlohmann::json& value) {
    // Raw UTF-8, not \u escapes: Python reads a JSON escape of a character
    // outside the basic plane as two lone surrogates. Bytes that are not
    // UTF-8 (possible in Linux arguments and paths) become U+FFFD.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool isTrimmedSpace(unsigned char character) {
    // Whitespace as the exit report's reader trims it, byte by byte: ASCII
    // spaces and controls, NEL and no-break space.
    return std::isspace(character) != 0 || character == 0x85 || character == 0xA0;
}

// Decimal with an optional sign; anything else, or a value beyond 64 bits,
// counts as 0. The value stays whole: only the exit call narrows it.
long long readExitCode(const std::string& report) {
    std::size_t begin = 0;
    std::size_t end = report.size();
    while (begin < end && isTrimmedSpace(static_cast<unsigned char>(report[begin]))) ++begin;
    while (end > begin && isTrimmedSpace(static_cast<unsigned char>(report[end - 1]))) --end;
    std::string_view text(report.data() + begin, end - begin);
    // One optional sign, then digits; from_chars takes a minus but no plus.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    const std::string_view digits =
        text.starts_with('-') && report[begin] != '+' ? text.substr(1) : text;
    if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits.front()))) return 0;
    long long value = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || rest != text.data() + text.size()) return 0;
    return value;
}

// The process status is 32 bits wide; the platform keeps the low ones.
int processStatus(long long code) {
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned long long>(code)));
}

std::string readConsoleFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return {};
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size < 0 || !file.seekg(0) || !file.read(text.data(), size)) {
        throw std::runtime_error("Cannot read the console file " + path);
    }
    if (!common::isValidUtf8(text))
        throw std::runtime_error("The console file " + path + " is not UTF-8 text");
    return text;
}

// An empty path leaves Python's own executable in place; multiprocessing
// children then start Debian's interpreter instead of the host.
std::string hostExecutablePath() {
    try {
        return embed::PackageLayout::ofRunningExecutable().executable.string();
    } catch (const std::exception& error) {
        engine::debugPrint(error.what());
        return {};
    }
}

// The state of one `runPython` call, kept alive by the exit listeners.
struct ExitWatch {
    engine::Completer<std::string> completer;
    std::string exitBuffer;
    std::shared_ptr<engine::StreamSubscription> subscription;
    std::string consoleFilePath;
    std::function<void(int)> exitProcess;

    void onExitSignal() {
        auto cancelled = subscription ? std::exchange(subscription, nullptr)->cancel()
                                      : engine::Future<void>::completed();
        // Nothing is delivered after the first signal: the subscription is
        // cancelled before anything waits.
        cancelled.then([self = this] { self->finish(); });
    }

    void finish() {
        // Compared whole: a code whose low 32 bits read 100 still ends the
        // process.
        const long long code = readExitCode(exitBuffer);
        if (code != kErrorScreenCode) {
            exitProcess(processStatus(code));
            return;
        }
        if (completer.isCompleted()) return;
        try {
            completer.complete(readConsoleFile(consoleFilePath));
        } catch (const std::exception& error) {
            // The runner's result stays open; the reason must still be seen.
            engine::debugPrint(std::string("Cannot show the program's console: ") + error.what());
        }
    }
};

}  // namespace

bool NativeRuntime::pythonAlreadyRunning() const { return services_.bridge.pythonInitialized(); }

engine::Future<std::string> NativeRuntime::runPythonApp(const std::vector<std::string>& args,
                                                        const PythonAppSettings& settings) {
    if (pythonAlreadyRunning()) {
        engine::debugPrint(
            "Python already initialized (process reuse) \xE2\x80\x94 skipping EmbedPy.runProgram");
        return engine::Completer<std::string>().future();
    }
    return runPython(settings.appDir, args, settings.environment, settings.consoleFilePath);
}

engine::Future<std::string> NativeRuntime::runPython(const std::string& appDir,
                                                     const std::vector<std::string>& args,
                                                     const EnvironmentMap& environment,
                                                     const std::string& consoleFilePath) {
    const nlohmann::json argv = args.empty() ? nlohmann::json::array({""}) : nlohmann::json(args);
    const std::string script = fillBootstrapScript(
        bootstrapScriptTemplate(), BootstrapValues{
                                       .outLogFilename = jsonText(consoleFilePath),
                                       .moduleName = jsonText("main"),
                                       .argv = jsonText(argv),
                                       .hostExecutable = jsonText(hostExecutablePath()),
                                   });

    auto watch = std::make_shared<ExitWatch>();
    watch->consoleFilePath = consoleFilePath;
    watch->exitProcess = services_.exitProcess;
    // Made before the interpreter starts, so no exit report can be missed.
    watch->subscription = exitPort_->messages().listen(
        [watch](const Packet& packet) {
            // One character per byte, as the bytes' values: the report is
            // decimal digits, and nothing here decodes UTF-8.
            watch->exitBuffer.append(packet.begin(), packet.end());
            watch->onExitSignal();
        },
        [watch](std::exception_ptr error) {
            engine::debugPrint("Exit bridge error: " + engine::describeError(error));
            watch->onExitSignal();
        },
        [watch] { watch->onExitSignal(); });

    try {
        services_.embedding.startProgram((std::filesystem::path(appDir) / "main.pyc").string(),
                                         environment.entries(), script);
    } catch (const std::exception& error) {
        // Not awaited: the program then never reports and the result stays
        // open, but the reason is still printed.
        engine::debugPrint(std::string("Python program did not start: ") + error.what());
    }
    return watch->completer.future();
}

}  // namespace corvane::native_runtime
