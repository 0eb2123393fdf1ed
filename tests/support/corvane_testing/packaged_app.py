"""A packaged app in a folder of its own, made from Python sources the way the build
packages the demo, and run headlessly or in a window."""

from __future__ import annotations

import json
import os
import pathlib
import shutil
import subprocess
import textwrap

from .running_app import RunningApp
from .web_sandbox import web_sandbox_environment

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[3]
# The build's own packaging step: the same .pyc files, the same app/ layout.
PACKAGE_APP_SCRIPT = SOURCE_DIR / "cmake" / "package_python_app.py"
TAVO_PACKAGE = SOURCE_DIR / "platform" / "python" / "tavo"
PYTHON = "/usr/bin/python3"


def packaged_host() -> pathlib.Path:
    """The build's packaged host folder (target `packaged_host`), named by ctest."""
    return pathlib.Path(os.environ["CORVANE_PACKAGED_HOST"])


class PackagedApp:
    """The packaged host copied to `root/package`, with an app/ folder that holds
    no program until `install_program`. The app's home, temporary folder and
    everything it writes stay under `root`."""

    def __init__(self, root: pathlib.Path, *, display: str | None = None, app_library: pathlib.Path | None = None,
                 logs: pathlib.Path | None = None) -> None:
        self.root = root
        # The X display a windowed start uses; None for an app run only headlessly.
        self.display = display
        # Where windowed runs keep their output and screenshots.
        self.logs = logs or root / "logs"
        self.folder = root / "package"
        self.app_directory = self.folder / "app"
        self.home = root / "home"
        self.home.mkdir(parents=True)
        (root / "tmp").mkdir()
        shutil.copytree(packaged_host(), self.folder, symlinks=False)
        if app_library is not None:
            shutil.copy2(app_library, self.folder / "libApp.so")
        (self.app_directory / "assets").mkdir(parents=True)

    @property
    def executable(self) -> pathlib.Path:
        return self.folder / "corvane_app"

    @property
    def console_file(self) -> pathlib.Path:
        return self.home / "cache" / "corvane" / "console.log"

    def configure_updates(self, **config: object) -> None:
        """The program's `update.json` (beside main): the Updater's arguments, and
        "ca_file" for a CA its TLS context trusts besides the usual ones."""
        (self.app_directory / "update.json").write_text(json.dumps(config), encoding="utf-8")

    def record_url_launches(self) -> pathlib.Path:
        """Makes the desktop's handler of http(s) addresses a script that appends
        each address it is given to the returned file, the way a browser would
        be registered: a desktop entry and mimeapps.list in the app's home."""
        launched = self.home / "launched-urls.txt"
        recorder = self.home / "record-url"
        recorder.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{launched}"\n', encoding="utf-8")
        recorder.chmod(0o755)
        applications = self.home / "data" / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        (applications / "record-url.desktop").write_text(
            f"[Desktop Entry]\nType=Application\nName=Record URL\nExec={recorder} %u\nNoDisplay=true\n"
            "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n",
            encoding="utf-8",
        )
        config = self.home / ".config"
        config.mkdir(exist_ok=True)
        (config / "mimeapps.list").write_text(
            "[Default Applications]\nx-scheme-handler/http=record-url.desktop\n"
            "x-scheme-handler/https=record-url.desktop\n",
            encoding="utf-8",
        )
        return launched

    def install_program(self, main_source: str | None = None, *, modules: dict[str, str] | None = None,
                        with_tavo: bool = True) -> None:
        """Packages a program: `main_source` as main.py and `modules` by relative path
        ("helper.py", or "main/__init__.py" for a program that is a package), with
        the tavo package unless told otherwise."""
        program = self.root / "program"
        shutil.rmtree(program, ignore_errors=True)
        sources = dict(modules or {})
        if main_source is not None:
            sources["main.py"] = main_source
        for relative_path, source in sources.items():
            path = program / relative_path
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(textwrap.dedent(source), encoding="utf-8")
        packages = [str(TAVO_PACKAGE)] if with_tavo else []
        subprocess.run(
            [PYTHON, "-I", str(PACKAGE_APP_SCRIPT), str(self.app_directory), str(program), *packages],
            check=True,
            timeout=120,
        )

    def environment(self, *, windowed: bool, **extra: str) -> dict:
        """Only what the app needs: nothing of the test's own environment (its
        sanitizer preload, PYTHON* settings, display) leaks in."""
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.home / "data"),
            "XDG_CACHE_HOME": str(self.home / "cache"),
            "TMPDIR": str(self.root / "tmp"),
            # The embedded interpreter's allocations are CPython's, which
            # LeakSanitizer would report; the process ends through _exit anyway.
            "ASAN_OPTIONS": "detect_leaks=0",
            "UBSAN_OPTIONS": f"print_stacktrace=1:suppressions={SOURCE_DIR / 'tests' / 'e2e' / 'ubsan_suppressions.txt'}",
            **web_sandbox_environment(),
        }
        if windowed:
            assert self.display is not None, "a windowed start needs the display the app was made for"
            env.update(
                {
                    "DISPLAY": self.display,
                    "CORVANE_TEST_PROBE": str(self.root / "probe.sock"),
                    # Software drawing: the same pixels on every machine, no GPU needed.
                    "GSK_RENDERER": "cairo",
                }
            )
        env.update(extra)
        return env

    def run(self, *args: str, timeout: float = 120, **extra_env: str) -> subprocess.CompletedProcess:
        """Runs the app without a display, from start to end, in `root`: a command line
        taken as developer mode writes its PID file relative to the working directory."""
        return subprocess.run(
            [str(self.executable), *args],
            env=self.environment(windowed=False, **extra_env),
            cwd=self.root,
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            timeout=timeout,
        )

    def start_headless(self, *args: str, **extra_env: str) -> subprocess.Popen:
        """Starts the app without a display and returns at once; its output is
        captured as text."""
        return subprocess.Popen(
            [str(self.executable), *args],
            env=self.environment(windowed=False, **extra_env),
            cwd=self.root,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )

    def start(self, name: str, *args: str, **extra_env: str) -> RunningApp:
        """Starts the app in a window on the display; `name` labels its log and screenshots."""
        return RunningApp(
            [str(self.executable), *args], self.environment(windowed=True, **extra_env), self.root, name, self.logs
        )
