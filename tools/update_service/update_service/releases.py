"""The releases folder: which apps, channels and releases the service offers.

Layout (see README.md): RELEASES/<app>/<version>/{bundle.zip, release.json}
and an optional RELEASES/<app>/channel.json. Folder names are the slug and
the version percent-encoded like a URL path segment, so a slug holding "/"
still names exactly one folder.

An app's releases are read once and kept while its folder stays as it was:
a release published (renamed in, as tavo_maker publish does) or removed, and
a channel.json written anew, are seen by the very next request, so a release
copied in while the service runs is offered at once.
"""

from __future__ import annotations

import json
import os
import re
import time
import dataclasses
from dataclasses import dataclass
from pathlib import Path
from urllib.parse import quote

from .versions import is_installable_version, padded, version_tuple

RELEASE_FILE = "release.json"
BUNDLE_FILE = "bundle.zip"
# Optional: the index of the archive's pieces (tavo_release pack writes it).
INDEX_FILE = "bundle.index"
CHANNEL_FILE = "channel.json"

_HEX_DIGEST = re.compile(r"[0-9a-f]{64}")


class UnknownName(LookupError):
    """No app or release of that name: the client gets 404."""


class InvalidName(ValueError):
    """A slug or version that can never name a folder ("", ".", ".."): 400."""


class CatalogueError(RuntimeError):
    """The releases folder itself is malformed: the operator must fix it (500)."""


@dataclass(frozen=True)
class Release:
    app: str
    runtime: int
    version: str
    notes: str
    size: int
    sha256: str
    signature: str
    bundle_path: Path
    # None for a release published without an index.
    index_path: Path | None = None


@dataclass(frozen=True)
class Channel:
    min_version: str | None = None
    installer_url: str | None = None
    hot_update: bool = True
    # None offers the app on every platform.
    platforms: tuple[str, ...] | None = None

    def serves(self, platform: str) -> bool:
        return self.platforms is None or platform in self.platforms


def folder_name(text: str) -> str:
    """The folder that holds `text` (a slug or a version): one path component."""
    if text in ("", ".", ".."):
        raise InvalidName(f"not a valid name: {text!r}")
    # Nothing but letters, digits, "_.-~" and "%" survives this encoding, so
    # the result never holds a separator and, after the check above, can
    # never be "." or "..".
    return quote(text, safe="")


# A folder changed this recently may change again within the same tick of
# the file system's clock, leaving its time stamp as it was: what is read
# from it then is not kept.
_SETTLING_NS = 2_000_000_000


@dataclass(frozen=True)
class _AppReleases:
    """What one app folder held when it was read."""

    # The app folder's and its channel.json's identity and change times.
    stamp: tuple
    channel: Channel | CatalogueError
    releases: list[Release]
    # By folder name: the release folders that could not be read.
    problems: dict[str, CatalogueError]
    # The newest release per runtime.
    latest: dict[int, Release]

    def release_list(self) -> list[Release]:
        """Every release; the first problem raised if there is one, since
        any release may be the newest."""
        for problem in self.problems.values():
            raise problem
        return self.releases


class ReleaseCatalogue:
    def __init__(self, root: str | os.PathLike[str]) -> None:
        self.root = Path(os.path.realpath(root))
        if not self.root.is_dir():
            raise CatalogueError(f"releases folder does not exist: {root}")
        # By app slug. Request threads replace entries whole and never
        # change one, so readers need no lock.
        self._apps: dict[str, _AppReleases] = {}

    def readable(self) -> None:
        """Raises OSError when the releases folder cannot be listed."""
        with os.scandir(self.root):
            pass

    def channel(self, slug: str) -> Channel:
        channel = self._app(slug).channel
        if isinstance(channel, CatalogueError):
            raise channel
        return channel

    def releases(self, slug: str) -> list[Release]:
        return list(self._app(slug).release_list())

    def release(self, slug: str, version: str) -> Release:
        folder = folder_name(version)
        app = self._app(slug)
        for release in app.releases:
            if release.version == version:
                return release
        if folder in app.problems:
            raise app.problems[folder]
        raise UnknownName(f"no release {version!r} of app {slug!r}")

    def latest(self, slug: str, runtime: int) -> Release | None:
        """The newest release built for `runtime`; None if there is none."""
        app = self._app(slug)
        app.release_list()
        return app.latest.get(runtime)

    def _app(self, slug: str) -> _AppReleases:
        try:
            app_dir = self._app_dir(slug)
        except UnknownName:
            self._apps.pop(slug, None)
            raise
        stamp, newest_change_ns = _stamp(app_dir)
        known = self._apps.get(slug)
        if known is not None and known.stamp == stamp:
            return known
        try:
            channel = self._read_channel(app_dir)
        except CatalogueError as problem:
            channel = problem
        releases, problems, arriving = self._read_releases(slug, app_dir)
        read = _AppReleases(stamp, channel, releases, problems, _latest_per_runtime(releases))
        # Files that arrive in a version folder, or a malformed file mended
        # in place, change that folder alone, which the stamp does not show:
        # only an app folder read whole and without a problem is kept.
        settled = time.time_ns() - newest_change_ns > _SETTLING_NS
        if settled and not arriving and not problems and not isinstance(channel, CatalogueError):
            self._apps[slug] = read
        return read

    def _read_channel(self, app_dir: Path) -> Channel:
        path = app_dir / CHANNEL_FILE
        if not path.exists():
            return Channel()
        return _parse_channel(_read_json_object(path), path)

    def _read_releases(self, slug: str, app_dir: Path) -> tuple[list[Release], dict[str, CatalogueError], bool]:
        """The releases, the folders that could not be read, and whether a
        release is still arriving (a folder without its release.json)."""
        found, problems, arriving = [], {}, False
        for entry in sorted(app_dir.iterdir()):
            # Hidden folders are work areas of whoever is copying a release
            # in; a folder without release.json is not a release (yet).
            if entry.name.startswith(".") or not entry.is_dir():
                continue
            if not (entry / RELEASE_FILE).exists():
                arriving = True
                continue
            # A symbolic link that leads out of the releases folder is not
            # followed: what it leads to is no release of ours.
            if not _lies_inside(self.root, entry):
                continue
            try:
                found.append(self._load_release(slug, entry))
            except CatalogueError as problem:
                problems[entry.name] = problem
        return found, problems, arriving

    def _app_dir(self, slug: str) -> Path:
        path = self._inside_root(self.root / folder_name(slug))
        if not path.is_dir():
            raise UnknownName(f"unknown app {slug!r}")
        return path

    def _inside_root(self, path: Path, error: type[Exception] = UnknownName) -> Path:
        # A symbolic link in the releases folder must not lead the service
        # to files elsewhere on the machine.
        if not _lies_inside(self.root, path):
            raise error(f"{path} lies outside the releases folder")
        return Path(os.path.realpath(path))

    def _load_release(self, slug: str, folder: Path) -> Release:
        path = folder / RELEASE_FILE
        body = _read_json_object(path)
        release = _parse_release(body, path, self._inside_root(folder / BUNDLE_FILE, CatalogueError))
        if release.app != slug:
            raise CatalogueError(f"{path}: app {release.app!r} found in the folder of app {slug!r}")
        if folder.name != folder_name(release.version):
            raise CatalogueError(f"{path}: version {release.version!r} does not match its folder {folder.name!r}")
        if not release.bundle_path.is_file():
            raise CatalogueError(f"{folder}: {BUNDLE_FILE} is missing")
        index = folder / INDEX_FILE
        if index.is_file() and _lies_inside(self.root, index):
            release = dataclasses.replace(release, index_path=Path(os.path.realpath(index)))
        actual = release.bundle_path.stat().st_size
        if actual != release.size:
            raise CatalogueError(f"{path}: size {release.size} but {BUNDLE_FILE} has {actual} bytes")
        return release


def _lies_inside(root: Path, path: Path) -> bool:
    return os.path.commonpath([root, os.path.realpath(path)]) == str(root)


def _stamp(app_dir: Path) -> tuple[tuple, int]:
    """What changes when a release is published or removed, or channel.json
    is written: the app folder's and channel.json's identity and change
    times; and the newest of those times."""
    folder = os.stat(app_dir)
    try:
        channel = os.stat(app_dir / CHANNEL_FILE)
    except FileNotFoundError:
        return (folder.st_ino, folder.st_mtime_ns, None), folder.st_mtime_ns
    channel_stamp = (channel.st_ino, channel.st_mtime_ns, channel.st_size)
    return (folder.st_ino, folder.st_mtime_ns, channel_stamp), max(folder.st_mtime_ns, channel.st_mtime_ns)


def _latest_per_runtime(releases: list[Release]) -> dict[int, Release]:
    by_runtime: dict[int, list[Release]] = {}
    for release in releases:
        by_runtime.setdefault(release.runtime, []).append(release)
    latest = {}
    for runtime, candidates in by_runtime.items():
        width = max(len(version_tuple(r.version)) for r in candidates)
        # Releases equal after padding (1.2 and 1.2.0) are ordered by their
        # text so the answer does not depend on the folder listing.
        latest[runtime] = max(candidates, key=lambda r: (padded(version_tuple(r.version), (0,) * width)[0], r.version))
    return latest


def _read_json_object(path: Path) -> dict:
    try:
        body = json.loads(path.read_bytes().decode("utf-8"))
    except (OSError, ValueError) as exc:
        raise CatalogueError(f"{path}: {exc}") from exc
    if not isinstance(body, dict):
        raise CatalogueError(f"{path}: expected a JSON object")
    return body


def _member(body: dict, path: Path, name: str, kinds: tuple[type, ...], default: object = ...) -> object:
    if name not in body:
        if default is ...:
            raise CatalogueError(f"{path}: member {name!r} is missing")
        return default
    value = body[name]
    # JSON true/false decode as bool, which Python also counts as int.
    if not isinstance(value, kinds) or (isinstance(value, bool) and bool not in kinds):
        raise CatalogueError(f"{path}: member {name!r} has the wrong type")
    return value


def _parse_release(body: dict, path: Path, bundle_path: Path) -> Release:
    release = Release(
        app=_member(body, path, "app", (str,)),
        runtime=_member(body, path, "runtime", (int,)),
        version=_member(body, path, "version", (str,)),
        notes=_member(body, path, "notes", (str,), ""),
        size=_member(body, path, "size", (int,)),
        sha256=_member(body, path, "sha256", (str,)),
        signature=_member(body, path, "signature", (str,)),
        bundle_path=bundle_path,
    )
    if release.size < 0:
        raise CatalogueError(f"{path}: negative size")
    if not _HEX_DIGEST.fullmatch(release.sha256):
        raise CatalogueError(f"{path}: sha256 is not 64 lowercase hexadecimal digits")
    if not is_installable_version(release.version):
        raise CatalogueError(f"{path}: version {release.version!r} is not a version tavo_release packs")
    return release


def _parse_channel(body: dict, path: Path) -> Channel:
    platforms = _member(body, path, "platforms", (list, type(None)), None)
    if platforms is not None and not all(isinstance(p, str) for p in platforms):
        raise CatalogueError(f"{path}: platforms must be a list of texts")
    return Channel(
        min_version=_member(body, path, "min_version", (str, type(None)), None),
        installer_url=_member(body, path, "installer_url", (str, type(None)), None),
        hot_update=_member(body, path, "hot_update", (bool,), True),
        platforms=None if platforms is None else tuple(platforms),
    )
