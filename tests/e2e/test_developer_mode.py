"""Developer mode: the program runs by hand and corvane_app connects to the address it serves."""

from programs import COUNTER_PAGE


def test_the_app_connects_to_a_separately_started_program_and_writes_its_pid_file(
    packaged_app, developer_program, tmp_path
):
    program = developer_program(COUNTER_PAGE)
    app = packaged_app()
    pid_file = tmp_path / "app.pid"
    running = app.start("developer_mode", program.address, str(pid_file), "--debug")

    page = running.wait_for(lambda screen: screen.with_text("Hello from Python"), "the page served by the program")
    assert page.named("boot-overlay") is None
    assert pid_file.read_text(encoding="utf-8") == str(running.process.pid)
    assert not app.console_file.exists(), "the shell starts no Python program in developer mode"
    running.screenshot("page")

    running.click(page.with_text("Add one"))
    running.wait_for(lambda screen: screen.with_text("Count: 1"), "the program's answer to a click")
    output = running.output()
    assert "Tavo app is running in Developer mode" in output
    assert f"Args contain a path to PID file: {pid_file}}}" in output


def test_the_app_keeps_trying_until_the_program_serves(packaged_app, developer_program):
    # The address of a program that is not there yet: the client tries again
    # and again, and the boot screen stays.
    program = developer_program(COUNTER_PAGE)
    address = program.address
    program.stop()
    app = packaged_app()
    running = app.start("developer_mode_waits", address, "--debug")
    running.wait_for(lambda screen: screen.visible and screen.has("boot-loading-view"), "the boot screen")
    running.wait_for_output(lambda output: output.count("trying again") >= 2, "a second failed attempt")
    waiting = running.screen()
    assert waiting.has("boot-loading-view") and not waiting.has("boot-error-view")
    assert running.running()

    developer_program(COUNTER_PAGE, port=int(address.rsplit(":", 1)[1]))
    running.wait_for(lambda screen: screen.with_text("Hello from Python"), "the page once the program serves")
