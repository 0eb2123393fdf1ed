"""Builds packaged apps and drives corvane_app in a real window, as a user would.

What is on screen is read through the host's test probe (docs/test_probe.md);
clicks are real pointer events sent to the X server with xdotool.
"""

from __future__ import annotations

import os
import pathlib
import shutil
import signal
import subprocess
import sys
import textwrap
import time
import warnings
from functools import cache
from typing import Callable, Iterator

SOURCE_DIR = pathlib.Path(os.environ["CORVANE_SOURCE_DIR"])
PACKAGED_HOST = pathlib.Path(os.environ["CORVANE_PACKAGED_HOST"])
VARIANTS = pathlib.Path(os.environ["CORVANE_E2E_VARIANTS"])
ARTIFACTS = pathlib.Path(os.environ["CORVANE_E2E_ARTIFACTS"])
PACKAGE_APP_SCRIPT = SOURCE_DIR / "cmake" / "package_python_app.py"
TAVO_PACKAGE = SOURCE_DIR / "platform" / "python" / "tavo"
PYTHON = "/usr/bin/python3"

WAIT_SECONDS = 60.0

# The probe's client is shared with the headless demo run.
sys.path.append(str(SOURCE_DIR / "scripts"))
from probe_client import ask_probe  # noqa: E402


@cache
def web_sandbox_environment() -> dict:
    """WebKit's process sandbox stays on. Where the kernel refuses the
    namespaces it is built on (some containers), its web processes cannot
    start at all; only then do the tests switch it off, with WebKit's one
    switch for that, and say so."""
    try:
        trial = subprocess.run(
            ["bwrap", "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/", "/bin/true"],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            timeout=30,
        )
        refused = trial.returncode != 0
        reason = trial.stderr.decode(errors="replace").strip()
    except FileNotFoundError:
        refused, reason = True, "bwrap is not installed"
    if not refused:
        return {}
    warnings.warn(f"WebKit's sandbox cannot run here ({reason}): the tests run web content without it")
    return {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"}


class Screen:
    """One reading of the main window: its state and its visible widgets, depth first.

    Every node carries its place in window coordinates, the opacity it is drawn
    with (its own times its ancestors') and whether a click there can reach it
    (it and all its ancestors can be targeted)."""

    def __init__(self, window: dict | None) -> None:
        self.window = window or {}
        self.nodes: list[dict] = list(self._flatten(self.window.get("root"), 1.0, True))

    @staticmethod
    def _flatten(node: dict | None, opacity: float, targetable: bool) -> Iterator[dict]:
        if node is None:
            return
        opacity *= node.get("opacity", 1.0)
        targetable = targetable and node.get("can_target", True)
        yield {**node, "drawn_opacity": opacity, "targetable": targetable}
        for child in node.get("children", []):
            yield from Screen._flatten(child, opacity, targetable)

    @property
    def visible(self) -> bool:
        """On screen and laid out: a window GTK has mapped but not sized yet shows nothing."""
        return bool(self.window.get("mapped")) and self.window.get("width", 0) > 0

    def shown(self) -> list[dict]:
        """The nodes that take room on screen; a widget before its first layout has none."""
        return [node for node in self.nodes if node.get("width", 0) > 0 and node.get("height", 0) > 0]

    def texts(self) -> list[str]:
        return [node["text"] for node in self.shown() if "text" in node]

    def has(self, name: str) -> bool:
        """A widget of that name is in the tree, even one of no size (an empty view)."""
        return any(node.get("name") == name for node in self.nodes)

    def named(self, name: str) -> dict | None:
        return next((node for node in self.shown() if node.get("name") == name), None)

    def with_text(self, text: str) -> dict | None:
        return next((node for node in self.shown() if node.get("text") == text), None)

    def containing(self, fragment: str) -> dict | None:
        return next((node for node in self.shown() if fragment in node.get("text", "")), None)


class RunningApp:
    def __init__(self, command: list[str], env: dict, cwd: pathlib.Path, name: str) -> None:
        self.name = name
        self.probe_path = pathlib.Path(env["TAVO_TEST_PROBE"])
        self.log_path = ARTIFACTS / f"{name}.log"
        self.log_path.parent.mkdir(parents=True, exist_ok=True)
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen(command, env=env, cwd=cwd, stdout=self._log, stderr=subprocess.STDOUT)
        self.display = env["DISPLAY"]

    # The probe.

    def probe(self, command: str, timeout: float = WAIT_SECONDS, **arguments) -> dict:
        deadline = time.monotonic() + timeout
        while True:
            try:
                return self._ask(command, arguments)
            except (FileNotFoundError, ConnectionRefusedError, ConnectionResetError):
                if self.process.poll() is not None:
                    raise AssertionError(f"{self.name} ended with {self.process.returncode}:\n{self.output()}")
                if time.monotonic() > deadline:
                    raise AssertionError(f"the probe of {self.name} never answered:\n{self.output()}") from None
                time.sleep(0.05)

    def _ask(self, command: str, arguments: dict) -> dict:
        answer = ask_probe(self.probe_path, command, WAIT_SECONDS, **arguments)
        if "error" in answer and command != "clipboard":
            raise AssertionError(f"probe {command}: {answer['error']}")
        return answer

    def screen(self) -> Screen:
        return Screen(self.probe("tree")["window"])

    def wait_for(self, condition: Callable[[Screen], object], what: str, timeout: float = WAIT_SECONDS) -> Screen:
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if condition(screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"{what}: not on screen within {timeout} s; texts: {screen.texts()}\n{self.output()}")
            time.sleep(0.05)

    def screenshot(self, label: str) -> pathlib.Path:
        path = ARTIFACTS / f"{self.name}-{label}.png"
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            try:
                self.probe("screenshot", path=str(path))
                return path
            except AssertionError:
                # The window has not drawn its first frame yet.
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)

    def clipboard(self) -> str | None:
        return self.probe("clipboard").get("text")

    # The user.

    def click(self, node: dict) -> None:
        """A real click in the middle of `node`, delivered by the X server."""
        assert node["width"] > 0 and node["height"] > 0, f"nothing to click: {node}"
        window = self.screen().window["x11_window"]
        x = int(node["x"] + node["width"] / 2)
        y = int(node["y"] + node["height"] / 2)
        subprocess.run(
            ["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"],
            env={"DISPLAY": self.display, "PATH": os.environ.get("PATH", "/usr/bin:/bin")},
            check=True,
            timeout=30,
        )

    def quit(self) -> None:
        self.probe("quit")

    def close_window(self) -> None:
        self.probe("close")

    # The process.

    def wait_exit(self, timeout: float = WAIT_SECONDS) -> int:
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.name} still runs after {timeout} s:\n{self.output()}") from None

    def running(self) -> bool:
        return self.process.poll() is None

    def output(self) -> str:
        self._log.flush()
        return self.log_path.read_text(encoding="utf-8", errors="replace")[-6000:]

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(WAIT_SECONDS)
        self._log.close()


class PackagedApp:
    """A packaged app in a folder of its own: the packaged host, an App library
    (this build's or a variant), and app/ compiled from Python sources."""

    def __init__(self, root: pathlib.Path, display: str, variant: str | None = None) -> None:
        self.root = root
        self.display = display
        self.folder = root / "package"
        self.home = root / "home"
        self.home.mkdir(parents=True)
        (root / "tmp").mkdir()
        shutil.copytree(PACKAGED_HOST, self.folder, symlinks=False)
        if variant is not None:
            shutil.copy2(VARIANTS / variant / "libApp.so", self.folder / "libApp.so")

    @property
    def console_file(self) -> pathlib.Path:
        return self.home / "cache" / "corvane" / "console.log"

    def install_program(self, main_source: str, **modules: str) -> None:
        program = self.root / "program"
        program.mkdir(exist_ok=True)
        (program / "main.py").write_text(textwrap.dedent(main_source), encoding="utf-8")
        for name, source in modules.items():
            (program / f"{name}.py").write_text(textwrap.dedent(source), encoding="utf-8")
        subprocess.run(
            [PYTHON, "-I", str(PACKAGE_APP_SCRIPT), str(self.folder / "app"), str(program), str(TAVO_PACKAGE)],
            check=True,
            timeout=120,
        )

    def environment(self, **extra: str) -> dict:
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.home / "data"),
            "XDG_CACHE_HOME": str(self.home / "cache"),
            "TMPDIR": str(self.root / "tmp"),
            "DISPLAY": self.display,
            "TAVO_TEST_PROBE": str(self.root / "probe.sock"),
            # Software drawing: the same pixels on every machine, no GPU needed.
            "GSK_RENDERER": "cairo",
            # The embedded interpreter's allocations are CPython's; the process
            # ends through _exit anyway.
            "ASAN_OPTIONS": "detect_leaks=0",
            "UBSAN_OPTIONS": f"print_stacktrace=1:suppressions={SOURCE_DIR / 'tests' / 'e2e' / 'ubsan_suppressions.txt'}",
            **web_sandbox_environment(),
        }
        env.update(extra)
        return env

    def start(self, name: str, *args: str, **extra_env: str) -> RunningApp:
        return RunningApp(
            [str(self.folder / "corvane_app"), *args], self.environment(**extra_env), self.root, name
        )


class DeveloperProgram:
    """The app's Python program started by hand, serving developer mode."""

    def __init__(self, root: pathlib.Path, main_source: str) -> None:
        self.folder = root / "developer_program"
        self.folder.mkdir(parents=True)
        (self.folder / "main.py").write_text(textwrap.dedent(main_source), encoding="utf-8")
        address_file = self.folder / "address.txt"
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "PYTHONPATH": str(TAVO_PACKAGE.parent),
            "PYTHONDONTWRITEBYTECODE": "1",
            "TAVO_DEV_ADDRESS_FILE": str(address_file),
        }
        self.log_path = ARTIFACTS / "developer_program.log"
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen(
            [PYTHON, str(self.folder / "main.py")], env=env, cwd=self.folder, stdout=self._log, stderr=subprocess.STDOUT
        )
        deadline = time.monotonic() + WAIT_SECONDS
        while not address_file.exists():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"the program did not serve: {self.log_path.read_text()}")
            time.sleep(0.05)
        self.address = address_file.read_text(encoding="utf-8")

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(WAIT_SECONDS)
        self._log.close()
