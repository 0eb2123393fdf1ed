// Loads the preferences file named first, sets the key named second to the
// JSON value given third and saves the set: one change, as the plugin
// makes it. Prints "saved" once the save has returned.
#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>

#include "platform/plugins/preferences_file.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: preferences_file_writer FILE KEY JSON\n");
        return 2;
    }
    try {
        const corvane::plugins::PreferencesFile file(argv[1]);
        auto values = file.load();
        values[argv[2]] = nlohmann::json::parse(argv[3]);
        file.save(values);
        std::puts("saved");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
