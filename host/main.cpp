#include "headless_application.h"
#include "process_entry.h"

int main(int argc, char** argv) {
    return corvane::host::runProcessEntry(argc, argv, corvane::host::runHeadlessApplication);
}
