"""How the application ends."""

import signal

from programs import COUNTER_PAGE, EXITS_WITH_4


def start_page(packaged_app, name, **extra_env):
    app = packaged_app()
    app.install_program(COUNTER_PAGE)
    running = app.start(name, **extra_env)
    running.wait_for(lambda screen: screen.with_text("Hello from Python"), "the page")
    return running


def test_closing_the_window_keeps_the_app_and_quitting_ends_it_with_0(packaged_app, tmp_path):
    ping = tmp_path / "ping"
    running = start_page(packaged_app, "close_then_quit", E2E_PING=str(ping))
    running.close_window()
    running.wait_for(lambda screen: not screen.visible, "the window closed")
    # The program answers after the window has gone: the process outlived the close.
    ping.touch()
    running.wait_for_file(tmp_path / "ping.answered", "the program's answer after the close")
    assert running.running(), "closing the last window does not end the application"
    running.quit()
    assert running.wait_exit() == 0


def test_quitting_while_the_program_runs_ends_with_0(packaged_app):
    running = start_page(packaged_app, "quit")
    running.quit()
    assert running.wait_exit() == 0


def test_the_session_ending_the_app_is_a_quit(packaged_app):
    running = start_page(packaged_app, "terminated")
    running.process.send_signal(signal.SIGTERM)
    assert running.wait_exit() == 0


def test_a_program_that_exits_with_4_ends_the_process_with_4(packaged_app):
    app = packaged_app()
    app.install_program(EXITS_WITH_4)
    running = app.start("exit_4")
    assert running.wait_exit() == 4


def test_a_page_handler_calling_sys_exit_ends_the_process_with_its_code(packaged_app):
    running = start_page(packaged_app, "handler_exit")
    screen = running.screen()
    running.click(screen.with_text("Leave"))
    assert running.wait_exit() == 4
