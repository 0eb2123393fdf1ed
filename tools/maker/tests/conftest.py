"""The makers' tool as makers run it: the launcher the build writes
(TAVO_MAKER), with the build's packaged host and release tool."""

from __future__ import annotations

import os
import subprocess
from dataclasses import dataclass
from pathlib import Path

import pytest

PYTHON = "/usr/bin/python3"


@dataclass
class Result:
    returncode: int
    stdout: str
    stderr: str


class Maker:
    def __init__(self) -> None:
        tool = os.environ.get("TAVO_MAKER")
        if not tool or not os.access(tool, os.X_OK):
            pytest.exit("TAVO_MAKER must name the built tavo_maker launcher (ctest sets it)", returncode=2)
        self.tool = tool

    def run(self, *arguments: str | Path, cwd: Path | None = None, env: dict | None = None) -> Result:
        # The tool and what it starts (ldd, dpkg-deb, strip) run without our
        # sanitizer preload, as on a maker's machine.
        environment = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
        environment.update(env or {})
        done = subprocess.run(
            [self.tool, *map(str, arguments)], capture_output=True, text=True, cwd=cwd, env=environment, timeout=600
        )
        return Result(done.returncode, done.stdout, done.stderr)

    def ok(self, *arguments: str | Path, **options) -> str:
        result = self.run(*arguments, **options)
        assert result.returncode == 0, result.stderr
        return result.stdout

    def fails(self, *arguments: str | Path, status: int = 1, **options) -> str:
        """The one error line, checked to be one line with the tool's name."""
        result = self.run(*arguments, **options)
        assert result.returncode == status, (result.returncode, result.stderr)
        lines = result.stderr.splitlines()
        assert len(lines) == 1 and lines[0].startswith("tavo_maker: "), result.stderr
        return lines[0]


@pytest.fixture(scope="session")
def maker() -> Maker:
    return Maker()


MAINTAINER = "Notes Maker <notes@example.org>"


def package_arguments(app: Path, out: Path, *extra: str, version: str = "1.0.0") -> list:
    return ["package", app, out, "--id", "org.example.notes", "--name", "Notes", "--version", version,
            "--maintainer", MAINTAINER, *extra]
