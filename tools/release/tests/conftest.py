"""Shared helpers for the command-line tests of tavo_release."""

import base64
import hashlib
import os
import subprocess
from dataclasses import dataclass
from pathlib import Path

import pytest

TOOL = os.environ["TAVO_RELEASE_TOOL"]


def tool_environment() -> dict:
    environment = dict(os.environ)
    # The interpreter needs the sanitizer runtime preloaded with leak checks
    # off; the tool is instrumented itself and should report its own leaks.
    environment.pop("LD_PRELOAD", None)
    if "ASAN_OPTIONS" in environment:
        environment["ASAN_OPTIONS"] = "detect_leaks=1"
    return environment


@dataclass
class ToolRun:
    returncode: int
    stdout: str
    stderr: str


def run_tool(*arguments, umask: int | None = None) -> ToolRun:
    completed = subprocess.run(
        [TOOL, *[os.fsencode(argument) for argument in arguments]],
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


def run_ok(*arguments) -> ToolRun:
    result = run_tool(*arguments)
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    return result


@dataclass
class SigningKey:
    path: Path
    public_key_b64: str


@pytest.fixture(scope="session")
def signing_key(tmp_path_factory) -> SigningKey:
    path = tmp_path_factory.mktemp("key") / "signing.pem"
    result = run_ok("keygen", path)
    return SigningKey(path, result.stdout.strip())


def make_tree(root: Path, layout: dict) -> Path:
    """Creates files (bytes or str values) and folders (None values) below root."""
    root.mkdir(parents=True, exist_ok=True)
    for relative, content in layout.items():
        path = root / relative
        if content is None:
            path.mkdir(parents=True, exist_ok=True)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(content.encode() if isinstance(content, str) else content)
    return root


def snapshot(root: Path) -> dict:
    """Every path below root with its kind and content digest."""
    state = {}
    for folder, folder_names, file_names in os.walk(root):
        for name in folder_names + file_names:
            path = Path(folder) / name
            relative = os.fsdecode(path.relative_to(root))
            if path.is_symlink():
                state[relative] = ("link", os.readlink(path))
            elif path.is_dir():
                state[relative] = ("folder", None)
            elif path.is_file():
                state[relative] = ("file", hashlib.sha256(path.read_bytes()).hexdigest())
            else:
                state[relative] = ("special", None)
    return state


def strict_b64decode(text: str) -> bytes:
    return base64.b64decode(text, validate=True)
