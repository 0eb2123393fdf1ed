"""The Debian packages a packaged app needs at run time: those holding the
libraries its binaries link, and those the host's Python side imports."""

from __future__ import annotations

import os
import re
import subprocess
from pathlib import Path

from .errors import MakerError

# What the host needs whatever its binaries link today: the interpreter and
# its standard library, the updater's imports, the window layer (which may
# be loaded only when a window opens) and the web view.
REQUIRED_PACKAGES = (
    "libpython3.11",
    "libpython3.11-stdlib",
    "python3-cryptography",
    "python3-certifi",
    "libgtk-4-1",
    "libwebkitgtk-6.0-4",
)

_ELF_MAGIC = b"\x7fELF"
_RESOLVED = re.compile(r"^\s*(\S+) => (/\S+) \(0x[0-9a-f]+\)$")
_NEEDED = re.compile(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]")
_MISSING = re.compile(r"^\s*(\S+) => not found$")


def elf_files(folder: Path) -> list[Path]:
    found = []
    for path in sorted(folder.rglob("*")):
        if path.is_file() and not path.is_symlink():
            with path.open("rb") as file:
                if file.read(4) == _ELF_MAGIC:
                    found.append(path)
    return found


def runtime_packages(folder: Path) -> list[str]:
    """Sorted names of the packages holding the libraries `folder`'s
    binaries link directly (their own dependencies are those packages'
    business), with the required ones."""
    libraries = set()
    # The libraries the binaries load, not those a sanitizer preload adds.
    environment = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}
    for binary in elf_files(folder):
        needed = set(_NEEDED.findall(_run(["readelf", "--dynamic", str(binary)], environment)))
        for line in _run(["ldd", str(binary)], environment).splitlines():
            if missing := _MISSING.match(line):
                raise MakerError(f"{binary.relative_to(folder)} needs {missing.group(1)}, which this machine does not have")
            resolved = _RESOLVED.match(line)
            if resolved and resolved.group(1) in needed:
                path = Path(resolved.group(2))
                if folder not in path.parents:
                    libraries.add(path)
    return sorted(set(REQUIRED_PACKAGES) | _owning_packages(libraries))


def _run(command: list[str], environment: dict) -> str:
    result = subprocess.run(command, capture_output=True, text=True, env=environment)
    if result.returncode != 0 and command[0] != "ldd":  # ldd fails on files that link nothing
        raise MakerError(f"{command[0]} failed on {command[-1]}: {result.stderr.strip()}")
    return result.stdout


def _owning_packages(libraries: set[Path]) -> set[str]:
    candidates = {library: _registered_names(library) for library in libraries}
    everything = sorted({name for names in candidates.values() for name in names})
    owners: dict[str, str] = {}
    if everything:
        # One query for all: it lists what it finds even when some are unknown.
        result = subprocess.run(["dpkg-query", "-S", *everything], capture_output=True, text=True)
        for line in result.stdout.splitlines():
            packages, _, path = line.partition(": ")
            owners[path.strip()] = packages.split(",")[0].split(":")[0].strip()
    found = set()
    for library, names in sorted(candidates.items()):
        owner = next((owners[name] for name in names if name in owners), None)
        if owner is None:
            raise MakerError(f"no Debian package holds {library}, which the host links; build the host with Debian's libraries only")
        found.add(owner)
    return found


def _registered_names(library: Path) -> list[str]:
    """The names dpkg may know `library` by: Debian's merged /usr means a
    file can be registered under /lib or /usr/lib, through a link or not."""
    names = []
    for path in (str(library), os.path.realpath(library)):
        bare = path.removeprefix("/usr")
        names += [bare, "/usr" + bare]
    return list(dict.fromkeys(names))
