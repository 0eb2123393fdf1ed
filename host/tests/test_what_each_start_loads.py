"""What each start path of corvane_app loads, and from where: the window
layer (GTK) only in the windowed app, and every library of ours from the
packaged folder itself, wherever that folder was copied."""

import re
import subprocess

# Mapped by any process that has loaded the window layer.
WINDOW_LIBRARY = re.compile(r"/lib(gtk-4|gtkmm-4|gdk|webkitgtk|corvane_windowed_app|corvane_engine_window)[^/]*\.so")

# The program and each multiprocessing child report the files of their
# address space that are shared libraries.
PROGRAM = """
import multiprocessing, os, sys

def mapped_libraries():
    with open("/proc/self/maps") as maps:
        return sorted({line.split(maxsplit=5)[5].strip() for line in maps
                       if len(line.split(maxsplit=5)) == 6 and ".so" in line})

if __name__ == "__main__":
    with multiprocessing.get_context("spawn").Pool(1) as pool:
        child = pool.apply(mapped_libraries)
    for name, libraries in (("app", mapped_libraries()), ("child", child)):
        for library in libraries:
            print(name, library)
    sys.exit(0)
"""


def readelf_dynamic(path):
    return subprocess.run(["readelf", "-d", str(path)], capture_output=True, text=True, check=True).stdout


def needed(path):
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", readelf_dynamic(path))


def run_paths(path):
    """Every RPATH and RUNPATH entry of the binary, in order."""
    return re.findall(r"\((?:RPATH|RUNPATH)\)\s+Library (?:rpath|runpath): \[([^]]*)\]", readelf_dynamic(path))


def test_the_executable_and_the_headless_library_need_no_window_library(packaged_app):
    app = packaged_app()
    for binary in ("corvane_app", "libApp_headless.so"):
        libraries = needed(app.folder / binary)
        assert any(name.startswith("libpython3") or name == "libcorvane_embed.so" for name in libraries), libraries
        assert [name for name in libraries if WINDOW_LIBRARY.search("/" + name)] == [], (binary, libraries)
    # The windowed layer is what brings GTK.
    assert "libgtkmm-4.0.so.0" in needed(app.folder / "libcorvane_windowed_app.so")


def test_only_the_web_view_extensions_library_needs_webkit(packaged_app):
    app = packaged_app()
    assert [name for name in needed(app.folder / "libApp.so") if "webkit" in name] == []
    webview = needed(app.folder / "libApp_webview.so")
    assert "libwebkitgtk-6.0.so.4" in webview
    # The client's code and state come from the App library it is loaded into.
    assert "libApp.so" in webview


def test_a_headless_run_and_its_children_map_no_window_library_and_only_packaged_ones_of_ours(packaged_app):
    app = packaged_app(PROGRAM)
    result = app.run(timeout=300)
    assert result.returncode == 0, result.stderr
    mapped = {"app": [], "child": []}
    for line in app.console_file.read_text(encoding="utf-8").splitlines():
        process, library = line.split(" ", 1)
        mapped[process].append(library)
    package = str(app.folder.resolve())
    for process, libraries in mapped.items():
        # The report itself is sound: the interpreter and the bridge are there.
        assert any("libpython3" in library for library in libraries), (process, libraries)
        assert f"{package}/libcorvane_embed.so" in libraries, (process, libraries)
        assert [library for library in libraries if WINDOW_LIBRARY.search(library)] == [], process
        ours = [library for library in libraries if "/libcorvane_" in library or "/libApp" in library]
        assert all(library.startswith(package + "/") for library in ours), (process, ours)
    assert f"{package}/libApp_headless.so" in mapped["app"]


def test_every_packaged_binary_finds_its_libraries_beside_itself_alone(packaged_app):
    app = packaged_app()
    binaries = [path for path in [*app.folder.iterdir(), *(app.folder / "python").iterdir()]
                if path.is_file() and path.read_bytes()[:4] == b"\x7fELF"]
    assert {path.name for path in binaries} >= {
        "corvane_app", "libcorvane_windowed_app.so", "libApp.so", "libApp_headless.so", "libApp_webview.so",
        "libcorvane_engine.so",
        "libcorvane_engine_window.so", "libcorvane_embed.so"}
    # A binary without a run path needs none of our libraries.
    assert {path.name: run_paths(path) or ["$ORIGIN"] for path in binaries} == {
        path.name: ["$ORIGIN"] for path in binaries}
    assert run_paths(app.folder / "corvane_app") == ["$ORIGIN"]
