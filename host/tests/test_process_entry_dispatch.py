"""The process entry runs an interpreter's command line (its first argument
is one of python3's options) headlessly, as python3 would, with the app's own
modules importable; any other command line is the application's."""

import os
import subprocess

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


PRINTS_PATH = "import sys; print(sys.argv, sys.path[:3], sys.flags.isolated)"


def python3(*args, **env):
    return subprocess.run(["/usr/bin/python3", *args], capture_output=True, text=True, timeout=60,
                          env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **env})


def test_command_lines_run_as_python3_runs_them(packaged_app):
    app = packaged_app("print('application path')\n", modules={"helper.py": "print('helper ran as', __name__)\n"})
    folder, modules = str(app.app_directory), str(app.folder / "python")
    # (arguments, what the host prints, its status): the app's folder and our
    # modules come right after the script's own entry, where PYTHONPATH would.
    cases = [
        (["-c", PRINTS_PATH], f"['-c'] ['', '{folder}', '{modules}'] 0\n", 0),
        (["-I", "-c", PRINTS_PATH], f"['-c'] ['{folder}', '{modules}', '/usr/lib/python311.zip'] 1\n", 0),
        (["-m", "helper", "x"], "helper ran as __main__\n", 0),
        (["-c", "import sys; sys.exit(5)"], "", 5),
        (["-c", "raise SystemExit('bye')"], "", 1),
    ]
    for arguments, printed, status in cases:
        result = app.run(*arguments)
        assert (result.stdout, result.returncode) == (printed, status), (arguments, result.stderr)
    assert not app.console_file.exists(), "no command line started the application"


@pytest.mark.parametrize(
    "arguments",
    [["--version"], ["-c"], ["-X"], ["-c", "import sys; print(sys.flags.optimize)", "-O"],
     ["-O", "-c", "import sys; print(sys.flags.optimize, __debug__)"]],
)
def test_what_python3_says_of_a_command_line_the_host_says_too(packaged_app, arguments):
    app = packaged_app()
    host, reference = app.run(*arguments), python3(*arguments)
    assert (host.stdout, host.returncode) == (reference.stdout, reference.returncode)
    # Python names its own executable in its messages.
    assert host.stderr.replace(str(app.executable), "python3") == reference.stderr.replace("/usr/bin/python3", "python3")


def test_the_environment_counts_unless_the_command_line_isolates(packaged_app, tmp_path):
    extra = tmp_path / "extra"
    extra.mkdir()
    (extra / "from_pythonpath.py").write_text("print('imported from PYTHONPATH')\n", encoding="utf-8")
    app = packaged_app()
    assert app.run("-c", "import from_pythonpath", PYTHONPATH=str(extra)).stdout == "imported from PYTHONPATH\n"
    isolated = app.run("-I", "-c", "import from_pythonpath", PYTHONPATH=str(extra))
    assert isolated.returncode == 1 and "ModuleNotFoundError" in isolated.stderr


def test_the_program_comes_from_standard_input_after_a_lone_dash(packaged_app):
    app = packaged_app()
    result = subprocess.run([str(app.executable), "-"], input="print(6 * 7)\n", capture_output=True, text=True,
                            env=app.environment(windowed=False), timeout=60)
    assert (result.stdout, result.returncode) == ("42\n", 0), result.stderr


@pytest.mark.parametrize(
    "args",
    [
        ["--debug", "-c", "from multiprocessing.resource_tracker import main;main(0)"],
        ["tcp://127.0.0.1:8550", "-c", "print('hi')"],
        ["notes.txt"],
        ["--verbose"],
        ["-Z"],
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
