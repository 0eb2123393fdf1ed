"""The desktop services' Python surface: what each sends, what it makes of the
answer, and the input it refuses before anything is sent."""

from __future__ import annotations

import asyncio
import time

import pytest

import tavo


def _services_page(outcomes: list, calls):
    """A page whose button runs `calls(page)` (a coroutine function) and records what it returns or raises."""

    def main(page):
        async def run(_event):
            try:
                outcomes.append(("ok", await calls(page)))
            except Exception as error:
                outcomes.append(("error", f"{type(error).__name__}: {error}"))

        page.add(tavo.FilledButton("go", on_click=run))

    return main


def _answer_next_call(client, **answer):
    call = client.wait_for(lambda m: m["type"] == "invoke_method")
    client.send({"type": "method_result", "call_id": call["call_id"], **answer})
    return call


def test_each_service_method_sends_its_page_method_and_returns_the_answer(start_app):
    outcomes = []
    cases = [
        (lambda: tavo.Preferences().get("theme", "light"), "preferences_get", {"key": "theme"},
         {"found": False}, "light"),
        (lambda: tavo.Preferences().get("theme", "light"), "preferences_get", {"key": "theme"},
         {"found": True, "value": None}, None),
        (lambda: tavo.Preferences().set("notes", [{"a": 1.5}]), "preferences_set",
         {"key": "notes", "value": [{"a": 1.5}]}, None, None),
        (lambda: tavo.Preferences().remove("notes"), "preferences_remove", {"key": "notes"}, True, True),
        (lambda: tavo.Preferences().keys(), "preferences_keys", {}, ["a", "b"], ["a", "b"]),
        (lambda: tavo.Preferences().clear(), "preferences_clear", {}, None, None),
        (lambda: tavo.Clipboard().set_text("x"), "clipboard_set_text", {"text": "x"}, None, None),
        (lambda: tavo.Clipboard().get_text(), "clipboard_get_text", {}, None, None),
        (lambda: tavo.FilePicker().pick_files(allowed_extensions=["txt"], allow_multiple=True), "pick_files",
         {"dialogTitle": None, "allowedExtensions": ["txt"], "allowMultiple": True}, ["/a.txt"], ["/a.txt"]),
        (lambda: tavo.FilePicker().save_file(file_name="n.txt"), "save_file",
         {"dialogTitle": None, "fileName": "n.txt", "allowedExtensions": None}, "/n.txt", "/n.txt"),
        (lambda: tavo.FilePicker().get_directory_path(dialog_title="Where"), "get_directory_path",
         {"dialogTitle": "Where"}, None, None),
        (lambda: tavo.Connectivity().check(), "connectivity", {},
         {"connectivity": "limited", "available": True, "metered": False},
         tavo.ConnectivityState("limited", True, False)),
        (lambda: tavo.DeviceInformation().get(), "device_info", {},
         {"platform": "linux", "osName": "Debian GNU/Linux", "osVersion": "12", "osPrettyName": None,
          "kernelVersion": "6.1", "machine": "x86_64", "hostName": "h", "locale": "C", "languages": ["C"]},
         tavo.DeviceInfo("linux", "Debian GNU/Linux", "12", None, "6.1", "x86_64", "h", "C", ["C"])),
        (lambda: tavo.Screens().monitors(), "screens", {},
         {"monitors": [{"connector": "DP-1", "manufacturer": None, "model": None, "x": 0, "y": 0, "width": 1920,
                        "height": 1080, "scale": 2, "refreshRate": 60.0, "widthMm": 600, "heightMm": 340,
                        "showsWindow": True}]},
         [tavo.Monitor("DP-1", None, None, 0, 0, 1920, 1080, 2, 60.0, 600, 340, True)]),
        (lambda: tavo.WakeLock().is_enabled(), "wake_lock_is_enabled", {}, True, True),
        (lambda: tavo.Battery().state(), "battery", {}, {"level": 50.0, "state": "discharging", "charging": False},
         tavo.BatteryState(50.0, "discharging", False)),
    ]
    pending = list(cases)

    async def calls(page):
        return await pending.pop(0)[0]()

    _, client = start_app(_services_page(outcomes, calls))
    client.register()
    client.wait_until(lambda: client.find("FilledButton"))
    for _, method, args, answer, expected in cases:
        client.click("go")
        call = _answer_next_call(client, result=answer)
        assert (call["id"], call["method"], call["args"]) == (0, method, args)
        client.wait_until(lambda: outcomes)
        assert outcomes.pop() == ("ok", expected), method


def test_the_file_picker_waits_for_the_user_beyond_the_method_time_limit(start_app):
    outcomes = []

    async def calls(page):
        return await tavo.FilePicker().pick_files()

    _, client = start_app(_services_page(outcomes, calls), method_timeout=0.2)
    client.register()
    client.wait_until(lambda: client.find("FilledButton"))
    client.click("go")
    call = client.wait_for(lambda m: m["type"] == "invoke_method")
    # The user takes longer than any other call may.
    time.sleep(0.6)
    assert outcomes == []
    client.send({"type": "method_result", "call_id": call["call_id"], "result": None})
    client.wait_until(lambda: outcomes)
    assert outcomes == [("ok", None)]


def test_a_service_error_reaches_the_program_with_the_clients_text(start_app):
    outcomes = []

    async def calls(page):
        return await tavo.Preferences().keys()

    _, client = start_app(_services_page(outcomes, calls))
    client.register()
    client.wait_until(lambda: client.find("FilledButton"))
    client.click("go")
    _answer_next_call(client, error="The preferences are not available: the app's data folder is not known")
    client.wait_until(lambda: outcomes)
    assert outcomes == [("error", "InvokeMethodError: The preferences are not available: "
                                  "the app's data folder is not known")]


@pytest.mark.parametrize(
    ("call", "error"),
    [
        (lambda: tavo.Preferences().set("k", {1: "a"}), "TypeError: Preferences.set value has a key that is not text: 1"),
        (lambda: tavo.Preferences().set("k", [float("nan")]),
         "ValueError: Preferences.set value[0] must be a finite number, got nan"),
        (lambda: tavo.Preferences().set("k", {"a": (1, 2)}),
         "TypeError: Preferences.set value['a'] must be None, a bool, a number, text, a list or a dict with text "
         "keys, got tuple"),
        (lambda: tavo.Preferences().get(""), "ValueError: Preferences.get key must not be empty"),
        (lambda: tavo.Preferences().remove(None), "TypeError: Preferences.remove key must be text, got NoneType"),
        (lambda: tavo.Clipboard().set_text(b"x"), "TypeError: Clipboard.set_text text must be text, got bytes"),
        (lambda: tavo.FilePicker().pick_files(allowed_extensions=["*.txt"]),
         "ValueError: FilePicker.pick_files allowed_extensions holds '*.txt', not an extension such as 'txt'"),
        (lambda: tavo.FilePicker().pick_files(allow_multiple="yes"),
         "TypeError: FilePicker.pick_files allow_multiple must be True or False, got 'yes'"),
        (lambda: tavo.FilePicker().save_file(file_name="a/b"),
         "ValueError: FilePicker.save_file file_name must be a name without a folder, got 'a/b'"),
        (lambda: tavo.Preferences().keys(),
         "RuntimeError: Preferences needs a page: use it in a page's handler or task, or pass the page"),
    ],
)
def test_bad_input_fails_before_anything_is_sent(call, error):
    # No page at all: a check that passed would end in "needs a page" instead.
    with pytest.raises(Exception) as raised:
        asyncio.run(call())
    assert f"{type(raised.value).__name__}: {raised.value}" == error


def test_the_pages_service_events_are_sent_only_while_handled(start_app):
    changes = []

    def main(page):
        page.on_connectivity_change = lambda event: changes.append(tavo.ConnectivityState.from_client(event.data))
        page.add(tavo.Text("watching"))

    _, client = start_app(main)
    client.register()
    client.wait_until(lambda: "watching" in client.texts())
    (page,) = client.find("Page")
    assert page["props"].get("on_connectivity_change") is True
    assert "on_screen_change" not in page["props"]
    client.event(0, "connectivity_change", {"connectivity": "none", "available": False, "metered": False})
    client.wait_until(lambda: changes)
    assert changes == [tavo.ConnectivityState("none", False, False)]


def test_a_service_takes_only_a_page():
    with pytest.raises(TypeError, match=r"FilePicker\(\) takes a tavo.Page, got str"):
        tavo.FilePicker("page")
