/*
 * Checks PreferencesFile against real files in scratch folders: what load() gives for a missing,
 * sound, corrupt or oversized file, and what save() leaves behind when it works and when it fails.
 * Several tests compare the whole folder listing, so a stray temporary file fails them as surely
 * as wrong content does.
 */
#include "platform/plugins/preferences_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/corvane_test_support/scratch_folder.h"

namespace corvane::plugins {
namespace {

using test_support::readFile;
using test_support::ScratchFolder;
using test_support::writeFile;

// Sorted, because directory_iterator gives entries in no set order and the tests compare whole
// lists.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PreferencesFile, NoFileIsTheEmptySetAndASavedSetReadsBack) {
    ScratchFolder folder;
    const PreferencesFile file(folder / "app" / "preferences.json");
    EXPECT_EQ(file.load(), nlohmann::json::object());
    // Covers nesting, null, a fraction and non-ASCII text, each of which must survive the round
    // trip.
    const auto values = nlohmann::json::parse(R"({"b": [1, {"x": null}], "a": "é", "n": 1.5})");
    file.save(values);
    EXPECT_EQ(file.load(), values);
    // Nothing but the file itself is left beside it.
    EXPECT_EQ(namesIn(folder / "app"), std::vector<std::string>{"preferences.json"});
}

// Goes through two kinds of corruption: content that does not parse (a cut-off object, an empty
// file, the byte 0xff, which UTF-8 never contains) and content that parses but is an array or a
// text. Both must be kept unchanged under a new name.
TEST(PreferencesFile, ACorruptFileIsSetAsideWithTheReasonAndNotEmptied) {
    const struct {
        const char* content;
        const char* reason;
    } cases[] = {
        {"{\"a\": 1", "it is not valid JSON"},         {"", "it is not valid JSON"},
        {"{\"a\": \"\xff\"}", "it is not valid JSON"}, {"[1, 2]", "it is not a JSON object"},
        {"\"text\"", "it is not a JSON object"},
    };
    for (const auto& corrupt : cases) {
        SCOPED_TRACE(corrupt.content);
        ScratchFolder folder;
        const auto path = folder / "preferences.json";
        writeFile(path, corrupt.content);
        // Takes the name corrupt-1, so the file must go to corrupt-2 and the earlier copy stay as
        // it is.
        writeFile(folder / "preferences.json.corrupt-1", "an earlier one");
        const PreferencesFile file(path);
        try {
            file.load();
            FAIL() << "a corrupt file loaded";
        } catch (const CorruptPreferencesFile& error) {
            EXPECT_EQ(std::string(error.what()), "The preferences file " + path.string() +
                                                     " is corrupt (" + corrupt.reason +
                                                     "); it was kept as " + path.string() +
                                                     ".corrupt-2 and the preferences start empty.");
        }
        EXPECT_EQ(readFile(folder / "preferences.json.corrupt-2"), corrupt.content);
        EXPECT_EQ(readFile(folder / "preferences.json.corrupt-1"), "an earlier one");
        EXPECT_FALSE(std::filesystem::exists(path));
        // The next start begins with the empty set.
        EXPECT_EQ(file.load(), nlohmann::json::object());
    }
}

TEST(PreferencesFile, ATooLargeFileIsSetAsideUnread) {
    ScratchFolder folder;
    const auto path = folder / "preferences.json";
    writeFile(path, "{}");
    // Grows the two bytes to 17 MiB, past the 16 MiB limit; the added bytes are zeros. The error
    // must name the size and not bad JSON, which shows that the size was looked at first.
    std::filesystem::resize_file(path, 17 * 1024 * 1024);
    const PreferencesFile file(path);
    // EXPECT_THROW sees only the type, so the inner catch checks the text and throws the error on.
    EXPECT_THROW(
        {
            try {
                file.load();
            } catch (const CorruptPreferencesFile& error) {
                EXPECT_NE(std::string(error.what()).find("larger than 16 MiB"), std::string::npos);
                throw;
            }
        },
        CorruptPreferencesFile);
    EXPECT_TRUE(std::filesystem::exists(folder / "preferences.json.corrupt-1"));
}

TEST(PreferencesFile, LoadingRemovesWhatAKilledSaveLeftAndKeepsOtherFiles) {
    ScratchFolder folder;
    const auto path = folder / "preferences.json";
    writeFile(path, R"({"kept": true})");
    // Named after the file with .tmp- and a suffix, and cut off in the middle of true, as a killed
    // writer could leave it.
    writeFile(folder / "preferences.json.tmp-a1b2c3", R"({"kept": tr)");
    writeFile(folder / "notes.txt", "the program's own");
    EXPECT_EQ(PreferencesFile(path).load(), nlohmann::json::parse(R"({"kept": true})"));
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"notes.txt", "preferences.json"}));
}

TEST(PreferencesFile, ASaveThatCannotBeWrittenFailsAndLeavesTheFileAsItWas) {
    ScratchFolder folder;
    // The folder of the file is a file: nothing can be created in it.
    writeFile(folder / "blocked", "not a folder");
    const PreferencesFile blocked(folder / "blocked" / "preferences.json");
    EXPECT_THROW(blocked.save(nlohmann::json::object()), std::system_error);

    // A folder where the file should be: the rename fails, the temporary
    // file goes, the folder stays.
    std::filesystem::create_directories(folder / "taken" / "preferences.json" / "inside");
    const PreferencesFile taken(folder / "taken" / "preferences.json");
    try {
        taken.save(nlohmann::json::parse(R"({"a": 1})"));
        FAIL() << "saved over a folder";
    } catch (const std::system_error& error) {
        EXPECT_NE(std::string(error.what()).find("Cannot save the preferences to"),
                  std::string::npos);
    }
    // The listing shows that the temporary file was removed, and the folder "inside" that nothing
    // already there was touched.
    EXPECT_EQ(namesIn(folder / "taken"), std::vector<std::string>{"preferences.json"});
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken" / "preferences.json" / "inside"));
}

}  // namespace
}  // namespace corvane::plugins
