"""`new` and `package`: a starting app, and the app as Linux users install
it (folder, tarball, .deb), checked with Debian's own tools."""

from __future__ import annotations

import json
import os
import py_compile
import shutil
import subprocess
import tarfile
from pathlib import Path

import pytest
from corvane_testing.file_trees import make_tree

from conftest import MAINTAINER, package_arguments

APP_ID = "org.example.notes"


@pytest.fixture(scope="module")
def packaged(maker, tmp_path_factory) -> tuple[Path, Path]:
    """A new app, packaged once for the module: (app folder, OUT_DIR)."""
    root = tmp_path_factory.mktemp("packaged")
    app = root / "notes"
    maker.ok("new", app, "--id", APP_ID, "--name", "Notes")
    (app / "storage").mkdir()
    (app / "storage" / "__init__.py").write_text("FORMAT = 2\n")
    (app / "assets").mkdir()
    (app / "assets" / "logo.txt").write_text("logo")
    maker.ok(*package_arguments(app, root / "out", "--summary", "Notes that stay"))
    return app, root / "out"


def test_new_writes_a_starting_app_whose_program_compiles(maker, tmp_path):
    maker.ok("new", tmp_path / "My Notes")
    app = tmp_path / "My Notes"
    assert sorted(p.name for p in app.iterdir()) == ["app_page.py", "icon.svg", "main.py", "update.json"]
    for source in ("main.py", "app_page.py"):
        py_compile.compile(str(app / source), cfile=str(tmp_path / f"{source}c"), doraise=True)
    config = json.loads((app / "update.json").read_text())
    assert config["app_slug"] == "my-notes", "the id made from the folder's name"
    assert config["public_key_b64"] == "", "updates stay off until the maker adds a key"
    assert "NAME = 'My Notes'" in (app / "app_page.py").read_text()


def test_new_takes_a_name_with_quotes_as_text_not_code(maker, tmp_path):
    maker.ok("new", tmp_path / "app", "--id", "org.example.quote", "--name", "Bob's \"best\" app\\")
    source = (tmp_path / "app" / "app_page.py").read_text()
    namespace: dict = {}
    exec(compile(source.split("\nVERSION")[0].split("import tavo\n")[1], "app_page", "exec"), namespace)
    assert namespace["NAME"] == "Bob's \"best\" app\\"


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["--id", "Org.Example"], "the app id 'Org.Example' is not valid"),
        (["--id", "org..example"], "is not valid"),
        (["--name", "two\nlines"], "must be one line"),
    ],
)
def test_new_refuses_what_cannot_name_an_app_and_writes_nothing(maker, tmp_path, arguments, message):
    line = maker.fails("new", tmp_path / "app", *arguments, status=2)
    assert message in line
    assert list(tmp_path.iterdir()) == []


def test_new_never_writes_into_a_folder_with_files(maker, tmp_path):
    (tmp_path / "app").mkdir()
    (tmp_path / "app" / "mine.txt").write_text("keep")
    assert "exists and is not an empty folder" in maker.fails("new", tmp_path / "app")
    assert [p.name for p in (tmp_path / "app").iterdir()] == ["mine.txt"]


def test_the_folder_holds_the_host_the_compiled_program_and_the_desktop_files(packaged):
    app, out = packaged
    folder = out / APP_ID
    assert sorted(p.name for p in out.iterdir()) == [APP_ID, f"{APP_ID}-1.0.0.tar.gz", f"{APP_ID}_1.0.0_amd64.deb"]
    for name in ("corvane_app", "libApp.so", "libcorvane_embed.so"):
        assert (folder / name).is_file()
    assert (folder / "app-id").read_text() == APP_ID + "\n"
    assert json.loads((folder / "package-info.json").read_text()) == {"name": "Notes", "version": "1.0.0"}
    shipped = {str(p.relative_to(folder / "app")) for p in (folder / "app").rglob("*")}
    assert {"main.pyc", "app_page.pyc", "update.json", "icon.svg", "storage/__init__.pyc", "assets/logo.txt", "tavo/__init__.pyc"} <= shipped
    assert not [name for name in shipped if name.endswith(".py") or "__pycache__" in name], "no sources, no caches"
    assert os.readlink(folder / "bin" / APP_ID) == "../corvane_app"
    assert (folder / "share" / "icons" / "hicolor" / "scalable" / "apps" / f"{APP_ID}.svg").read_bytes() == (app / "icon.svg").read_bytes()
    entry = (folder / "share" / "applications" / f"{APP_ID}.desktop").read_text()
    assert f"Exec={APP_ID}\n" in entry and f"Icon={APP_ID}\n" in entry and "Name=Notes\n" in entry
    assert "Comment=Notes that stay\n" in entry
    sections = subprocess.run(["readelf", "--section-headers", str(folder / "corvane_app")], capture_output=True, text=True, check=True)
    assert ".symtab" not in sections.stdout, "binaries ship stripped"


def test_the_tarball_is_the_folder(packaged):
    _, out = packaged
    with tarfile.open(out / f"{APP_ID}-1.0.0.tar.gz") as archive:
        members = {member.name: member for member in archive.getmembers()}
    on_disk = {str(p.relative_to(out)) for p in (out / APP_ID).rglob("*")} | {APP_ID}
    assert set(members) == on_disk
    assert members[f"{APP_ID}/bin/{APP_ID}"].issym()
    assert members[f"{APP_ID}/corvane_app"].mode & 0o111


def deb_field(deb: Path, field: str) -> str:
    return subprocess.run(["dpkg-deb", "-f", str(deb), field], capture_output=True, text=True, check=True).stdout.strip()


def test_the_deb_installs_under_opt_with_a_launcher_and_names_what_the_host_needs(packaged):
    _, out = packaged
    deb = out / f"{APP_ID}_1.0.0_amd64.deb"
    assert deb_field(deb, "Package") == APP_ID
    assert deb_field(deb, "Version") == "1.0.0"
    assert deb_field(deb, "Maintainer") == MAINTAINER
    depends = {name.strip() for name in deb_field(deb, "Depends").split(",")}
    assert {"libpython3.11", "python3-cryptography", "python3-certifi", "libgtk-4-1", "libwebkitgtk-6.0-4", "libc6", "libssl3"} <= depends
    listing = subprocess.run(["dpkg-deb", "-c", str(deb)], capture_output=True, text=True, check=True).stdout
    entries = {line.split()[5]: line for line in listing.splitlines()}
    assert entries[f"./opt/{APP_ID}/corvane_app"].startswith("-rwxr-xr-x root/root")
    assert f"./opt/{APP_ID}/app/main.pyc" in entries
    assert entries[f"./usr/bin/{APP_ID}"].rstrip().endswith(f"-> /opt/{APP_ID}/corvane_app")
    for path in (f"./usr/share/applications/{APP_ID}.desktop", f"./usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
                 f"./usr/share/doc/{APP_ID}/copyright", f"./usr/share/man/man1/{APP_ID}.1.gz"):
        assert path in entries


def test_lintian_and_desktop_file_validate_find_nothing_to_flag(packaged):
    _, out = packaged
    lint = subprocess.run(["lintian", "--fail-on", "error,warning", "--no-tag-display-limit", str(out / f"{APP_ID}_1.0.0_amd64.deb")],
                          capture_output=True, text=True, timeout=600)
    assert lint.returncode == 0, lint.stdout + lint.stderr
    assert [line for line in lint.stdout.splitlines() if line[:2] in ("E:", "W:")] == []
    validate = subprocess.run(["desktop-file-validate", str(out / APP_ID / "share" / "applications" / f"{APP_ID}.desktop")],
                              capture_output=True, text=True)
    assert (validate.returncode, validate.stdout) == (0, "")


def test_a_pre_release_version_sorts_before_its_release_in_debian(maker, packaged, tmp_path):
    app = shutil.copytree(packaged[0], tmp_path / "app")
    settings = json.loads((app / "update.json").read_text())
    (app / "update.json").write_text(json.dumps({**settings, "bundled_version": "2.0.0-rc.1+build-7"}))
    maker.ok(*package_arguments(app, tmp_path / "out", version="2.0.0-rc.1+build-7"))
    deb = next((tmp_path / "out").glob("*.deb"))
    version = deb_field(deb, "Version")
    assert version == "2.0.0~rc.1+build.7"
    assert subprocess.run(["dpkg", "--compare-versions", version, "lt", "2.0.0"]).returncode == 0


def test_vendored_pure_python_packages_ship_compiled_inside_the_app(maker, packaged, tmp_path):
    app, _ = packaged
    site = tmp_path / "site"
    (site / "tinyjson").mkdir(parents=True)
    (site / "tinyjson" / "__init__.py").write_text("def dumps(value):\n    return repr(value)\n")
    (site / "tinyjson" / "data.txt").write_text("data")
    (site / "helper.py").write_text("X = 1\n")
    maker.ok(*package_arguments(app, tmp_path / "out", "--vendor-from", site, "--vendor", "tinyjson", "--vendor", "helper"))
    shipped = tmp_path / "out" / APP_ID / "app"
    assert (shipped / "tinyjson" / "__init__.pyc").is_file()
    assert (shipped / "tinyjson" / "data.txt").read_text() == "data"
    assert (shipped / "helper.pyc").is_file()


@pytest.mark.parametrize(
    "native_name, message",
    [
        ("speedups.cpython-312-x86_64-linux-gnu.so", "native code not built for this Python"),
        ("speedups.so", "native code not built for this Python"),
        ("speedups.cpython-311-x86_64-linux-gnu.so", "not a native library for this machine"),
    ],
)
def test_vendored_native_code_for_another_python_or_machine_is_refused(maker, packaged, tmp_path, native_name, message):
    app, _ = packaged
    site = tmp_path / "site"
    (site / "fast").mkdir(parents=True)
    (site / "fast" / "__init__.py").write_text("")
    (site / "fast" / native_name).write_bytes(b"\x7fELF\x01\x01\x01" + bytes(13))  # 32-bit ELF
    line = maker.fails(*package_arguments(app, tmp_path / "out", "--vendor-from", site, "--vendor", "fast"))
    assert message in line
    assert not (tmp_path / "out").exists()


def test_extension_modules_built_for_this_python_are_accepted(maker, packaged, tmp_path):
    app, _ = packaged
    site = tmp_path / "site"
    (site / "fast").mkdir(parents=True)
    (site / "fast" / "__init__.py").write_text("")
    zlib_module = next(Path("/usr/lib/python3.11/lib-dynload").glob("_json.cpython-311-*.so"))
    (site / "fast" / zlib_module.name).write_bytes(zlib_module.read_bytes())
    maker.ok(*package_arguments(app, tmp_path / "out", "--vendor-from", site, "--vendor", "fast"))
    assert (tmp_path / "out" / APP_ID / "app" / "fast" / zlib_module.name).is_file()


_SVG = b'<svg xmlns="http://www.w3.org/2000/svg"/>'
_WIDE_PNG = b"\x89PNG\r\n\x1a\n" + b"\x00\x00\x00\x0dIHDR" + (100).to_bytes(4, "big") + (50).to_bytes(4, "big") + bytes(9)

# case -> (the app folder's files, extra arguments ("{apps}" is the folder
# that holds the app), the expected message)
BROKEN_APPS = {
    "no main.py": ({"page.py": b"", "icon.svg": _SVG}, [], "has no main.py"),
    "syntax error": ({"main.py": b"x = 1\n", "pkg/mod.py": b"def broken(:\n", "icon.svg": _SVG}, [],
                     "pkg/mod.py:1 does not compile: SyntaxError"),
    "icon no image": ({"main.py": b"", "icon.svg": b"just text"}, [], "is no PNG or SVG image"),
    "icon other xml": ({"main.py": b"", "icon.svg": b"<html/>"}, [], "is no PNG or SVG image"),
    "icon not square": ({"main.py": b"", "icon.png": _WIDE_PNG}, [], "100x50; a PNG icon must be square"),
    "no icon": ({"main.py": b""}, [], "has no icon.svg or icon.png"),
    "vendor missing": ({"main.py": b"", "icon.svg": _SVG}, ["--vendor-from", "{apps}", "--vendor", "absent"],
                       "has no folder absent/"),
    "vendor without folder": ({"main.py": b"", "icon.svg": _SVG}, ["--vendor", "x"], "--vendor needs --vendor-from"),
    "update.json of another version": ({"main.py": b"", "icon.svg": _SVG, "update.json": b'{"bundled_version": "0.9.0"}'}, [],
                                       "says bundled_version '0.9.0', but the package is version '1.0.0'"),
}


@pytest.mark.parametrize("case", BROKEN_APPS)
def test_bad_apps_end_in_one_line_and_leave_nothing_behind(maker, tmp_path, case):
    files, extra, message = BROKEN_APPS[case]
    folder = make_tree(tmp_path / "apps" / "app", files)
    out = tmp_path / "deep" / "out"
    line = maker.run(*package_arguments(folder, out, *(a.format(apps=tmp_path / "apps") for a in extra))).stderr.strip()
    assert message in line and "\n" not in line, line
    assert not (tmp_path / "deep").exists(), "no output, no half-made folder, no parents made for it"


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["--version", "1.0..0"], "--version '1.0..0' is not a version"),
        (["--id", "x"], "is not valid"),
        (["--maintainer", "nobody"], "needs --maintainer"),
    ],
)
def test_bad_settings_are_usage_errors(maker, packaged, tmp_path, arguments, message):
    app, _ = packaged
    line = maker.fails(*package_arguments(app, tmp_path / "out"), *arguments, status=2)
    assert message in line


def test_an_out_dir_with_files_or_inside_the_app_is_refused(maker, packaged, tmp_path):
    app, _ = packaged
    (tmp_path / "out").mkdir()
    (tmp_path / "out" / "old.deb").write_text("old")
    assert "exists and is not an empty folder" in maker.fails(*package_arguments(app, tmp_path / "out"))
    assert [p.name for p in (tmp_path / "out").iterdir()] == ["old.deb"]
    assert "is inside the app folder" in maker.fails(*package_arguments(app, app / "dist"))
    assert not (app / "dist").exists()


@pytest.mark.parametrize("command", [[], ["new"], ["package"], ["publish"], ["keygen"], ["pubkey"], ["pack"], ["sign"]])
def test_every_command_has_help(maker, command):
    text = maker.ok(*command, "--help")
    assert text.startswith("usage: tavo_maker")


def test_a_wrong_command_line_is_one_line_with_status_2(maker):
    assert "invalid choice: 'frobnicate'" in maker.fails("frobnicate", status=2)
    assert "the following arguments are required: --version" in maker.fails("pack", "--key", "k", "--app", "a", "--runtime", "1", "s", "o", status=2)
