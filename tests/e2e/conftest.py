import os
import pathlib

import pytest

from corvane_testing.developer_program import DeveloperProgram
from corvane_testing.packaged_app import PackagedApp
from corvane_testing.x_server import x_server

# App libraries built with other boot screen options, one folder per variant.
VARIANTS = pathlib.Path(os.environ["CORVANE_E2E_VARIANTS"])
# Each app's output and screenshots, kept after the run.
ARTIFACTS = pathlib.Path(os.environ["CORVANE_E2E_ARTIFACTS"])


@pytest.fixture(scope="session")
def display():
    """An X server of our own on a free display, for the whole session."""
    with x_server(ARTIFACTS / "xvfb.log") as name:
        yield name


def packaged_apps(folder: pathlib.Path, display: str):
    """Yields packaged_app(variant=None) -> PackagedApp, each made below
    `folder`; every app started is stopped when the generator ends."""
    made, started = [], []

    def make(variant=None):
        library = None if variant is None else VARIANTS / variant / "libApp.so"
        app = PackagedApp(folder / f"app{len(made)}", display=display, app_library=library, logs=ARTIFACTS)
        made.append(app)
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
def packaged_app(tmp_path, display):
    """packaged_app(variant=None) -> PackagedApp; every app started is stopped afterwards."""
    yield from packaged_apps(tmp_path, display)


@pytest.fixture(scope="module")
def module_packaged_app(tmp_path_factory, display):
    """The same, for one app that the tests of a module share."""
    yield from packaged_apps(tmp_path_factory.mktemp("apps"), display)


@pytest.fixture
def developer_program(tmp_path):
    """developer_program(main_source, port=0) -> DeveloperProgram, stopped afterwards."""
    programs = []

    def make(main_source: str, port: int = 0) -> DeveloperProgram:
        program = DeveloperProgram(tmp_path, main_source, ARTIFACTS, name=f"developer_program{len(programs)}", port=port)
        programs.append(program)
        return program

    yield make
    for program in programs:
        program.stop()
