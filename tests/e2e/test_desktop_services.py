"""The desktop's services from a program in a real window: preferences,
clipboard and file chooser, each through its plugin in corvane_app.

The program runs the steps that E2E_STEPS lists (JSON: [label, service,
method, keyword arguments]) one after the other on its page's loop and
appends each outcome to E2E_RESULTS as a JSON line: {"label", "ok": value}
or {"label", "error": "ExceptionType: text"}.
"""

from __future__ import annotations

import json
import os
import pathlib
import socket
import subprocess
import textwrap
import time

import pytest
from corvane_testing.desktop_bus import desktop_bus, logged_calls

SERVICE_STEPS = """
    import dataclasses
    import json
    import os
    import pathlib

    import tavo

    results = pathlib.Path(os.environ["E2E_RESULTS"])


    def report(outcome):
        with results.open("a", encoding="utf-8") as file:
            file.write(json.dumps(outcome) + "\\n")


    def plain(value):
        if dataclasses.is_dataclass(value):
            return dataclasses.asdict(value)
        if isinstance(value, list):
            return [plain(item) for item in value]
        return value


    async def main(page):
        page.title = "Services"
        page.add(tavo.Text("Services"))
        services = {"preferences": tavo.Preferences(), "clipboard": tavo.Clipboard(),
                    "file_picker": tavo.FilePicker(page), "device": tavo.DeviceInformation(),
                    "screens": tavo.Screens(), "connectivity": tavo.Connectivity(),
                    "wake_lock": tavo.WakeLock(), "battery": tavo.Battery(),
                    "brightness": tavo.ScreenBrightness(), "share": tavo.Share(),
                    "package": tavo.PackageInformation()}
        page.on_screen_change = lambda event: report({"label": "screen_change", "ok": event.data})
        page.update()
        for label, service, method, arguments in json.loads(os.environ["E2E_STEPS"]):
            try:
                value = plain(await getattr(services[service], method)(**arguments))
                report({"label": label, "ok": value})
            except Exception as error:
                report({"label": label, "error": f"{type(error).__name__}: {error}"})
        report({"label": "done"})


    tavo.app(main)
"""

WAIT_SECONDS = 60


def run_steps(app, name: str, steps: list, tmp_path: pathlib.Path, while_running=None, **environment) -> dict:
    """Starts the app with `steps`, calls `while_running(running, results)` if
    given, and returns the outcomes by label once the program has done them all."""
    results = tmp_path / f"{name}.jsonl"
    running = app.start(name, E2E_STEPS=json.dumps(steps), E2E_RESULTS=str(results), **environment)
    if while_running is not None:
        while_running(running, results)
    outcomes = wait_for_outcomes(running, results, "done")
    running.stop()
    return outcomes


def read_outcomes(results: pathlib.Path) -> dict:
    if not results.exists():
        return {}
    outcomes = {}
    for line in results.read_text(encoding="utf-8").splitlines():
        outcome = json.loads(line)
        outcomes[outcome.pop("label")] = outcome
    return outcomes


def wait_for_outcomes(running, results: pathlib.Path, label: str) -> dict:
    deadline = time.monotonic() + WAIT_SECONDS
    while label not in (outcomes := read_outcomes(results)):
        if not running.running() or time.monotonic() > deadline:
            raise AssertionError(f"no outcome {label!r}; so far {outcomes}:\n{running.output()}")
        time.sleep(0.05)
    return outcomes


def preferences_file(app) -> pathlib.Path:
    # The build's own packaged apps carry no id file: the default id's folder.
    return app.home / "data" / "corvane" / "preferences.json"


def test_preferences_are_kept_across_starts_and_bad_input_is_refused(packaged_app, tmp_path):
    app = packaged_app()
    app.install_program(SERVICE_STEPS)
    first = run_steps(app, "preferences_first", [
        ["missing", "preferences", "get", {"key": "theme", "default": "light"}],
        ["set theme", "preferences", "set", {"key": "theme", "value": "dark"}],
        ["set notes", "preferences", "set", {"key": "notes", "value": ["Buy milk", {"done": False}]}],
        ["set gone", "preferences", "set", {"key": "gone", "value": 1}],
        ["remove gone", "preferences", "remove", {"key": "gone"}],
        ["remove again", "preferences", "remove", {"key": "gone"}],
        ["empty key", "preferences", "set", {"key": "", "value": 1}],
        ["text key", "preferences", "get", {"key": 7}],
        ["keys", "preferences", "keys", {}],
    ], tmp_path)
    assert first == {
        "missing": {"ok": "light"},
        "set theme": {"ok": None},
        "set notes": {"ok": None},
        "set gone": {"ok": None},
        "remove gone": {"ok": True},
        "remove again": {"ok": False},
        "empty key": {"error": "ValueError: Preferences.set key must not be empty"},
        "text key": {"error": "TypeError: Preferences.get key must be text, got int"},
        "keys": {"ok": ["notes", "theme"]},
        "done": {},
    }
    assert json.loads(preferences_file(app).read_text(encoding="utf-8")) == {
        "notes": ["Buy milk", {"done": False}], "theme": "dark"}

    second = run_steps(app, "preferences_second", [
        ["theme", "preferences", "get", {"key": "theme"}],
        ["notes", "preferences", "get", {"key": "notes"}],
        ["clear", "preferences", "clear", {}],
        ["keys", "preferences", "keys", {}],
    ], tmp_path)
    assert second["theme"] == {"ok": "dark"}
    assert second["notes"] == {"ok": ["Buy milk", {"done": False}]}
    assert second["keys"] == {"ok": []}
    assert json.loads(preferences_file(app).read_text(encoding="utf-8")) == {}


def test_a_corrupt_preferences_file_is_reported_once_and_kept_aside(packaged_app, tmp_path):
    app = packaged_app()
    app.install_program(SERVICE_STEPS)
    path = preferences_file(app)
    path.parent.mkdir(parents=True)
    path.write_bytes(b'{"theme": "dark", "no')
    outcomes = run_steps(app, "preferences_corrupt", [
        ["first", "preferences", "get", {"key": "theme"}],
        ["second", "preferences", "get", {"key": "theme", "default": "light"}],
        ["set", "preferences", "set", {"key": "theme", "value": "blue"}],
    ], tmp_path)
    aside = path.with_name("preferences.json.corrupt-1")
    assert outcomes["first"] == {
        "error": f"InvokeMethodError: The preferences file {path} is corrupt (it is not valid JSON); "
                 f"it was kept as {aside} and the preferences start empty."}
    assert outcomes["second"] == {"ok": "light"}
    assert aside.read_bytes() == b'{"theme": "dark", "no'
    assert json.loads(path.read_text(encoding="utf-8")) == {"theme": "blue"}


def test_the_clipboard_takes_and_gives_text(packaged_app, tmp_path):
    app = packaged_app()
    app.install_program(SERVICE_STEPS)
    outcomes = {}

    def check_the_desktop_sees_it(running, results):
        outcomes.update(wait_for_outcomes(running, results, "set"))
        assert running.clipboard() == "Grüße, 世界\nline two"

    outcomes = run_steps(app, "clipboard", [
        # Nothing on this X server has put anything on the clipboard yet.
        ["empty", "clipboard", "get_text", {}],
        ["set", "clipboard", "set_text", {"text": "Grüße, 世界\nline two"}],
        ["get", "clipboard", "get_text", {}],
        ["not text", "clipboard", "set_text", {"text": 5}],
        ["unchanged", "clipboard", "get_text", {}],
    ], tmp_path, check_the_desktop_sees_it)
    assert outcomes["empty"] == {"ok": None}
    assert outcomes["set"] == {"ok": None}
    assert outcomes["get"] == {"ok": "Grüße, 世界\nline two"}
    assert outcomes["not text"] == {"error": "TypeError: Clipboard.set_text text must be text, got int"}
    assert outcomes["unchanged"] == {"ok": "Grüße, 世界\nline two"}


def xdotool(running, *arguments: str) -> str:
    done = subprocess.run(["xdotool", *arguments], env={"DISPLAY": running.display, "PATH": os.environ["PATH"]},
                          capture_output=True, text=True, timeout=WAIT_SECONDS)
    assert done.returncode == 0, f"xdotool {arguments}: {done.stderr}"
    return done.stdout


def chooser_window(running, title: str) -> str:
    """The X window of the file chooser titled `title`, once it is on screen, with the keyboard's focus."""
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               env={"DISPLAY": running.display, "PATH": os.environ["PATH"]},
                               capture_output=True, text=True, timeout=WAIT_SECONDS)
        if found.stdout.split():
            window = found.stdout.split()[0]
            break
        if not running.running() or time.monotonic() > deadline:
            raise AssertionError(f"no file chooser {title!r} on screen:\n{running.output()}")
        time.sleep(0.1)
    # Time for GTK to draw the chooser and put the focus in it.
    time.sleep(1.0)
    xdotool(running, "windowfocus", "--sync", window)
    return window


def type_location(running, path: str) -> None:
    """Types an absolute location into the chooser as a user would (Ctrl+L, the path, Enter)."""
    xdotool(running, "key", "ctrl+l")
    time.sleep(0.3)
    xdotool(running, "type", "--delay", "30", path)
    time.sleep(0.5)
    xdotool(running, "key", "Return")


def test_the_file_chooser_answers_the_choice_or_none_when_cancelled(packaged_app, tmp_path):
    app = packaged_app()
    app.install_program(SERVICE_STEPS)
    documents = tmp_path / "documents"
    documents.mkdir()
    (documents / "notes.txt").write_text("my notes", encoding="utf-8")

    def user(running, results):
        chooser_window(running, "Open the notes")
        xdotool(running, "key", "Escape")
        wait_for_outcomes(running, results, "cancelled")
        chooser_window(running, "Open the notes")
        type_location(running, str(documents / "notes.txt"))
        wait_for_outcomes(running, results, "chosen")
        chooser_window(running, "Save the notes")
        xdotool(running, "key", "Return")
        wait_for_outcomes(running, results, "saved")
        chooser_window(running, "Where to keep them")
        type_location(running, str(documents) + "/")

    outcomes = run_steps(app, "file_picker", [
        ["bad extensions", "file_picker", "pick_files", {"allowed_extensions": "txt"}],
        ["bad name", "file_picker", "save_file", {"file_name": "../notes.txt"}],
        ["cancelled", "file_picker", "pick_files", {"dialog_title": "Open the notes", "allowed_extensions": ["txt"]}],
        ["chosen", "file_picker", "pick_files", {"dialog_title": "Open the notes", "allowed_extensions": [".txt"],
                                                 "allow_multiple": True}],
        ["saved", "file_picker", "save_file", {"dialog_title": "Save the notes", "file_name": "copy.txt"}],
        ["folder", "file_picker", "get_directory_path", {"dialog_title": "Where to keep them"}],
    ], tmp_path, user)
    assert outcomes["bad extensions"] == {
        "error": "TypeError: FilePicker.pick_files allowed_extensions must be a list of extensions such as ['txt']"}
    assert outcomes["bad name"] == {
        "error": "ValueError: FilePicker.save_file file_name must be a name without a folder, got '../notes.txt'"}
    assert outcomes["cancelled"] == {"ok": None}
    assert outcomes["chosen"] == {"ok": [str(documents / "notes.txt")]}
    saved = outcomes["saved"]["ok"]
    assert saved.startswith("/") and saved.endswith("/copy.txt"), outcomes["saved"]
    assert outcomes["folder"] == {"ok": str(documents)}


def os_release() -> dict:
    fields = {}
    for line in pathlib.Path("/etc/os-release").read_text(encoding="utf-8").splitlines():
        if "=" in line:
            key, value = line.split("=", 1)
            fields[key] = value.strip('"')
    return fields


def test_device_screens_and_connectivity_describe_this_machine(packaged_app, tmp_path):
    app = packaged_app()
    app.install_program(SERVICE_STEPS)
    outcomes = run_steps(app, "machine", [
        ["device", "device", "get", {}],
        ["screens", "screens", "monitors", {}],
        ["connectivity", "connectivity", "check", {}],
    ], tmp_path, LC_ALL="C.UTF-8")
    device = outcomes["device"]["ok"]
    release = os_release()
    assert (device["platform"], device["os_name"], device["os_version"], device["os_pretty_name"]) == (
        "linux", release["NAME"], release.get("VERSION_ID"), release["PRETTY_NAME"])
    assert device["kernel_version"] == os.uname().release and device["machine"] == os.uname().machine
    assert device["host_name"] == socket.gethostname()
    assert device["locale"] == "C.UTF-8" and device["languages"][-1] == "C"

    # Our Xvfb: one screen of 1280x800, which shows the window.
    (monitor,) = outcomes["screens"]["ok"]
    assert (monitor["x"], monitor["y"], monitor["width"], monitor["height"], monitor["scale"]) == (0, 0, 1280, 800, 1)
    assert monitor["shows_window"] is True

    connectivity = outcomes["connectivity"]["ok"]
    assert connectivity["connectivity"] in ("none", "local", "limited", "portal", "full")
    assert isinstance(connectivity["available"], bool) and isinstance(connectivity["metered"], bool)


WAKE_LOCK_STEPS = [
    ["enable", "wake_lock", "enable", {}],
    ["enabled", "wake_lock", "is_enabled", {}],
    ["enable again", "wake_lock", "enable", {}],
    ["disable", "wake_lock", "disable", {}],
    ["disabled", "wake_lock", "is_enabled", {}],
]


def test_the_wake_lock_inhibits_idle_through_the_session_manager_while_enabled(packaged_app, tmp_path):
    app = packaged_app()
    app.install_program(SERVICE_STEPS)
    with desktop_bus(tmp_path / "bus", session_manager={}) as (address, calls):
        outcomes = run_steps(app, "wake_lock", WAKE_LOCK_STEPS, tmp_path, DBUS_SESSION_BUS_ADDRESS=address)
        logged = [call for call in logged_calls(calls) if call["call"] in ("Inhibit", "Uninhibit")]
    assert [outcomes[label[0]] for label in WAKE_LOCK_STEPS] == [
        {"ok": None}, {"ok": True}, {"ok": None}, {"ok": None}, {"ok": False}]
    # One inhibition of idleness (flag 8), ended by disable.
    assert [call["call"] for call in logged] == ["Inhibit", "Uninhibit"]
    assert logged[0]["arguments"][2:] == ["The app keeps the screen on", 8]
    assert logged[1]["arguments"] == [1]


def test_without_a_session_manager_the_wake_lock_says_it_is_not_available(packaged_app, tmp_path):
    app = packaged_app()
    app.install_program(SERVICE_STEPS)
    outcomes = run_steps(app, "no_wake_lock", WAKE_LOCK_STEPS[:2], tmp_path)
    assert outcomes["enable"] == {"error": "InvokeMethodError: The wake lock is not available: no session manager "
                                           "or desktop portal on this machine granted it"}
    assert outcomes["enabled"] == {"ok": False}


@pytest.mark.parametrize(
    ("offer", "expected"),
    [
        ({"upower": {"IsPresent": True, "Percentage": 42.5, "State": 1, "Type": 2}},
         {"ok": {"level": 42.5, "state": "charging", "charging": True}}),
        ({"upower": {"IsPresent": True, "Percentage": 100.0, "State": 4, "Type": 2}},
         {"ok": {"level": 100.0, "state": "full", "charging": False}}),
        ({"upower": {"IsPresent": False, "Percentage": 0.0, "State": 0, "Type": 0}},
         {"error": "InvokeMethodError: The battery is not available: this machine has no battery"}),
        ({"session_manager": {}},
         {"error": "InvokeMethodError: The battery is not available: UPower does not run on this machine"}),
    ],
    ids=["charging", "full", "no battery", "no upower"],
)
def test_the_battery_comes_from_upower_on_the_system_bus(packaged_app, tmp_path, offer, expected):
    app = packaged_app()
    app.install_program(SERVICE_STEPS)
    with desktop_bus(tmp_path / "bus", **offer) as (address, _):
        outcomes = run_steps(app, "battery", [["battery", "battery", "state", {}]], tmp_path,
                             DBUS_SYSTEM_BUS_ADDRESS=address)
    assert outcomes["battery"] == expected


def test_what_the_desktop_cannot_do_fails_with_its_reason(packaged_app, tmp_path):
    app = packaged_app()
    app.install_program(SERVICE_STEPS)
    outcomes = run_steps(app, "unavailable", [
        # No system bus at all.
        ["battery", "battery", "state", {}],
        ["brightness", "brightness", "get", {}],
        ["set brightness", "brightness", "set", {"brightness": 0.5}],
        ["too bright", "brightness", "set", {"brightness": 2}],
        ["share", "share", "share", {"text": "hello"}],
    ], tmp_path, DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={tmp_path / 'no-bus'}")
    assert outcomes["battery"]["error"].startswith(
        "InvokeMethodError: The battery is not available: there is no system bus to ask UPower on (")
    assert outcomes["brightness"] == outcomes["set brightness"] == {
        "error": "InvokeMethodError: Screen brightness is not available on this platform"}
    assert outcomes["too bright"] == {
        "error": "ValueError: ScreenBrightness.set brightness must be between 0 and 1, got 2"}
    assert outcomes["share"] == {"error": "InvokeMethodError: Sharing is not available on this platform"}


@pytest.mark.parametrize(
    ("files", "expected"),
    [
        ({}, {"ok": {"app_id": "corvane", "name": None, "version": None}}),
        ({"app-id": "org.example.notes\n", "package-info.json": '{"name": "Notes ✎", "version": "1.4.0"}'},
         {"ok": {"app_id": "org.example.notes", "name": "Notes ✎", "version": "1.4.0"}}),
        ({"package-info.json": '{"name": "Notes"}'},
         {"error": "InvokeMethodError: The package information is not available: {folder}/package-info.json "
                   'must hold {{"name": text, "version": text}}'}),
    ],
    ids=["not made by the makers' tool", "made by it", "malformed"],
)
def test_the_package_information_is_what_the_package_records(packaged_app, tmp_path, files, expected):
    app = packaged_app()
    app.install_program(SERVICE_STEPS)
    for name, content in files.items():
        (app.folder / name).write_text(content, encoding="utf-8")
    outcomes = run_steps(app, "package", [["package", "package", "get", {}]], tmp_path)
    if "error" in expected:
        expected = {"error": expected["error"].format(folder=app.folder)}
    assert outcomes["package"] == expected


def test_a_program_started_by_hand_keeps_the_default_ids_preferences_and_has_no_package(
    packaged_app, developer_program, tmp_path
):
    results = tmp_path / "developer.jsonl"
    steps = [
        ["set", "preferences", "set", {"key": "seen", "value": True}],
        ["package", "package", "get", {}],
    ]
    program = developer_program(
        f"import os\nos.environ['E2E_STEPS'] = {json.dumps(steps)!r}\nos.environ['E2E_RESULTS'] = {str(results)!r}\n"
        + textwrap.dedent(SERVICE_STEPS)
    )
    app = packaged_app()
    running = app.start("developer_services", program.address)
    outcomes = wait_for_outcomes(running, results, "done")
    assert outcomes["set"] == {"ok": None}
    assert outcomes["package"] == {
        "error": "InvokeMethodError: The package information is not available: "
                 "the app runs in developer mode, outside its package"}
    assert json.loads(preferences_file(app).read_text(encoding="utf-8")) == {"seen": True}
