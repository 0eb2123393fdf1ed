/*
 * Ends the process with status 0 as soon as termination is announced.
 */
#include "app_delegate.h"

#include <unistd.h>

namespace corvane::host {

void AppDelegate::applicationWillTerminate() { _exit(0); }

}  // namespace corvane::host
