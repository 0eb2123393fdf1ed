"""Signals reach the program as they would under python3: a handler runs at
once on the program's thread, even while it is blocked in a system call, and
the call goes on afterwards; a broken pipe raises instead of ending the app;
SIGINT and SIGTERM without a handler end the headless app as they end python3."""

import pathlib
import signal
import subprocess
import time

import pytest

WAIT_SECONDS = 60

# Calls that block until a signal's handler raises. Where the handler never
# reaches the program's thread, the program stays blocked and the test times out.
BLOCKING_CALLS = {
    "event wait": "threading.Event().wait()",
    "queue get": "queue.Queue().get()",
    "sleep": "time.sleep(3600)",
    "socket accept": "listening.accept()",
    "pipe read": "os.read(read_end, 1)",
    "select": "select.select([read_end], [], [])",
    "pause": "signal.pause()",
    "input": "input()",
}

ALARM_INTERRUPTS = """
import os, queue, select, signal, socket, sys, threading, time

class Alarm(Exception):
    pass

def on_alarm(number, frame):
    raise Alarm(threading.current_thread() is threading.main_thread())

listening = socket.create_server(("127.0.0.1", 0))
read_end, write_end = os.pipe()
# A thread the program started is no reason for the kernel to pick another thread.
threading.Thread(target=time.sleep, args=(3600,), daemon=True).start()
signal.signal(signal.SIGALRM, on_alarm)
try:
    # Armed inside the try: on a loaded machine the alarm may come before the
    # blocking call starts, and must not escape the program then.
    signal.setitimer(signal.ITIMER_REAL, 0.2)
    BLOCKING
except Alarm as alarm:
    print("interrupted on the main thread:", alarm.args[0])
"""


@pytest.mark.parametrize("call", BLOCKING_CALLS.values(), ids=BLOCKING_CALLS.keys())
def test_a_handler_interrupts_a_blocking_call_on_the_programs_thread(packaged_app, call):
    app = packaged_app(ALARM_INTERRUPTS.replace("BLOCKING", call))
    # Standard input stays open and silent, so that input() blocks.
    process = subprocess.Popen([str(app.executable)], env=app.environment(windowed=False), cwd=app.root,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert process.wait(WAIT_SECONDS) == 0
    finally:
        process.kill()
        process.communicate()
    assert app.console_file.read_text(encoding="utf-8") == "interrupted on the main thread: True\n"


def test_the_interrupted_call_resumes_after_a_handler_that_returns(packaged_app):
    # The handler puts a byte in the pipe the program reads from: the read,
    # retried after the handler, returns it. A handler that came only after the
    # read returned would leave it blocked.
    app = packaged_app(
        """
        import os, signal
        read_end, write_end = os.pipe()
        signal.signal(signal.SIGALRM, lambda number, frame: os.write(write_end, b"x"))
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        print(os.read(read_end, 1))
        """
    )
    result = app.run(timeout=WAIT_SECONDS)
    assert result.returncode == 0, result.stderr
    assert app.console_file.read_text(encoding="utf-8") == "b'x'\n"


def wait_until_ready(process: subprocess.Popen, ready: pathlib.Path) -> None:
    deadline = time.monotonic() + WAIT_SECONDS
    while not ready.exists():
        assert process.poll() is None, process.communicate()
        assert time.monotonic() < deadline, "the program never got ready"
        time.sleep(0.02)


WAITS_FOR_SIGNALS = """
import os, pathlib, signal, sys, threading

HANDLERS
print("waiting")
try:
    pathlib.Path(os.environ["READY"]).touch()
    threading.Event().wait()
finally:
    print("cleaned up")
"""


@pytest.mark.parametrize(
    "handlers, sent, status, console",
    [
        # The program's own handler decides (its sys.exit closes the console at once).
        ("signal.signal(signal.SIGTERM, lambda n, f: sys.exit(7))", signal.SIGTERM, 7, "waiting\n"),
        ("signal.signal(signal.SIGHUP, lambda n, f: sys.exit(8))", signal.SIGHUP, 8, "waiting\n"),
        ("signal.signal(signal.SIGUSR1, lambda n, f: sys.exit(9))", signal.SIGUSR1, 9, "waiting\n"),
        # Without one, as python3: SIGTERM ends the process at once...
        ("", signal.SIGTERM, -signal.SIGTERM, "waiting\n"),
        # ... and SIGINT raises KeyboardInterrupt, whose traceback ends the
        # console before the process ends by SIGINT.
        ("", signal.SIGINT, -signal.SIGINT, None),
    ],
    ids=["SIGTERM handler", "SIGHUP handler", "SIGUSR1 handler", "SIGTERM default", "SIGINT default"],
)
def test_signals_sent_from_outside(packaged_app, tmp_path, handlers, sent, status, console):
    app = packaged_app(WAITS_FOR_SIGNALS.replace("HANDLERS", handlers))
    ready = tmp_path / "ready"
    process = app.start_headless(READY=str(ready))
    try:
        wait_until_ready(process, ready)
        process.send_signal(sent)
        assert process.wait(WAIT_SECONDS) == status
    finally:
        process.kill()
        process.communicate()
    written = app.console_file.read_text(encoding="utf-8")
    if console is None:
        assert written.startswith("waiting\ncleaned up\nTraceback (most recent call last):\n")
        assert written.endswith("KeyboardInterrupt\n")
    else:
        assert written == console


BROKEN_PIPE = """
import socket
ours, theirs = socket.socketpair()
theirs.close()
try:
    ours.sendall(b"x" * 100000)
except BrokenPipeError as error:
    print("raised", type(error).__name__)
"""


def test_a_write_to_a_closed_socket_raises_broken_pipe_error(packaged_app):
    app = packaged_app(BROKEN_PIPE)
    result = app.run(timeout=WAIT_SECONDS)
    assert result.returncode == 0, result.stderr
    assert app.console_file.read_text(encoding="utf-8") == "raised BrokenPipeError\n"


def test_a_broken_pipe_raises_in_children_and_command_lines_too(packaged_app):
    # The child's exit status says what it saw: 3 for BrokenPipeError, -13 had
    # SIGPIPE ended it.
    app = packaged_app(
        f"""
        import multiprocessing, socket, subprocess, sys
        BROKEN_PIPE = {BROKEN_PIPE!r}

        def child():
            ours, theirs = socket.socketpair()
            theirs.close()
            try:
                ours.sendall(b"x" * 100000)
            except BrokenPipeError:
                sys.exit(3)

        if __name__ == "__main__":
            process = multiprocessing.get_context("spawn").Process(target=child)
            process.start()
            process.join()
            print("child ended with", process.exitcode)
            command_line = subprocess.run([sys.executable, "-c", BROKEN_PIPE], capture_output=True, text=True)
            print("command line printed", command_line.stdout.strip(), "and ended with", command_line.returncode)
        """
    )
    result = app.run(timeout=WAIT_SECONDS * 2)
    assert result.returncode == 0, result.stderr
    assert app.console_file.read_text(encoding="utf-8").splitlines() == [
        "child ended with 3",
        "command line printed raised BrokenPipeError and ended with 0",
    ]


# Blocks SIGUSR1, sends it to its own process and prints whether it is still
# pending: in python3's only thread it is, and its handler runs where the
# program unblocks it. A thread of the host that left it open would take it.
BLOCKED_STAYS_PENDING = """
import os, signal, time
ran = []
signal.signal(signal.SIGUSR1, lambda number, frame: ran.append(number))
signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGUSR1])
os.kill(os.getpid(), signal.SIGUSR1)
# Time for another thread that left the signal open to take it.
time.sleep(0.1)
pending = signal.SIGUSR1 in signal.sigpending()
signal.pthread_sigmask(signal.SIG_UNBLOCK, [signal.SIGUSR1])
print("pending", pending, "ran at the unblock", ran == [signal.SIGUSR1])
"""


def test_a_blocked_signal_stays_pending_for_the_program_in_the_app_children_and_command_lines(packaged_app):
    app = packaged_app(
        f"""
        import multiprocessing, subprocess, sys
        BLOCKED_STAYS_PENDING = {BLOCKED_STAYS_PENDING!r}

        def child(queue):
            import contextlib, io
            printed = io.StringIO()
            with contextlib.redirect_stdout(printed):
                exec(BLOCKED_STAYS_PENDING, {{}})
            queue.put(printed.getvalue().strip())

        if __name__ == "__main__":
            exec(BLOCKED_STAYS_PENDING, {{}})
            context = multiprocessing.get_context("spawn")
            queue = context.Queue()
            process = context.Process(target=child, args=(queue,))
            process.start()
            print("child:", queue.get(timeout=60))
            process.join()
            command_line = subprocess.run([sys.executable, "-c", BLOCKED_STAYS_PENDING], capture_output=True, text=True)
            print("command line:", command_line.stdout.strip(), command_line.returncode)
        """
    )
    result = app.run(timeout=WAIT_SECONDS * 2)
    assert result.returncode == 0, result.stderr
    assert app.console_file.read_text(encoding="utf-8").splitlines() == [
        "pending True ran at the unblock True",
        "child: pending True ran at the unblock True",
        "command line: pending True ran at the unblock True 0",
    ]
