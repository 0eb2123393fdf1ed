#include "headless_application.h"
#include "platform/embed/interpreter_signals.h"
#include "platform/engine/startup_trace.h"
#include "process_entry.h"
#include "windowed_layer.h"

int main(int argc, char** argv) {
    corvane::engine::markStartupStep(corvane::engine::StartupStep::mainEntered);
    return corvane::host::runProcessEntry(argc, argv, [](int count, char** arguments) {
        // Before any thread of the app exists, so that every thread GTK,
        // GLib and WebKit start inherits the block.
        corvane::embed::reserveSignalsForInterpreter();
        // Without a display the app runs headless: its program runs and its
        // errors go to standard error.
        return corvane::host::displayAvailable()
                   ? corvane::host::runWindowedLayer(count, arguments)
                   : corvane::host::runHeadlessApplication(count, arguments);
    });
}
