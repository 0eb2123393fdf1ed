#include "interpreter_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <system_error>
#include <thread>

namespace corvane::embed {
namespace {

// Raised by the thread that faults or writes, for that thread alone; a
// blocked one of these would stay pending on a thread that never sees it.
constexpr int kThreadOwnSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL, SIGTRAP,
                                     SIGSYS,  SIGABRT, SIGPIPE, SIGXFSZ};

// The write end of the stand-in's wake-up pipe, -1 once the interpreter's
// thread has taken over (or when no stand-in runs). Signals are the
// process's, so the thread that takes them is too: this is its one handle.
std::atomic<int> standInWakeUp{-1};

void setMask(int how, const sigset_t& signals) {
    const int error = pthread_sigmask(how, &signals, nullptr);
    if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_sigmask");
}

// Takes the signals until a byte (or the end) arrives on `wakeUp`.
void standIn(int wakeUp) {
    setMask(SIG_UNBLOCK, interpreterSignals());
    char byte = 0;
    // A signal's handler ran on this thread: wait on.
    while (read(wakeUp, &byte, 1) < 0 && errno == EINTR) {
    }
    setMask(SIG_BLOCK, interpreterSignals());
    close(wakeUp);
}

}  // namespace

SignalActions SignalActions::current() {
    SignalActions taken;
    for (int signal = 1; signal < NSIG; ++signal) {
        // Numbers the C library keeps for itself answer EINVAL: left empty.
        sigaction(signal, nullptr, &taken.actions_[static_cast<std::size_t>(signal)]);
    }
    return taken;
}

void SignalActions::restore(int signal) const {
    if (signal <= 0 || signal >= NSIG) return;
    sigaction(signal, &actions_[static_cast<std::size_t>(signal)], nullptr);
}

sigset_t interpreterSignals() {
    sigset_t signals;
    // The C library leaves its own signals out of a full set.
    sigfillset(&signals);
    for (const int own : kThreadOwnSignals) sigdelset(&signals, own);
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    return signals;
}

void reserveSignalsForInterpreter() {
    std::signal(SIGPIPE, SIG_IGN);
    setMask(SIG_BLOCK, interpreterSignals());
    int wakeUp[2];
    if (pipe2(wakeUp, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    standInWakeUp.store(wakeUp[1]);
    std::thread(standIn, wakeUp[0]).detach();
}

void takeSignalsOnThisThread() {
    setMask(SIG_UNBLOCK, interpreterSignals());
    const int wakeUp = standInWakeUp.exchange(-1);
    // Closing the pipe's write end is the stand-in's cue to go.
    if (wakeUp >= 0) close(wakeUp);
}

void leaveSignalsToTheInterpreter() { setMask(SIG_BLOCK, interpreterSignals()); }

void keepTakingSignals() {
    for (;;) pause();
}

}  // namespace corvane::embed
