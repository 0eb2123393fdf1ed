/*
 * Checks when runProcessEntry takes the child path and when it starts the application. Each test
 * picks which of the two functions a fake lookup exposes, and runWith hands the entry that lookup,
 * an argv and a recording callback. The application returns 0 and the child 42, so the status
 * alone tells the paths apart.
 */
#include "host/process_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace corvane::host {
namespace {

// Stand-ins for the embedding runtime's two functions.
int fakeIsChild(int argc, char** argv) {
    return argc > 1 && std::strcmp(argv[1], "child") == 0 ? 1 : 0;
}
int fakeChildMain(int, char**) { return 42; }

struct Exports {
    bool isChild = true;
    bool childMain = true;
};

SymbolLookup lookupIn(Exports exports) {
    return [exports](const char* name) -> void* {
        if (exports.isChild && std::strcmp(name, "embedpy_is_mp_invocation") == 0) {
            return reinterpret_cast<void*>(&fakeIsChild);
        }
        if (exports.childMain && std::strcmp(name, "embedpy_main") == 0) {
            return reinterpret_cast<void*>(&fakeChildMain);
        }
        return nullptr;
    };
}

int runWith(Exports exports, std::vector<std::string> arguments, bool& applicationRan) {
    std::vector<char*> argv;
    // The pointers reach into this function's own copy of the strings, which outlives the call.
    for (auto& argument : arguments) argv.push_back(argument.data());
    // As in main, argv[argc] is null; argc leaves this entry out.
    argv.push_back(nullptr);
    return runProcessEntry(static_cast<int>(arguments.size()), argv.data(), lookupIn(exports),
                           [&applicationRan](int, char**) {
                               applicationRan = true;
                               return 0;
                           });
}

struct DispatchCase {
    const char* name;
    Exports exports;
    const char* argument;
};

class ApplicationStarts : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(ApplicationStarts, WithoutBothFunctionsOrForOrdinaryArguments) {
    bool applicationRan = false;
    EXPECT_EQ(runWith(GetParam().exports, {"corvane_app", GetParam().argument}, applicationRan), 0);
    EXPECT_TRUE(applicationRan);
}

// The last three cases pass "child", which fakeIsChild accepts, so only an absent function can
// lead to the application there.
INSTANTIATE_TEST_SUITE_P(
    ProcessEntry, ApplicationStarts,
    ::testing::Values(DispatchCase{"OrdinaryArguments", {true, true}, "--debug"},
                      DispatchCase{"OnlyDetectionExported", {true, false}, "child"},
                      DispatchCase{"OnlyChildMainExported", {false, true}, "child"},
                      DispatchCase{"NeitherExported", {false, false}, "child"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ProcessEntryDeathTest, ChildEndsTheProcessWithTheChildStatusWithoutTheApplication) {
    // The child path calls std::exit, so the block needs a process of its own; 7 or 8 would mean
    // that runWith returned.
    EXPECT_EXIT(
        {
            bool applicationRan = false;
            runWith({true, true}, {"corvane_app", "child"}, applicationRan);
            // Reaching here would mean the process did not end in the child.
            std::_Exit(applicationRan ? 7 : 8);
        },
        ::testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace corvane::host
