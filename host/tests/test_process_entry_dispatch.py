"""The process entry sends a multiprocessing child's command line down the
headless path and everything else to the application."""

import pytest


@pytest.mark.parametrize(
    "flags",
    [[], ["-I"], ["-I", "-S", "-B"], ["-OO", "-Wdefault", "-X", "utf8"], ["-s", "-E", "-P"]],
)
def test_resource_tracker_command_line_runs_python_headlessly(packaged_app, flags):
    app = packaged_app("print('application path')\n")
    # The tracker reads its pipe until end of file; an empty pipe ends it at
    # once with status 0, without starting the application.
    result = app.run(*flags, "-c", "from multiprocessing.resource_tracker import main;main(0)")
    assert result.returncode == 0, result.stderr
    assert not app.console_file.exists()


def test_child_status_is_the_interpreters(packaged_app):
    app = packaged_app("print('application path')\n")
    # The spawn child fails to open the pipe it is given: Python's status 1.
    result = app.run(
        "-I", "-c", "from multiprocessing.spawn import spawn_main; spawn_main(pipe_handle=999)",
        "--multiprocessing-fork",
    )
    assert result.returncode == 1
    assert "Traceback" in result.stderr
    assert not app.console_file.exists()


@pytest.mark.parametrize(
    "args",
    [
        ["-c"],
        ["-c", "print('hi')"],
        ["--debug", "-c", "from multiprocessing.resource_tracker import main;main(0)"],
        ["-c", "from multiprocessing.spawn import spawn_main; spawn_main(pipe_handle=5)"],
    ],
)
def test_other_command_lines_start_the_application(packaged_app, args):
    app = packaged_app("print('application path')\n")
    result = app.run(*args)
    # Non-empty arguments select developer mode, which the headless host
    # reports as a start-up error: the application path, not Python.
    assert "Error starting app" in result.stderr
    assert result.returncode == 1
    assert "hi" not in result.stdout
