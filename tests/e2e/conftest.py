import os
import pathlib
import subprocess

import pytest

from app_driver import ARTIFACTS, DeveloperProgram, PackagedApp


@pytest.fixture(scope="session")
def display():
    """An X server of our own on a free display, for the whole session."""
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,),
        stdout=subprocess.DEVNULL,
        stderr=open(ARTIFACTS / "xvfb.log", "wb"),
        # Our sanitizer preload is for Python loading our modules, not for the X server.
        env={key: value for key, value in os.environ.items() if key != "LD_PRELOAD"},
    )
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    if not number:
        server.kill()
        pytest.fail("Xvfb did not start; see artifacts/xvfb.log")
    yield f":{number}"
    server.terminate()
    server.wait(30)


@pytest.fixture
def packaged_app(tmp_path, display):
    """packaged_app(variant=None) -> PackagedApp; every app started is stopped afterwards."""
    started = []

    def make(variant=None):
        app = PackagedApp(tmp_path / f"app{len(started)}", display, variant)
        original_start = app.start

        def start(name, *args, **extra_env):
            running = original_start(name, *args, **extra_env)
            started.append(running)
            return running

        app.start = start
        return app

    yield make
    for running in started:
        running.stop()


@pytest.fixture
def developer_program(tmp_path):
    programs = []

    def make(main_source: str) -> DeveloperProgram:
        program = DeveloperProgram(tmp_path, main_source)
        programs.append(program)
        return program

    yield make
    for program in programs:
        program.stop()
