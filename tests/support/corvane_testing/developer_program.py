"""The app's Python program started by hand, as a developer does for developer mode."""

from __future__ import annotations

import os
import pathlib
import subprocess
import textwrap
import time

from .packaged_app import PYTHON, TAVO_PACKAGE
from .running_app import WAIT_SECONDS


class DeveloperProgram:
    """Serves the client on a local socket until stopped; `port` 0 picks a free one.
    Its output goes to `logs/<name>.log`."""

    def __init__(self, root: pathlib.Path, main_source: str, logs: pathlib.Path, *, name: str = "developer_program",
                 port: int = 0) -> None:
        self.folder = root / name
        self.folder.mkdir(parents=True)
        (self.folder / "main.py").write_text(textwrap.dedent(main_source), encoding="utf-8")
        address_file = self.folder / "address.txt"
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "PYTHONPATH": str(TAVO_PACKAGE.parent),
            "PYTHONDONTWRITEBYTECODE": "1",
            "TAVO_DEV_ADDRESS_FILE": str(address_file),
            "TAVO_DEV_PORT": str(port),
        }
        logs.mkdir(parents=True, exist_ok=True)
        self.log_path = logs / f"{name}.log"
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
