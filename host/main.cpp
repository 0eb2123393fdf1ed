#include "headless_application.h"
#include "process_entry.h"
#include "windowed_layer.h"

int main(int argc, char** argv) {
    return corvane::host::runProcessEntry(argc, argv, [](int count, char** arguments) {
        // Without a display the app runs headless: its program runs and its
        // errors go to standard error.
        return corvane::host::displayAvailable()
                   ? corvane::host::runWindowedLayer(count, arguments)
                   : corvane::host::runHeadlessApplication(count, arguments);
    });
}
