"""`package APP_DIR OUT_DIR`: the app as Linux users install it.

OUT_DIR receives, all or nothing:
  <id>/                            the relocatable folder (docs/packaged_app.md)
  <id>-<version>.tar.gz            that folder as a tarball
  <id>_<debian version>_<arch>.deb the .deb, installing under /opt/<id>
"""

from __future__ import annotations

import json
import shutil
import subprocess
import tarfile
import tempfile
from dataclasses import dataclass
from pathlib import Path

from .app_identity import debian_version
from .app_program import add_tree, add_vendored, check_program, check_vendored
from .debian_package import PackageFacts, architecture, build_deb
from .desktop_entry import desktop_entry
from .errors import MakerError
from .host_dependencies import elf_files, runtime_packages
from .icon import Icon
from .run_paths import keep_run_paths_inside
from .settings import release_tool
from .staging import require_fresh_target, staged_folder

# Beside corvane_app: the id the host names the app's folders after.
APP_ID_FILE = "app-id"
PACKAGE_INFO_FILE = "package-info.json"
# In the app directory: the shipped program packed as a bundle archive, from
# which the updater takes every piece that the first update did not change
# (the updater's name for it: updater/python/differential_download.cpp).
SHIPPED_ARCHIVE = ".shipped-bundle.zip"


@dataclass(frozen=True)
class PackageRequest:
    app_dir: Path
    out_dir: Path
    app_id: str
    name: str
    summary: str
    version: str
    maintainer: str
    icon: Icon
    host_dir: Path
    tavo_package: Path
    vendor_from: Path | None
    vendored: list[str]


def package_app(request: PackageRequest) -> None:
    check_program(request.app_dir)
    require_fresh_target(request.out_dir)
    out_dir = request.out_dir.absolute()
    app_dir = request.app_dir.absolute()
    if out_dir == app_dir or app_dir in out_dir.parents:
        raise MakerError(f"{request.out_dir} is inside the app folder {request.app_dir}")
    if not (request.host_dir / "corvane_app").is_file():
        raise MakerError(f"{request.host_dir} holds no packaged host (corvane_app); build the target tavo_maker first")
    if request.vendored and request.vendor_from is None:
        raise MakerError("--vendor needs --vendor-from FOLDER, where the packages are")
    if request.vendored:
        check_vendored(request.vendor_from, request.vendored, request.app_dir)
    settings = _check_update_settings(request.app_dir / "update.json", request.version)

    with staged_folder(request.out_dir) as staging:
        folder = staging / request.app_id
        _assemble_folder(request, folder)
        if settings.get("public_key_b64"):
            _keep_shipped_archive(request, settings, folder / "app" / SHIPPED_ARCHIVE)
        _write_tarball(folder, staging / f"{request.app_id}-{request.version}.tar.gz")
        facts = PackageFacts(
            app_id=request.app_id,
            name=request.name,
            summary=request.summary,
            version=request.version,
            debian_version=debian_version(request.version),
            maintainer=request.maintainer,
            depends=runtime_packages(folder),
            icon=request.icon,
        )
        deb = staging / f"{request.app_id}_{facts.debian_version}_{architecture()}.deb"
        work = staging / ".deb-work"
        work.mkdir()
        try:
            build_deb(folder, folder / "share" / "applications" / f"{request.app_id}.desktop", facts, work, deb)
        finally:
            shutil.rmtree(work, ignore_errors=True)


def _check_update_settings(path: Path, version: str) -> dict:
    """The updater compares offers with the version the app says it ships;
    a package whose update.json names another version would install the
    wrong updates or none. Returns the settings ({} without the file)."""
    if not path.exists():
        return {}
    try:
        settings = json.loads(path.read_text(encoding="utf-8"))
    except (OSError, ValueError) as exc:
        raise MakerError(f"{path} is not valid JSON: {exc}") from None
    if not isinstance(settings, dict):
        raise MakerError(f"{path} must hold a JSON object of the Updater's arguments")
    bundled = settings.get("bundled_version")
    if bundled is not None and bundled != version:
        raise MakerError(f"{path} says bundled_version {bundled!r}, but the package is version {version!r}")
    return settings


def _keep_shipped_archive(request: PackageRequest, settings: dict, target: Path) -> None:
    """The app's program packed as `pack` packs an update. Its bytes are all
    that count: the updater only copies pieces of it into an update's
    archive, which must then have the update's signed SHA-256. So it is
    packed with a throw-away key, and its signature is dropped."""
    tool = str(release_tool())
    with tempfile.TemporaryDirectory(prefix="tavo-maker-shipped-") as work:
        key, out = Path(work) / "key.pem", Path(work) / "bundle"
        for command in (["keygen", key],
                        ["pack", "--key", key, "--app", str(settings.get("app_slug", request.app_id)),
                         "--runtime", str(settings.get("runtime", 1)), "--version", request.version, "--",
                         request.app_dir, out]):
            result = subprocess.run([tool, *map(str, command)], capture_output=True, text=True)
            if result.returncode != 0:
                raise MakerError(f"cannot pack the shipped program: {result.stderr.strip()}")
        shutil.copyfile(out / "bundle.zip", target)


def _assemble_folder(request: PackageRequest, folder: Path) -> None:
    shutil.copytree(request.host_dir, folder, symlinks=False)
    shutil.rmtree(folder / "app", ignore_errors=True)
    app = folder / "app"
    app.mkdir()
    add_tree(request.app_dir, app, request.app_dir.name)
    if request.vendored:
        add_vendored(request.vendor_from, request.vendored, app)
    if not (app / "tavo").exists():
        add_tree(request.tavo_package, app / "tavo", "tavo")
    (app / "assets").mkdir(exist_ok=True)
    (folder / APP_ID_FILE).write_text(request.app_id + "\n", encoding="utf-8")
    # What the app's program reads back as its package information (tavo.PackageInformation).
    (folder / PACKAGE_INFO_FILE).write_text(
        json.dumps({"name": request.name, "version": request.version}, ensure_ascii=False) + "\n", encoding="utf-8"
    )

    # A launcher named after the app; the .deb puts one on PATH.
    (folder / "bin").mkdir()
    (folder / "bin" / request.app_id).symlink_to("../corvane_app")
    applications = folder / "share" / "applications"
    applications.mkdir(parents=True)
    (applications / f"{request.app_id}.desktop").write_text(
        desktop_entry(request.app_id, request.name, request.summary), encoding="utf-8"
    )
    icon = folder / "share" / "icons" / request.icon.theme_path(request.app_id)
    icon.parent.mkdir(parents=True)
    shutil.copyfile(request.icon.path, icon)
    _strip(folder)
    for binary in elf_files(folder):
        keep_run_paths_inside(binary)
    _normalise_modes(folder)


def _strip(folder: Path) -> None:
    """Debugging symbols stay with the build; users get lean binaries."""
    for binary in elf_files(folder):
        result = subprocess.run(["strip", "--strip-unneeded", "--remove-section=.comment", str(binary)], capture_output=True, text=True)
        if result.returncode != 0:
            raise MakerError(f"strip failed on {binary.name}: {result.stderr.strip()}")


def _normalise_modes(folder: Path) -> None:
    for path in [folder, *folder.rglob("*")]:
        if path.is_symlink():
            continue
        if path.is_dir():
            path.chmod(0o755)
        else:
            # Only programs are executable; shared libraries are loaded, not run.
            program = path.stat().st_mode & 0o111 and not _is_shared_library(path)
            path.chmod(0o755 if program else 0o644)


def _is_shared_library(path: Path) -> bool:
    return path.name.endswith(".so") or ".so." in path.name


def _write_tarball(folder: Path, output: Path) -> None:
    def owned_by_root(member: tarfile.TarInfo) -> tarfile.TarInfo:
        member.uid = member.gid = 0
        member.uname = member.gname = "root"
        return member

    with tarfile.open(output, "w:gz") as archive:
        archive.add(folder, arcname=folder.name, filter=owned_by_root)
