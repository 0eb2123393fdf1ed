#pragma once

namespace corvane::embed {

// Replaces sys.stdout and sys.stderr of the running interpreter by writers
// to the host's log, where each write is one record: one line on the
// process's standard output or standard error. The interpreter's default
// streams would hold a record without a line end in their buffer until
// some later write, or lose it when the process ends. Call with the GIL
// held; a failure leaves the default streams and is reported on them.
void installPlatformLogStreams();

}  // namespace corvane::embed
