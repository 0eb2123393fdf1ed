"""The WebView control on real WebKit: one app start drives every event and
method of the control against a local HTTP server and local files, while the
test reads the screen and uses the keyboard and mouse where a user would."""

from __future__ import annotations

import json
import pathlib
import socket
import subprocess
import time

import pytest

from corvane_testing.running_app import WAIT_SECONDS
from web_content import RecordingServer

PROGRAM = r"""
import asyncio
import json
import os
import pathlib
import traceback

import tavo

SERVER = os.environ["E2E_SERVER"]
FILES = pathlib.Path(os.environ["E2E_FILES"])
SIGNALS = pathlib.Path(os.environ["E2E_SIGNALS"])
DEAD = os.environ["E2E_DEAD_ADDRESS"]
LOCAL = (FILES / "local.html").as_uri()

ALL_EVENTS = ("page_started", "page_ended", "progress", "url_change", "web_resource_error",
              "console_message", "javascript_alert_dialog")
PAGE_EVENTS = ("page_started", "page_ended", "progress", "url_change", "web_resource_error")

# Every event of every view, as [view, name, data], in arrival order.
events = []
results = {}


def handlers(view, names):
    def record(event):
        events.append([view, event.name, event.data])
    return {"on_" + name: record for name in names}


async def wait_event(view, name, data=None, after=0):
    deadline = asyncio.get_running_loop().time() + 30
    while True:
        for index in range(after, len(events)):
            seen_view, seen_name, seen_data = events[index]
            if seen_view == view and seen_name == name and (
                data is None or (data(seen_data) if callable(data) else seen_data == data)
            ):
                return index
        if asyncio.get_running_loop().time() > deadline:
            raise TimeoutError(f"no {name} {data!r} from {view}; events: {events[after:]}")
        await asyncio.sleep(0.02)


asked = 0


async def ask(web_view, view, expression):
    # The page's answer through its console: run_javascript discards values.
    global asked
    asked += 1
    tag = f"answer{asked}:"
    mark = len(events)
    await web_view.run_javascript(f"console.log({tag!r} + String({expression}))")
    index = await wait_event(view, "console_message", lambda data: data["message"].startswith(tag), mark)
    return events[index][2]["message"][len(tag):]


async def load(web_view, view, address, **arguments):
    mark = len(events)
    await web_view.load_request(address, **arguments)
    await wait_event(view, "page_ended", address, mark)
    return mark


async def title_of(web_view, expected):
    # The title reaches the UI process on its own, around the end of the load.
    deadline = asyncio.get_running_loop().time() + 10
    while True:
        title = await web_view.get_title()
        if title == expected or asyncio.get_running_loop().time() > deadline:
            return title
        await asyncio.sleep(0.05)


async def failure(coroutine):
    try:
        await coroutine
    except tavo.InvokeMethodError as error:
        return str(error)
    return None


async def signal_and_wait(step):
    (SIGNALS / f"ready-{step}").write_text("", encoding="utf-8")
    deadline = asyncio.get_running_loop().time() + 60
    while not (SIGNALS / f"go-{step}").exists():
        if asyncio.get_running_loop().time() > deadline:
            raise TimeoutError(f"the test never answered step {step}")
        await asyncio.sleep(0.02)


async def scenario(page, main, plain, late, post):
    # The start pages and what they sent.
    await wait_event("main", "page_ended", SERVER + "/start.html")
    results["main_start_events"] = [event for event in events if event[0] == "main"]
    await wait_event("post", "page_ended", SERVER + "/form-target?first")
    await wait_event("late", "page_ended", LOCAL + "?x=1")
    await wait_event("plain", "page_started", SERVER + "/alert.html?plain")

    results["current_url"] = await main.get_current_url()
    results["title"] = await title_of(main, "Start")
    results["user_agent"] = await main.get_user_agent()

    # History.
    results["can_go_back_at_start"] = await main.can_go_back()
    results["go_back_without_history"] = await main.go_back()
    results["address_after_go_back"] = await ask(main, "main", "location.href")
    await load(main, "main", SERVER + "/second.html")
    results["can_go_back"] = await main.can_go_back()
    mark = len(events)
    await main.go_back()
    await wait_event("main", "page_ended", SERVER + "/start.html", mark)
    results["can_go_forward"] = await main.can_go_forward()
    mark = len(events)
    await main.go_forward()
    await wait_event("main", "page_ended", SERVER + "/second.html", mark)
    results["can_go_forward_at_the_end"] = await main.can_go_forward()
    mark = len(events)
    await main.reload()
    await wait_event("main", "page_ended", SERVER + "/second.html", mark)

    # prevent_links: the prefix refuses, other addresses load; an empty list
    # refuses nothing.
    mark = len(events)
    await main.run_javascript("location.href = '/blocked/page.html'")
    await load(main, "main", SERVER + "/allowed.html")
    results["while_prevented"] = [event for event in events[mark:] if event[0] == "main" and event[1] == "page_started"]
    main.prevent_links = []
    page.update()
    mark = len(events)
    await main.run_javascript("location.href = '/blocked/page.html'")
    await wait_event("main", "page_ended", SERVER + "/blocked/page.html", mark)

    # The console at every level, and nothing a frame or a forged post sends.
    mark = await load(main, "main", SERVER + "/console.html")
    await ask(main, "main", "'flushed'")
    results["console"] = [
        event[2] for event in events[mark:]
        if event[0] == "main" and event[1] == "console_message" and not event[2]["message"].startswith("answer")
    ]

    # An alert with the handler: reported, answered at once, the page goes on.
    mark = len(events)
    await main.load_request(SERVER + "/alert.html")
    await wait_event("main", "console_message", lambda data: data["message"] == "after the alert", mark)
    results["alerts"] = [event[2] for event in events[mark:] if event[1] == "javascript_alert_dialog"]

    # HTML with a base address, and a local file.
    mark = len(events)
    await main.load_html("<title>Inline</title><img src='pixel.png'>", base_url=SERVER + "/base/")
    await wait_event("main", "page_ended", SERVER + "/base/", mark)
    results["inline_title"] = await title_of(main, "Inline")
    mark = len(events)
    await main.load_file(str(FILES / "local.html"))
    await wait_event("main", "page_ended", LOCAL, mark)
    results["file_title"] = await title_of(main, "Local")

    # Failures reach Python as the call's failure text.
    results["relative_file"] = await failure(main.load_file("relative.html"))
    results["file_without_path"] = await failure(page.invoke_method(main, "load_file", {}))
    results["unknown_method"] = await failure(page.invoke_method(main, "fly", {"high": True}))
    results["script_error"] = await failure(main.run_javascript("throw new Error('boom')"))
    results["request_without_url"] = await page.invoke_method(main, "load_request", {})
    results["script_without_value"] = await page.invoke_method(main, "run_javascript", {})

    # Scrolling; "x" and "y" as whole numbers.
    await load(main, "main", SERVER + "/tall.html")
    position = "scrollX + ',' + scrollY"
    await main.scroll_to(0, 300)
    results["scroll_to"] = await ask(main, "main", position)
    await main.scroll_by(5, 50)
    results["scroll_by"] = await ask(main, "main", position)
    await page.invoke_method(main, "scroll_to", {"x": 10})
    results["scroll_to_only_x"] = await ask(main, "main", position)
    await page.invoke_method(main, "scroll_to", {"x": "12", "y": 400.9})
    results["scroll_to_text_x"] = await ask(main, "main", position)
    await page.invoke_method(main, "scroll_by", {"y": 3})
    results["scroll_by_only_y"] = await ask(main, "main", position)

    # JavaScript mode: "Disabled" stops the page's scripts, "none" changes
    # nothing, "unrestricted" brings them back. The app's scripts still run.
    await page.invoke_method(main, "set_javascript_mode", {"mode": "Disabled"})
    mark = await load(main, "main", SERVER + "/script.html")
    results["disabled_title"] = await title_of(main, "Script page")
    results["disabled_app_script"] = await ask(main, "main", "'still runs'")
    await page.invoke_method(main, "set_javascript_mode", {"mode": "none"})
    mark2 = len(events)
    await main.reload()
    await wait_event("main", "page_ended", SERVER + "/script.html", mark2)
    results["none_title"] = await title_of(main, "Script page")
    results["disabled_page_console"] = [
        event[2]["message"] for event in events[mark:] if event[1] == "console_message" and event[0] == "main"
    ]
    await main.set_javascript_mode(tavo.JavaScriptMode.UNRESTRICTED)
    mark = len(events)
    await main.reload()
    await wait_event("main", "page_ended", SERVER + "/script.html", mark)
    results["unrestricted_title"] = await title_of(main, "ran")

    # Local storage.
    await load(main, "main", SERVER + "/start.html")
    await main.run_javascript("localStorage.setItem('kept', 'yes')")
    results["stored"] = await ask(main, "main", "localStorage.getItem('kept')")
    await main.clear_local_storage()
    mark = len(events)
    await main.reload()
    await wait_event("main", "page_ended", SERVER + "/start.html", mark)
    results["stored_after_clearing"] = await ask(main, "main", "localStorage.getItem('kept')")

    # Cache: a style sheet cached for an hour is fetched again only after
    # the cache was cleared.
    await load(main, "main", SERVER + "/cached.html")
    await load(main, "main", SERVER + "/start.html")
    await load(main, "main", SERVER + "/cached-again.html")
    await signal_and_wait("cache")
    await main.clear_cache()
    await load(main, "main", SERVER + "/start.html")
    await load(main, "main", SERVER + "/cached-after-clearing.html")

    # A page that cannot load.
    mark = len(events)
    await main.load_request(DEAD)
    await wait_event("main", "web_resource_error", after=mark)
    results["resource_error"] = [event[2] for event in events[mark:] if event[1] == "web_resource_error"][0]

    # Handlers added later are installed at the next rebuild.
    late.on_console_message = handlers("late", ["console_message"])["on_console_message"]
    late.on_javascript_alert_dialog = handlers("late", ["javascript_alert_dialog"])["on_javascript_alert_dialog"]
    page.update()
    mark = len(events)
    await late.load_request(SERVER + "/alert.html")
    await wait_event("late", "console_message", lambda data: data["message"] == "after the alert", mark)
    results["late_alerts"] = [event[2] for event in events[mark:] if event[1] == "javascript_alert_dialog"]

    # POST: the first load and load_request.
    results["post_can_go_back"] = await post.can_go_back()
    await load(post, "post", SERVER + "/form-target?second", method="POST")
    await load(post, "post", SERVER + "/form-target?third", method="put")

    # Zoom: the test zooms with the keyboard and the wheel.
    await load(main, "main", SERVER + "/zoom.html")
    results["width_at_start"] = int(await ask(main, "main", "innerWidth"))
    await signal_and_wait("zoom-enabled")
    results["width_zoomed"] = int(await ask(main, "main", "innerWidth"))
    await main.disable_zoom()
    await signal_and_wait("zoom-disabled")
    results["width_while_disabled"] = int(await ask(main, "main", "innerWidth"))
    await main.enable_zoom()
    await signal_and_wait("zoom-enabled-again")
    results["width_enabled_again"] = int(await ask(main, "main", "innerWidth"))

    # A view taken off the page is disposed.
    page.controls[1].controls.remove(plain)
    page.update()


def main(page):
    page.title = "Web views"
    main_view = tavo.WebView(SERVER + "/start.html", width=900, height=200, **handlers("main", ALL_EVENTS))
    # Items that are not texts are ignored (the typed API refuses them, so
    # they are put on the wire directly).
    main_view._props["prevent_links"] = [SERVER + "/blocked", 3, None]
    plain = tavo.WebView(SERVER + "/alert.html?plain", width=290, height=240, **handlers("plain", PAGE_EVENTS))
    late = tavo.WebView(LOCAL + "?x=1", width=290, height=240, **handlers("late", PAGE_EVENTS))
    post = tavo.WebView(SERVER + "/form-target?first", method="post", width=290, height=240, **handlers("post", PAGE_EVENTS))
    page.add(main_view, tavo.Row([plain, late, post]))
    results["ids"] = {}

    async def run():
        try:
            await asyncio.sleep(0)
            tree = page._tree
            results["ids"] = {name: tree.id_of(view) for name, view in
                              (("main", main_view), ("plain", plain), ("late", late), ("post", post))}
            await scenario(page, main_view, plain, late, post)
        except BaseException:
            results["failure"] = traceback.format_exc()
        (SIGNALS / "results.json").write_text(json.dumps({"results": results, "events": events}), encoding="utf-8")

    page.run_task(run)


tavo.app(main)
"""


def dead_address() -> str:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"http://127.0.0.1:{probe.getsockname()[1]}/nothing"


@pytest.fixture
def server():
    recording = RecordingServer()
    yield recording
    recording.close()


def xdotool(running, *arguments: str) -> None:
    subprocess.run(
        ["xdotool", *arguments],
        env={"DISPLAY": running.display, "PATH": "/usr/bin:/bin"},
        check=True,
        timeout=30,
    )


def wait_for_file(running, path: pathlib.Path) -> None:
    deadline = time.monotonic() + WAIT_SECONDS * 2
    results = path.with_name("results.json")
    while not path.exists():
        assert running.running(), f"the app ended:\n{running.output()}"
        if results.exists():
            failure = json.loads(results.read_text(encoding="utf-8"))["results"].get("failure")
            raise AssertionError(f"the program stopped before {path.name}: {failure}")
        assert time.monotonic() < deadline, f"{path.name} never came:\n{running.output()}"
        time.sleep(0.05)


def test_every_event_and_method_of_the_web_view(packaged_app, server, tmp_path):
    files = tmp_path / "files"
    files.mkdir()
    (files / "local.html").write_text("<!DOCTYPE html><title>Local</title><p>A local file</p>", encoding="utf-8")
    signals = tmp_path / "signals"
    signals.mkdir()
    app = packaged_app()
    app.install_program(PROGRAM)
    running = app.start(
        "web_view",
        "--debug",
        E2E_SERVER=server.base,
        E2E_FILES=str(files),
        E2E_SIGNALS=str(signals),
        E2E_DEAD_ADDRESS=dead_address(),
    )
    base = server.base
    local = (files / "local.html").as_uri()

    wait_for_file(running, signals / "ready-cache")
    # The view without an alert handler shows WebKit's own dialog; the user
    # closes it (until then that page's process waits, and so does clearing
    # the memory cache of every page).
    screen = running.wait_for(lambda screen: screen.containing("hello from the page"), "WebKit's own alert dialog")
    running.screenshot("alert-dialog")
    running.click(screen.with_text("Close"))
    running.wait_for(lambda screen: not screen.containing("hello from the page"), "the alert dialog closed")
    assert server.seen("/cached.css") == ["GET"], "a style sheet cached for an hour is not fetched again"
    (signals / "go-cache").touch()

    for step, keys in (
        ("zoom-enabled", [["key", "ctrl+equal"]]),
        ("zoom-disabled", [["key", "ctrl+equal"], ["keydown", "ctrl"], ["click", "4"], ["keyup", "ctrl"]]),
        ("zoom-enabled-again", [["keydown", "ctrl"], ["click", "5"], ["keyup", "ctrl"]]),
    ):
        wait_for_file(running, signals / f"ready-{step}")
        screen = running.screen()
        web_views = [node for node in screen.shown() if node.get("name", "").startswith("WebView#")]
        view = min(web_views, key=lambda node: node["y"])
        window = screen.window["x11_window"]
        x, y = int(view["x"] + view["width"] / 2), int(view["y"] + view["height"] / 2)
        xdotool(running, "mousemove", "--window", str(window), str(x), str(y), "click", "1")
        for action in keys:
            xdotool(running, *action)
        (signals / f"go-{step}").touch()

    wait_for_file(running, signals / "results.json")
    outcome = json.loads((signals / "results.json").read_text(encoding="utf-8"))
    results, events = outcome["results"], outcome["events"]
    assert "failure" not in results, results.get("failure", "") + "\n" + running.output()
    running.screenshot("web-views")

    def of(view, name=None):
        return [event[1:] if name is None else event[2] for event in events if event[0] == view and (name is None or event[1] == name)]

    # Start-up: the page events with their data.
    start = [event[1:] for event in results["main_start_events"] if event[1] != "progress"]
    assert sorted(start[:-1]) == [["page_started", base + "/start.html"], ["url_change", base + "/start.html"]]
    assert start[-1] == ["page_ended", base + "/start.html"]
    progress = [event[2] for event in results["main_start_events"] if event[1] == "progress"]
    assert progress and progress[-1] == 100 and all(isinstance(value, int) and 0 <= value <= 100 for value in progress)
    assert results["current_url"] == base + "/start.html"
    assert results["title"] == "Start"
    assert "AppleWebKit" in results["user_agent"]

    # History.
    assert results["can_go_back_at_start"] is False
    assert results["go_back_without_history"] is None
    assert results["address_after_go_back"] == base + "/start.html"
    assert results["can_go_back"] is True and results["can_go_forward"] is True
    assert results["can_go_forward_at_the_end"] is False
    assert server.seen("/second.html").count("GET") >= 2

    # prevent_links.
    assert results["while_prevented"] == [["main", "page_started", base + "/allowed.html"]]
    assert server.seen("/blocked/page.html") == ["GET"], "loaded once, after the list was emptied"

    # The console level mapping; nothing from the frame or a forged post.
    assert results["console"] == [
        {"message": "a debug line", "severity_level": "debug"},
        {"message": "an error line", "severity_level": "error"},
        {"message": "an info line", "severity_level": "info"},
        {"message": 'a log line 2 {"k":[1]}', "severity_level": "log"},
        {"message": "a warning line", "severity_level": "warning"},
    ]
    assert server.seen("/frame.html") == ["GET"], "the frame did load"

    # Alerts: with the handler at a build, and with one added later.
    assert results["alerts"] == [{"message": "hello from the page", "url": base + "/alert.html"}]
    assert results["late_alerts"] == [{"message": "hello from the page", "url": base + "/alert.html"}]
    assert "javascript_alert_dialog" not in [event[1] for event in events if event[0] == "plain"]

    # Loading HTML and files.
    assert results["inline_title"] == "Inline"
    assert server.seen("/base/pixel.png") == ["GET"]
    assert results["file_title"] == "Local"
    assert [local + "?x=1"] == of("late", "page_started")[:1]

    # Failures.
    assert "relative.html" in results["relative_file"]
    assert results["file_without_path"] == 'WebView.load_file needs the text argument "path"'
    assert results["unknown_method"] == "Unknown WebView method: fly"
    assert "boom" in results["script_error"]
    assert results["request_without_url"] is None and results["script_without_value"] is None

    # Scrolling.
    assert results["scroll_to"] == "0,300"
    assert results["scroll_by"] == "5,350"
    assert results["scroll_to_only_x"] == "5,350"
    assert results["scroll_to_text_x"] == "12,400"
    assert results["scroll_by_only_y"] == "12,400"

    # JavaScript mode.
    assert results["disabled_title"] == "Script page"
    assert results["disabled_app_script"] == "still runs"
    assert results["none_title"] == "Script page"
    assert "script ran" not in results["disabled_page_console"]
    assert results["unrestricted_title"] == "ran"

    # Storage and cache.
    assert results["stored"] == "yes"
    assert results["stored_after_clearing"] == "null"
    assert server.seen("/cached.css") == ["GET", "GET"]

    # A page that cannot load.
    assert isinstance(results["resource_error"], str) and results["resource_error"]

    # POST requests reach the server as POST; "put" means GET.
    assert server.seen("/form-target?first") == ["POST"]
    assert server.seen("/form-target?second") == ["POST"]
    assert server.seen("/form-target?third") == ["GET"]
    assert of("post", "page_started")[0] == base + "/form-target?first"
    assert "about:blank" not in [data for name, data in of("post") if name in ("page_started", "page_ended", "url_change")]

    # Zoom: the keyboard zooms in; while disabled neither keys nor the wheel
    # change the level; enabled again, the wheel zooms back out.
    assert results["width_zoomed"] < results["width_at_start"]
    assert results["width_while_disabled"] == results["width_zoomed"]
    assert results["width_enabled_again"] > results["width_zoomed"]

    # The debug output.
    ids = results["ids"]
    output = running.log_path.read_text(encoding="utf-8", errors="replace")
    for view_id in ids.values():
        assert f"WebViewControl build: {view_id}" in output
    assert f"WebViewControl dispose: {ids['plain']}" in output
    assert f"WebView: {local}?x=1 is not a valid local file path: " in output
    assert "WebView.reload({})" in output
    assert 'WebView.scroll_to({"x":"12","y":400.9})' in output
