"""corvane_app running in a real window, driven as a user would drive it.

What is on screen is read through the host's test probe (docs/test_probe.md);
clicks are real pointer events sent to the X server with xdotool.
"""

from __future__ import annotations

import os
import pathlib
import signal
import subprocess
import time
from typing import Callable

from .probe_client import ask_probe
from .screen import Screen

WAIT_SECONDS = 60.0


class RunningApp:
    """The app's output goes to `logs/<name>.log`, its screenshots beside it."""

    def __init__(self, command: list[str], env: dict, cwd: pathlib.Path, name: str, logs: pathlib.Path) -> None:
        self.name = name
        self.logs = logs
        self.probe_path = pathlib.Path(env["CORVANE_TEST_PROBE"])
        self.log_path = logs / f"{name}.log"
        self.log_path.parent.mkdir(parents=True, exist_ok=True)
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen(command, env=env, cwd=cwd, stdout=self._log, stderr=subprocess.STDOUT)
        self.display = env["DISPLAY"]
        # Instances this one started on a restart; stopped with it.
        self.followers: list[RelaunchedApp] = []

    # The probe.

    def probe(self, command: str, timeout: float = WAIT_SECONDS, **arguments) -> dict:
        deadline = time.monotonic() + timeout
        while True:
            try:
                return self._ask(command, arguments)
            except (FileNotFoundError, ConnectionRefusedError, ConnectionResetError):
                if not self.running():
                    raise AssertionError(f"{self.name} has ended:\n{self.output()}")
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

    def follow_relaunch(self, name: str) -> RelaunchedApp:
        """The instance this one started before it ended (Updater.restart): it
        inherits the probe's path, so it answers there once this one is gone."""
        assert self.wait_exit() == 0, f"{self.name} did not end with status 0 on its restart"
        relaunched = RelaunchedApp(self.probe_path, self.display, name, self.logs)
        self.followers.append(relaunched)
        return relaunched

    def wait_for(self, condition: Callable[[Screen], object], what: str, timeout: float = WAIT_SECONDS) -> Screen:
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if condition(screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"{what}: not on screen within {timeout} s; texts: {screen.texts()}\n{self.output()}")
            time.sleep(0.05)

    def wait_for_output(self, condition: Callable[[str], object], what: str, timeout: float = WAIT_SECONDS) -> None:
        """Waits until the app's whole output so far satisfies `condition`."""
        deadline = time.monotonic() + timeout
        while not condition(self.output(whole=True)):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"{what}: not in the output of {self.name}:\n{self.output()}")
            time.sleep(0.05)

    def wait_for_file(self, path: pathlib.Path, what: str, timeout: float = WAIT_SECONDS) -> None:
        """Waits, while the app runs, until its program has written `path`."""
        deadline = time.monotonic() + timeout
        while not path.exists():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"{what}: {path} never appeared:\n{self.output()}")
            time.sleep(0.05)

    def screenshot(self, label: str) -> pathlib.Path:
        path = self.logs / f"{self.name}-{label}.png"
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

    def type_text(self, text: str) -> None:
        """Real key presses for `text` (through the X server's test extension, as a
        keyboard's), into the window under the pointer and its focused widget."""
        self._xdotool("type", "--delay", "30", text)

    def press(self, *keys: str) -> None:
        """Real presses of named keys (`Return`, `Tab`, `ctrl+a`), one after the other."""
        self._xdotool("key", "--delay", "30", *keys)

    def _xdotool(self, *arguments: str) -> None:
        subprocess.run(
            ["xdotool", *arguments],
            env={"DISPLAY": self.display, "PATH": os.environ.get("PATH", "/usr/bin:/bin")},
            check=True,
            timeout=60,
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

    def output(self, whole: bool = False) -> str:
        """What the app printed: its end only, for failure messages, unless `whole`."""
        self._log.flush()
        text = self.log_path.read_text(encoding="utf-8", errors="replace")
        return text if whole else text[-6000:]

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(WAIT_SECONDS)
        self._log.close()
        for follower in self.followers:
            follower.stop()


class RelaunchedApp(RunningApp):
    """An instance started by another one's restart: not our child, in a session
    of its own, with its output discarded. Known by the process id its probe reports."""

    def __init__(self, probe_path: pathlib.Path, display: str, name: str, logs: pathlib.Path) -> None:
        self.name = name
        self.logs = logs
        self.probe_path = probe_path
        self.display = display
        self.followers = []
        self.pid = None
        self.pid = self.probe("tree")["pid"]

    def running(self) -> bool:
        if self.pid is None:
            return True  # not answered yet: the restart is still under way
        try:
            status = pathlib.Path(f"/proc/{self.pid}/stat").read_text(encoding="ascii")
        except FileNotFoundError:
            return False
        # An orphan ends as a zombie until whoever adopted it reaps it.
        return status.rsplit(")", 1)[1].split()[0] != "Z"

    def wait_exit(self, timeout: float = WAIT_SECONDS) -> int:
        raise AssertionError("the status of a relaunched instance is its starter's to collect")

    def output(self, whole: bool = False) -> str:
        return "(a relaunched instance's output is discarded)"

    def stop(self) -> None:
        if self.running():
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass  # ended meanwhile
        for follower in self.followers:
            follower.stop()
