"""The .deb: the packaged folder under /opt/<id>, a launcher on PATH, the
desktop entry and icon where desktops look, and what Debian policy asks of
every package (copyright, changelog, manual page)."""

from __future__ import annotations

import datetime
import email.utils
import gzip
import hashlib
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path

from .errors import MakerError
from .icon import Icon

# Tags that describe what this package is by design: an add-on app in its
# own folder under /opt, shipping compiled Python only (its sources are the
# maker's).
_LINTIAN_OVERRIDES = ("dir-or-file-in-opt", "package-installs-python-bytecode")


@dataclass(frozen=True)
class PackageFacts:
    app_id: str
    name: str
    summary: str
    version: str
    debian_version: str
    maintainer: str
    depends: list[str]
    icon: Icon


def architecture() -> str:
    result = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True)
    if result.returncode != 0:
        raise MakerError("dpkg --print-architecture failed; packaging needs Debian's dpkg")
    return result.stdout.strip()


def build_deb(folder: Path, desktop_file: Path, facts: PackageFacts, work: Path, output: Path) -> None:
    """Builds `output` from the packaged `folder`; `work` is a scratch folder."""
    root = work / "root"
    install_dir = root / "opt" / facts.app_id
    shutil.copytree(folder, install_dir, symlinks=True)
    bin_dir = root / "usr" / "bin"
    bin_dir.mkdir(parents=True)
    # corvane_app finds its app through /proc/self/exe, so a link is enough.
    (bin_dir / facts.app_id).symlink_to(f"/opt/{facts.app_id}/corvane_app")
    share = root / "usr" / "share"
    _install(desktop_file, share / "applications" / f"{facts.app_id}.desktop")
    _install(facts.icon.path, share / "icons" / facts.icon.theme_path(facts.app_id))
    doc = share / "doc" / facts.app_id
    _write(doc / "copyright", _copyright(facts))
    _write_gzip(doc / "changelog.gz", _changelog(facts))
    _write_gzip(share / "man" / "man1" / f"{facts.app_id}.1.gz", _manual_page(facts))
    overrides = "".join(f"{facts.app_id}: {tag}\n" for tag in _LINTIAN_OVERRIDES)
    _write(share / "lintian" / "overrides" / facts.app_id, overrides)

    sums, installed_kib = _md5sums(root), _installed_kib(root)
    control = root / "DEBIAN"
    control.mkdir()
    _write(control / "control", _control(facts, installed_kib))
    _write(control / "md5sums", sums)
    for folder_path in [root, *(p for p in root.rglob("*") if p.is_dir() and not p.is_symlink())]:
        folder_path.chmod(0o755)
    result = subprocess.run(
        ["dpkg-deb", "--root-owner-group", "-Zxz", "--build", str(root), str(output)],
        capture_output=True,
        text=True,
    )
    if result.returncode != 0:
        detail = (result.stderr.strip().splitlines() or ["no message"])[-1]
        raise MakerError(f"dpkg-deb could not build the package: {detail}")


def _install(source: Path, target: Path) -> None:
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(source, target)
    target.chmod(0o644)


def _write(path: Path, text: str) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")
    path.chmod(0o644)


def _write_gzip(path: Path, text: str) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    # No time stamp inside: the same input makes the same file.
    path.write_bytes(gzip.compress(text.encode("utf-8"), compresslevel=9, mtime=0))
    path.chmod(0o644)


def _control(facts: PackageFacts, installed_kib: int) -> str:
    return (
        f"Package: {facts.app_id}\n"
        f"Version: {facts.debian_version}\n"
        f"Architecture: {architecture()}\n"
        f"Maintainer: {facts.maintainer}\n"
        f"Installed-Size: {installed_kib}\n"
        f"Depends: {', '.join(facts.depends)}\n"
        "Section: misc\n"
        "Priority: optional\n"
        f"Description: {_one_line(facts.summary)}\n"
        f" {_one_line(facts.name)} is a desktop app. This package installs it under\n"
        f" /opt/{facts.app_id}, with the command {facts.app_id} and a menu entry.\n"
    )


def _copyright(facts: PackageFacts) -> str:
    return (
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        f"Upstream-Name: {_one_line(facts.name)}\n"
        f"Upstream-Contact: {facts.maintainer}\n"
        "\n"
        "Files: *\n"
        f"Copyright: {datetime.date.today().year} {facts.maintainer}\n"
        "License: custom\n"
        f" {_one_line(facts.name)} is distributed under its maker's terms.\n"
    )


def _changelog(facts: PackageFacts) -> str:
    date = email.utils.formatdate(usegmt=False)
    return (
        f"{facts.app_id} ({facts.debian_version}) unstable; urgency=medium\n"
        "\n"
        f"  * Release {facts.version}.\n"
        "\n"
        f" -- {facts.maintainer}  {date}\n"
    )


def _manual_page(facts: PackageFacts) -> str:
    name = _one_line(facts.name).replace("\\", "\\\\").replace("-", "\\-")
    return (
        f'.TH {facts.app_id.upper()} 1 "" "{facts.debian_version}" ""\n'
        ".SH NAME\n"
        f"{facts.app_id.replace('-', chr(92) + '-')} \\- start {name}\n"
        ".SH SYNOPSIS\n"
        f".B {facts.app_id}\n"
        ".SH DESCRIPTION\n"
        f"Starts {name}, a desktop app. Without a display it runs headless.\n"
        ".SH FILES\n"
        f"Data: $XDG_DATA_HOME/{facts.app_id}; cache and console log: $XDG_CACHE_HOME/{facts.app_id}.\n"
    )


def _one_line(text: str) -> str:
    return " ".join(text.split())


def _installed_kib(root: Path) -> int:
    total = sum(p.lstat().st_size for p in root.rglob("*") if p.is_file() and not p.is_symlink())
    return (total + 1023) // 1024


def _md5sums(root: Path) -> str:
    lines = []
    for path in sorted(root.rglob("*")):
        if path.is_file() and not path.is_symlink():
            digest = hashlib.md5(path.read_bytes(), usedforsecurity=False).hexdigest()
            lines.append(f"{digest}  {path.relative_to(root)}\n")
    return "".join(lines)
