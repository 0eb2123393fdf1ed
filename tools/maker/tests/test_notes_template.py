"""The app `tavo_maker new` writes is a working notes app: packaged as a user
gets it (the .deb unpacked, not installed) and run under Xvfb, it takes real
key presses and clicks, keeps the notes in its data folder and shows them
again after a restart."""

from __future__ import annotations

import json
import os
import subprocess
import tempfile
from pathlib import Path

import pytest
from corvane_testing.running_app import RunningApp
from corvane_testing.x_server import x_server

from conftest import package_arguments

APP_ID = "org.example.notes"


@pytest.fixture(scope="module")
def display(tmp_path_factory):
    with x_server(tmp_path_factory.mktemp("display") / "xvfb.log") as name:
        yield name


def start(executable: Path, home: Path, display: str, logs: Path, name: str) -> RunningApp:
    environment = {
        **{k: v for k, v in os.environ.items() if k != "LD_PRELOAD" and not k.startswith(("TAVO_", "XDG_"))},
        "HOME": str(home), "DISPLAY": display, "GSK_RENDERER": "cairo", "ASAN_OPTIONS": "detect_leaks=0",
        "TMPDIR": str(logs), # A socket's path has room for about a hundred bytes: not below pytest's folders.
        "CORVANE_TEST_PROBE": str(Path(tempfile.mkdtemp(prefix="probe-")) / "socket"),
    }
    return RunningApp([str(executable)], environment, logs, name, logs)


def note_texts(screen) -> list[str] | None:
    """The notes on screen, top to bottom: the labels inside the list view;
    None while the page is not there yet."""
    listing = next((node for node in screen.shown() if node["type"].removeprefix("gtkmm__") == "GtkListView"), None)
    if listing is None:
        return None
    inside = [node for node in screen.shown() if "text" in node and node["y"] >= listing["y"]
              and node["y"] < listing["y"] + listing["height"]]
    return [node["text"] for node in sorted(inside, key=lambda node: node["y"])]


def test_the_template_keeps_notes_typed_into_it_across_a_restart(maker, display, tmp_path):
    app = tmp_path / "notes"
    maker.ok("new", app, "--id", APP_ID, "--name", "Notes")
    maker.ok(*package_arguments(app, tmp_path / "out"))
    root = tmp_path / "root"
    subprocess.run(["dpkg-deb", "-x", str(next((tmp_path / "out").glob("*.deb"))), str(root)], check=True)
    executable = root / "opt" / APP_ID / "bin" / APP_ID
    home = tmp_path / "home"
    notes_file = home / ".local" / "share" / APP_ID / "data" / "notes.json"
    logs = tmp_path / "logs"
    logs.mkdir()

    first = start(executable, home, display, logs, "first")
    try:
        # The field has the keyboard focus from the start (autofocus).
        screen = first.wait_for(lambda s: any(node.get("has_focus") for node in s.shown() if "entry_text" in node),
                                "the notes page with the focus in its field")
        # The pointer goes over the window, as a user's would: X gives the keys to the window under it.
        first.click(next(node for node in screen.shown() if "entry_text" in node))
        first.type_text("buy milk")
        first.press("Return")
        first.wait_for(lambda s: "buy milk" in (note_texts(s) or []), "the first note")
        entry = next(node for node in first.screen().shown() if "entry_text" in node)
        assert entry["entry_text"] == "", "the field is emptied once the note is added"
        first.click(entry)
        first.type_text("call Ada")
        first.click(first.screen().with_text("Add"))
        first.wait_for(lambda s: note_texts(s) == ["buy milk", "call Ada"], "both notes")
        first.type_text("water plants")
        first.press("Return")
        first.wait_for(lambda s: len(note_texts(s) or []) == 3, "the third note")
        assert json.loads(notes_file.read_text(encoding="utf-8")) == ["buy milk", "call Ada", "water plants"]

        # Each note has its delete button on its own line.
        screen = first.screen()
        milk = screen.with_text("buy milk")
        delete = min((node for node in screen.shown() if node.get("name", "").startswith("IconButton#")),
                     key=lambda node: abs((node["y"] + node["height"] / 2) - (milk["y"] + milk["height"] / 2)))
        first.click(delete)
        first.wait_for(lambda s: note_texts(s) == ["call Ada", "water plants"], "the note deleted")
        assert json.loads(notes_file.read_text(encoding="utf-8")) == ["call Ada", "water plants"]
        assert not list(notes_file.parent.glob("*.tmp")), "no temporary file is left behind"
        first.quit()
        first.wait_exit()
    finally:
        first.stop()

    second = start(executable, home, display, logs, "second")
    try:
        second.wait_for(lambda s: note_texts(s) == ["call Ada", "water plants"], "the notes after the restart")
    finally:
        second.stop()


def test_an_unreadable_notes_file_is_set_aside_and_said(maker, display, tmp_path):
    app = tmp_path / "notes"
    maker.ok("new", app, "--id", APP_ID, "--name", "Notes")
    maker.ok(*package_arguments(app, tmp_path / "out"))
    root = tmp_path / "root"
    subprocess.run(["dpkg-deb", "-x", str(next((tmp_path / "out").glob("*.deb"))), str(root)], check=True)
    home = tmp_path / "home"
    data = home / ".local" / "share" / APP_ID / "data"
    data.mkdir(parents=True)
    (data / "notes.json").write_text('["half a list', encoding="utf-8")
    logs = tmp_path / "logs"
    logs.mkdir()
    running = start(root / "opt" / APP_ID / "bin" / APP_ID, home, display, logs, "unreadable")
    try:
        screen = running.wait_for(lambda s: s.containing("could not be read"), "the reason on the page")
        assert note_texts(screen) == []
        kept = list(data.glob("notes.json.unreadable-*"))
        assert len(kept) == 1 and kept[0].read_text(encoding="utf-8") == '["half a list'
    finally:
        running.stop()
