"""Signals in the windowed app: they reach the program's thread as they do
headless, a broken pipe raises, and a signal the program has no handler for
(SIGTERM, SIGINT, SIGHUP) is the session's quit, also once the program has
ended on the error view."""

import signal

import pytest

from programs import RAISES_BEFORE_READY

# Writes READY, then blocks until a handler of its own raises; its status says
# which handler ran.
BLOCKS_UNTIL_A_HANDLER_RAISES = """
    import os, pathlib, signal, socket, sys, threading

    def leave(status):
        def handler(number, frame):
            sys.exit(status)
        return handler

    signal.signal(signal.SIGTERM, leave(7))
    signal.signal(signal.SIGALRM, leave(3))
    ours, theirs = socket.socketpair()
    theirs.close()
    try:
        ours.sendall(b"x" * 100000)
    except BrokenPipeError:
        print("the broken pipe raised")
    pathlib.Path(os.environ["READY"]).touch()
    # Armed last: an alarm that came before the print would leave it out.
    if os.environ.get("ARM_ALARM"):
        signal.setitimer(signal.ITIMER_REAL, 0.2)
    threading.Event().wait()
"""


def test_a_handler_runs_at_once_while_the_program_is_blocked(packaged_app, tmp_path):
    app = packaged_app()
    app.install_program(BLOCKS_UNTIL_A_HANDLER_RAISES)
    running = app.start("alarm_in_window", READY=str(tmp_path / "ready"), ARM_ALARM="1")
    assert running.wait_exit() == 3
    assert app.console_file.read_text(encoding="utf-8") == "the broken pipe raised\n"


def test_a_handler_of_the_program_replaces_the_quit_on_sigterm(packaged_app, tmp_path):
    app = packaged_app()
    app.install_program(BLOCKS_UNTIL_A_HANDLER_RAISES)
    ready = tmp_path / "ready"
    running = app.start("sigterm_handler_in_window", READY=str(ready))
    running.wait_for_file(ready, "the program's handlers")
    running.process.send_signal(signal.SIGTERM)
    assert running.wait_exit() == 7


@pytest.mark.parametrize("sent", [signal.SIGINT, signal.SIGHUP], ids=["SIGINT", "SIGHUP"])
def test_without_a_handler_of_the_program_a_signal_is_a_quit(packaged_app, tmp_path, sent):
    app = packaged_app()
    app.install_program("""
        import os, pathlib, threading
        pathlib.Path(os.environ["READY"]).touch()
        threading.Event().wait()
    """)
    ready = tmp_path / "ready"
    running = app.start("quit_on_signal", READY=str(ready))
    running.wait_for_file(ready, "the program's start")
    running.process.send_signal(sent)
    assert running.wait_exit() == 0


HANDLES_SIGTERM = """
    import signal, sys
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(7))
"""


def test_once_the_program_has_ended_on_the_error_view_sigterm_quits(packaged_app):
    # The program's own handler can no longer run once the program has ended:
    # the signal gets back the quit it had before Python started.
    app = packaged_app()
    app.install_program(HANDLES_SIGTERM + RAISES_BEFORE_READY)
    running = app.start("sigterm_after_the_error")
    running.wait_for(lambda screen: screen.named("boot-error-view"), "the error view")
    running.process.send_signal(signal.SIGTERM)
    assert running.wait_exit() == 0
