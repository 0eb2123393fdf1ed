"""The command line: one sub-command a task, `--help` on each, and every
failure as one line `tavo_maker: <what is wrong>` (exit 2 for the command
line, 1 for everything else)."""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
from pathlib import Path

from . import settings
from .app_identity import checked_id, checked_name, id_from_folder_name
from .errors import MakerError, UsageError
from .icon import checked_icon

PROG = "tavo_maker"


class _Parser(argparse.ArgumentParser):
    def error(self, message: str) -> None:  # one line, not argparse's usage block
        raise UsageError(f"{message}; run '{self.prog} --help'")


def _parser() -> argparse.ArgumentParser:
    parser = _Parser(prog=PROG, description="The makers' tool: start an app, package it, pack, sign and publish its updates.")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", parser_class=_Parser)
    commands.required = True

    new = commands.add_parser("new", help="start an app from a small program that runs", description="Writes a starting app into DIR (absent or empty): main.py, app_page.py, update.json and icon.svg.")
    new.add_argument("dir", metavar="DIR", type=Path)
    new.add_argument("--id", help="the app's id, like org.example.notes (default: made from DIR's name)")
    new.add_argument("--name", help="the app's name as users see it (default: DIR's name)")

    package = commands.add_parser(
        "package",
        help="package an app: relocatable folder, .tar.gz and .deb",
        description="Compiles APP_DIR's program to .pyc files, adds the packaged host and writes into OUT_DIR (absent or empty) "
        "the folder <id>/, <id>-<version>.tar.gz and a .deb that installs under /opt/<id>.",
    )
    package.add_argument("app_dir", metavar="APP_DIR", type=Path)
    package.add_argument("out_dir", metavar="OUT_DIR", type=Path)
    package.add_argument("--id", required=True, help="the app's id, like org.example.notes")
    package.add_argument("--name", required=True, help="the app's name as users see it")
    package.add_argument("--version", required=True, help="the app's version, like 1.0.0")
    package.add_argument("--icon", type=Path, help="a square PNG or an SVG (default: APP_DIR/icon.svg or icon.png)")
    package.add_argument("--summary", help="one line for menus and the package list (default: 'NAME desktop app')")
    package.add_argument("--maintainer", help="'Name <email>' for the .deb (default: $DEBFULLNAME <$DEBEMAIL>)")
    package.add_argument("--vendor", action="append", default=[], metavar="NAME", help="a pure-Python package to ship inside the app (repeatable)")
    package.add_argument("--vendor-from", type=Path, metavar="FOLDER", help="where the --vendor packages are")
    package.add_argument("--host", type=Path, help="the packaged host folder (default: the one this tool was built with)")

    publish = commands.add_parser("publish", help="add a bundle made by pack to a releases folder", description="Puts BUNDLE_DIR (the OUT_DIR of pack) into RELEASES_DIR as the update service reads it, refusing a version that is already published or not newer than the newest one of the same runtime.")
    publish.add_argument("bundle_dir", metavar="BUNDLE_DIR", type=Path)
    publish.add_argument("releases_dir", metavar="RELEASES_DIR", type=Path)
    publish.add_argument("--public-key", metavar="BASE64", help="also check the signature against this public key")

    keygen = commands.add_parser("keygen", help="make a signing key pair", description="Writes a new Ed25519 private key (mode 0600) and prints the public key the app's update.json needs.")
    keygen.add_argument("key", metavar="PRIVATE_KEY_FILE")
    pubkey = commands.add_parser("pubkey", help="print the public key of a private key", description="Prints the public key of PRIVATE_KEY_FILE again.")
    pubkey.add_argument("key", metavar="PRIVATE_KEY_FILE")
    pack = commands.add_parser("pack", help="pack and sign an update bundle", description="Packs SOURCE_DIR into OUT_DIR/bundle.zip and writes the signed OUT_DIR/release.json.")
    pack.add_argument("--key", required=True, metavar="PRIVATE_KEY_FILE")
    pack.add_argument("--app", required=True, metavar="SLUG", help="the app's id, as update.json's app_slug")
    pack.add_argument("--runtime", required=True, metavar="N")
    pack.add_argument("--version", required=True, metavar="V")
    pack.add_argument("--notes", metavar="TEXT")
    pack.add_argument("source_dir", metavar="SOURCE_DIR")
    pack.add_argument("out_dir", metavar="OUT_DIR")
    sign = commands.add_parser("sign", help="print the signature of an archive", description="Prints the base64 Ed25519 signature over the hexadecimal SHA-256 of ARCHIVE.")
    sign.add_argument("--key", required=True, metavar="PRIVATE_KEY_FILE")
    sign.add_argument("archive", metavar="ARCHIVE")
    return parser


def _new(arguments: argparse.Namespace) -> None:
    from .new_app import new_app

    base = arguments.dir.absolute().name
    app_id = checked_id(arguments.id if arguments.id is not None else id_from_folder_name(base))
    new_app(arguments.dir, app_id, checked_name(arguments.name if arguments.name is not None else base))


def _package(arguments: argparse.Namespace) -> None:
    from .package import PackageRequest, package_app

    name = checked_name(arguments.name)
    maintainer = arguments.maintainer or _maintainer_from_environment()
    if not maintainer or "<" not in maintainer or "\n" in maintainer:
        raise UsageError("package needs --maintainer 'Name <email>' (or DEBFULLNAME and DEBEMAIL set)")
    icon_path = arguments.icon or _default_icon(arguments.app_dir)
    request = PackageRequest(
        app_dir=arguments.app_dir,
        out_dir=arguments.out_dir,
        app_id=checked_id(arguments.id),
        name=name,
        summary=checked_name(arguments.summary) if arguments.summary is not None else f"{name} desktop app",
        version=_checked_version(arguments.version),
        maintainer=maintainer.strip(),
        icon=checked_icon(icon_path),
        host_dir=arguments.host or settings.packaged_host(),
        tavo_package=settings.tavo_package(),
        vendor_from=arguments.vendor_from,
        vendored=arguments.vendor,
    )
    package_app(request)


def _default_icon(app_dir: Path) -> Path:
    for name in ("icon.svg", "icon.png"):
        if (app_dir / name).is_file():
            return app_dir / name
    raise UsageError(f"{app_dir} has no icon.svg or icon.png; give --icon")


def _maintainer_from_environment() -> str | None:
    name, email = os.environ.get("DEBFULLNAME"), os.environ.get("DEBEMAIL")
    return f"{name} <{email}>" if name and email else None


def _publish(arguments: argparse.Namespace) -> None:
    from .publish import publish

    target = publish(arguments.bundle_dir, arguments.releases_dir, arguments.public_key)
    print(target)


def _checked_version(version: str) -> str:
    """The version, if the release tool would pack it: the app's version
    names its update bundles and their folders on users' machines."""
    _run_release_tool(["check-version", "--", version], "check-version")
    return version


def _delegated(arguments: argparse.Namespace) -> None:
    """keygen, pubkey, pack and sign are the release tool's, run as they are."""
    command = [arguments.command]
    if arguments.command in ("pack", "sign"):
        command += ["--key", arguments.key]
    if arguments.command == "pack":
        command += ["--app", arguments.app, "--runtime", arguments.runtime, "--version", arguments.version]
        if arguments.notes is not None:
            command += ["--notes", arguments.notes]
        operands = [arguments.source_dir, arguments.out_dir]
    elif arguments.command == "sign":
        operands = [arguments.archive]
    else:
        operands = [arguments.key]
    _run_release_tool([*command, "--", *operands], arguments.command)


def _run_release_tool(arguments: list, what: str) -> None:
    """Runs tavo_release with its output shown; its one-line failure becomes ours."""
    result = subprocess.run([str(settings.release_tool()), *arguments], stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        message = result.stderr.strip().splitlines()[-1] if result.stderr.strip() else f"{what} failed"
        error = UsageError if result.returncode == 2 else MakerError
        raise error(message.removeprefix("tavo_release: "))


_COMMANDS = {"new": _new, "package": _package, "publish": _publish, "keygen": _delegated, "pubkey": _delegated, "pack": _delegated, "sign": _delegated}


def main(argv: list[str] | None = None) -> int:
    try:
        arguments = _parser().parse_args(argv)
        _COMMANDS[arguments.command](arguments)
    except UsageError as exc:
        print(f"{PROG}: {exc}", file=sys.stderr)
        return 2
    except MakerError as exc:
        print(f"{PROG}: {exc}", file=sys.stderr)
        return 1
    except OSError as exc:
        where = f" {exc.filename}" if exc.filename else ""
        print(f"{PROG}:{where} {exc.strerror or exc}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130
    return 0
