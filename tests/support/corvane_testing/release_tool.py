"""The maker's release tool, tavo_release (its path in TAVO_RELEASE_TOOL, set by
ctest), run as its users run it."""

from __future__ import annotations

import base64
import os
import pathlib
import subprocess
from dataclasses import dataclass


@dataclass
class ToolRun:
    returncode: int
    stdout: str
    stderr: str


def release_tool() -> str:
    tool = os.environ.get("TAVO_RELEASE_TOOL")
    if not tool or not os.access(tool, os.X_OK):
        raise RuntimeError("TAVO_RELEASE_TOOL must name the built tavo_release executable (ctest sets it)")
    return tool


def tool_environment() -> dict:
    environment = dict(os.environ)
    # The tests' interpreter needs the sanitizer runtime preloaded, with leak
    # checks off; the tool is instrumented itself and reports its own leaks.
    environment.pop("LD_PRELOAD", None)
    if "ASAN_OPTIONS" in environment:
        environment["ASAN_OPTIONS"] = "detect_leaks=1"
    return environment


def run_release_tool(*arguments: str | os.PathLike, umask: int | None = None) -> ToolRun:
    """Runs the tool with `arguments` (paths passed as they are, bytes included)."""
    completed = subprocess.run(
        [release_tool(), *[os.fsencode(argument) for argument in arguments]],
        capture_output=True,
        env=tool_environment(),
        stdin=subprocess.DEVNULL,
        timeout=120,
        preexec_fn=(lambda: os.umask(umask)) if umask is not None else None,
    )
    return ToolRun(
        completed.returncode,
        completed.stdout.decode("utf-8"),
        completed.stderr.decode("utf-8", errors="replace"),
    )


def release_tool_output(*arguments: str | os.PathLike) -> str:
    """The tool's standard output; a failed run fails the test with the tool's message."""
    result = run_release_tool(*arguments)
    if result.returncode != 0:
        raise AssertionError(f"tavo_release {os.fsdecode(arguments[0])} failed: {result.stderr.strip()}")
    return result.stdout


def run_release_tool_cleanly(*arguments: str | os.PathLike) -> ToolRun:
    """A run that must succeed without a word on standard error."""
    result = run_release_tool(*arguments)
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    return result


@dataclass(frozen=True)
class SigningKey:
    private_key: pathlib.Path
    public_key_b64: str


def make_signing_key(private_key: pathlib.Path) -> SigningKey:
    """A new key pair made by the tool's `keygen`, the private key written to `private_key`."""
    return SigningKey(private_key, release_tool_output("keygen", private_key).strip())


def strict_b64decode(text: str) -> bytes:
    """Keys and signatures as the tool writes them: standard Base64, nothing looser."""
    return base64.b64decode(text, validate=True)
