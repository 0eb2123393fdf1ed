"""Builds packaged apps from small Python sources and runs them headlessly."""

import os
import pathlib
import py_compile
import shutil
import subprocess
import textwrap

PACKAGED_HOST = pathlib.Path(os.environ["CORVANE_PACKAGED_HOST"])

# The packaged executable runs the embedded interpreter, whose allocations
# LeakSanitizer would report; the process ends through _exit anyway.
SANITIZER_ENV = {"ASAN_OPTIONS": "detect_leaks=0"}


class PackagedApp:
    def __init__(self, root: pathlib.Path):
        self.root = root
        self.folder = root / "package"
        self.app_directory = self.folder / "app"
        self.home = root / "home"

    @property
    def executable(self) -> pathlib.Path:
        return self.folder / "corvane_app"

    @property
    def console_file(self) -> pathlib.Path:
        return self.home / "cache" / "corvane" / "console.log"

    def add_module(self, relative_path: str, source: str) -> None:
        """Compiles `source` to app/<relative_path>c, as the app maker ships it."""
        source_file = self.root / "sources" / relative_path
        source_file.parent.mkdir(parents=True, exist_ok=True)
        source_file.write_text(textwrap.dedent(source), encoding="utf-8")
        target = self.app_directory / (relative_path + "c")
        target.parent.mkdir(parents=True, exist_ok=True)
        py_compile.compile(str(source_file), cfile=str(target), doraise=True)

    def environment(self, **extra: str) -> dict:
        env = {
            key: value
            for key, value in os.environ.items()
            # Without a display the host runs headless, which these tests
            # check; the window has its own tests (tests/e2e).
            if not key.startswith(("TAVO_", "XDG_", "LD_PRELOAD", "PYTHON", "DISPLAY", "WAYLAND_DISPLAY"))
        }
        env.update(SANITIZER_ENV)
        env["HOME"] = str(self.home)
        env["XDG_DATA_HOME"] = str(self.home / "data")
        env["XDG_CACHE_HOME"] = str(self.home / "cache")
        env["TMPDIR"] = str(self.root / "tmp")
        env.update(extra)
        return env

    def run(self, *args: str, timeout: float = 120, **extra_env: str) -> subprocess.CompletedProcess:
        return subprocess.run(
            [str(self.executable), *args],
            env=self.environment(**extra_env),
            cwd=self.root,
            capture_output=True,
            text=True,
            timeout=timeout,
        )


def make_packaged_app(root: pathlib.Path, main_source: str | None = None) -> PackagedApp:
    app = PackagedApp(root)
    shutil.copytree(PACKAGED_HOST, app.folder, symlinks=False)
    (app.app_directory / "assets").mkdir(parents=True)
    (root / "tmp").mkdir()
    if main_source is not None:
        app.add_module("main.py", main_source)
    return app
