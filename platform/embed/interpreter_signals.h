// Which thread of the app takes the signals sent to the process.
//
// python3 runs its program on the process's main thread, and Linux prefers
// that thread for a signal sent to the process: a blocking call there
// (sleep, input, accept, a lock) is interrupted and the program's handler
// runs at once. Our interpreter runs on a thread of its own while GTK owns
// the main thread, so the app blocks every asynchronous signal on the main
// thread before any other thread exists (the threads GLib, GTK and WebKit
// start later inherit the block) and opens them on the interpreter's thread
// alone, and on the threads the program starts from it. Until that thread
// runs (and in developer mode, where it never does), a small stand-in thread
// takes them, so that their default actions (the end of the process on
// SIGTERM or SIGINT) still happen. docs/python_fidelity.md says more.
#pragma once

#include <array>
#include <csignal>

namespace corvane::embed {

// What every signal did at one moment, to put back what Python replaced once
// Python can no longer run its handlers.
class SignalActions {
  public:
    static SignalActions current();
    // Gives `signal` the action it had when this was taken.
    void restore(int signal) const;

  private:
    // By signal number; 0 is unused.
    std::array<struct sigaction, NSIG> actions_{};
};

// Every signal the kernel can send to the process as a whole: all but the
// ones a faulting instruction or a write raises in the thread that caused it
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGPIPE,
// SIGXFSZ), those that cannot be blocked, and the C library's own.
sigset_t interpreterSignals();

// The app's process entry, on the main thread before any other thread
// exists: ignores SIGPIPE as python3 does at start (a write to a closed
// socket or pipe fails with EPIPE instead of ending the process), blocks
// `interpreterSignals()` on this thread and starts the stand-in.
void reserveSignalsForInterpreter();

// The interpreter's thread, before the interpreter starts: takes the
// signals from now on and lets the stand-in end.
void takeSignalsOnThisThread();

// A thread of ours that is not the program's (the bridge's delivery thread):
// never takes the program's signals, also where the process entry left them
// open (an interpreter command line or a multiprocessing child, whose program
// runs on the main thread). A signal sent while the program blocks it must
// stay pending for the program, as it does in python3's only thread.
void leaveSignalsToTheInterpreter();

// The interpreter's thread once its script has ended and it holds no GIL:
// stays to take the signals, so that their actions still happen. Never
// returns.
[[noreturn]] void keepTakingSignals();

}  // namespace corvane::embed
