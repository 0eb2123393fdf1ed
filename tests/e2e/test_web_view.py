"""The WebView control on real WebKit: one app start (a module-scoped
fixture) drives every event and method of the control against a local HTTP
server and local files, step by step, while the fixture reads the screen and
uses the keyboard and mouse where a user would; each test checks what one
step found."""

from __future__ import annotations

import dataclasses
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
# By step: what it found, or why it failed.
results = {}
failed = {}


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


async def start(page, main, plain, late, post):
    # The start pages and what they sent.
    await wait_event("main", "page_ended", SERVER + "/start.html")
    out = {"main_events": [event for event in events if event[0] == "main"]}
    await wait_event("post", "page_ended", SERVER + "/form-target?first")
    await wait_event("late", "page_ended", LOCAL + "?x=1")
    await wait_event("plain", "page_started", SERVER + "/alert.html?plain")
    out["current_url"] = await main.get_current_url()
    out["title"] = await title_of(main, "Start")
    out["user_agent"] = await main.get_user_agent()
    return out


async def history(page, main, plain, late, post):
    out = {"can_go_back_at_start": await main.can_go_back(), "go_back_without_history": await main.go_back()}
    out["address_after_go_back"] = await ask(main, "main", "location.href")
    await load(main, "main", SERVER + "/second.html")
    out["can_go_back"] = await main.can_go_back()
    mark = len(events)
    await main.go_back()
    await wait_event("main", "page_ended", SERVER + "/start.html", mark)
    out["can_go_forward"] = await main.can_go_forward()
    mark = len(events)
    await main.go_forward()
    await wait_event("main", "page_ended", SERVER + "/second.html", mark)
    out["can_go_forward_at_the_end"] = await main.can_go_forward()
    mark = len(events)
    await main.reload()
    await wait_event("main", "page_ended", SERVER + "/second.html", mark)
    return out


async def prevent_links(page, main, plain, late, post):
    # The prefix refuses, other addresses load; an empty list refuses nothing.
    mark = len(events)
    await main.run_javascript("location.href = '/blocked/page.html'")
    await load(main, "main", SERVER + "/allowed.html")
    out = {"while_prevented": [event for event in events[mark:] if event[0] == "main" and event[1] == "page_started"]}
    main.prevent_links = []
    page.update()
    mark = len(events)
    await main.run_javascript("location.href = '/blocked/page.html'")
    await wait_event("main", "page_ended", SERVER + "/blocked/page.html", mark)
    return out


async def console(page, main, plain, late, post):
    # The console at every level, and nothing a frame or a forged post sends.
    mark = await load(main, "main", SERVER + "/console.html")
    await ask(main, "main", "'flushed'")
    return {"messages": [
        event[2] for event in events[mark:]
        if event[0] == "main" and event[1] == "console_message" and not event[2]["message"].startswith("answer")
    ]}


async def alerts(page, main, plain, late, post):
    # With the handler: reported, answered at once, the page goes on.
    mark = len(events)
    await main.load_request(SERVER + "/alert.html")
    await wait_event("main", "console_message", lambda data: data["message"] == "after the alert", mark)
    return {"alerts": [event[2] for event in events[mark:] if event[1] == "javascript_alert_dialog"]}


async def html_and_files(page, main, plain, late, post):
    mark = len(events)
    await main.load_html("<title>Inline</title><img src='pixel.png'>", base_url=SERVER + "/base/")
    await wait_event("main", "page_ended", SERVER + "/base/", mark)
    out = {"inline_title": await title_of(main, "Inline")}
    mark = len(events)
    await main.load_file(str(FILES / "local.html"))
    await wait_event("main", "page_ended", LOCAL, mark)
    out["file_title"] = await title_of(main, "Local")
    return out


async def failures(page, main, plain, late, post):
    # Failures reach Python as the call's failure text.
    return {
        "relative_file": await failure(main.load_file("relative.html")),
        "file_without_path": await failure(page.invoke_method(main, "load_file", {})),
        "unknown_method": await failure(page.invoke_method(main, "fly", {"high": True})),
        "script_error": await failure(main.run_javascript("throw new Error('boom')")),
        "request_without_url": await page.invoke_method(main, "load_request", {}),
        "script_without_value": await page.invoke_method(main, "run_javascript", {}),
    }


async def scrolling(page, main, plain, late, post):
    # "x" and "y" as whole numbers.
    await load(main, "main", SERVER + "/tall.html")
    position = "scrollX + ',' + scrollY"
    await main.scroll_to(0, 300)
    out = {"scroll_to": await ask(main, "main", position)}
    await main.scroll_by(5, 50)
    out["scroll_by"] = await ask(main, "main", position)
    await page.invoke_method(main, "scroll_to", {"x": 10})
    out["scroll_to_only_x"] = await ask(main, "main", position)
    await page.invoke_method(main, "scroll_to", {"x": "12", "y": 400.9})
    out["scroll_to_text_x"] = await ask(main, "main", position)
    await page.invoke_method(main, "scroll_by", {"y": 3})
    out["scroll_by_only_y"] = await ask(main, "main", position)
    return out


async def javascript_mode(page, main, plain, late, post):
    # "Disabled" stops the page's scripts, "none" changes nothing,
    # "unrestricted" brings them back. The app's scripts still run.
    await page.invoke_method(main, "set_javascript_mode", {"mode": "Disabled"})
    mark = await load(main, "main", SERVER + "/script.html")
    out = {"disabled_title": await title_of(main, "Script page"), "disabled_app_script": await ask(main, "main", "'still runs'")}
    await page.invoke_method(main, "set_javascript_mode", {"mode": "none"})
    mark2 = len(events)
    await main.reload()
    await wait_event("main", "page_ended", SERVER + "/script.html", mark2)
    out["none_title"] = await title_of(main, "Script page")
    out["disabled_page_console"] = [
        event[2]["message"] for event in events[mark:] if event[1] == "console_message" and event[0] == "main"
    ]
    await main.set_javascript_mode(tavo.JavaScriptMode.UNRESTRICTED)
    mark = len(events)
    await main.reload()
    await wait_event("main", "page_ended", SERVER + "/script.html", mark)
    out["unrestricted_title"] = await title_of(main, "ran")
    return out


async def local_storage(page, main, plain, late, post):
    await load(main, "main", SERVER + "/start.html")
    await main.run_javascript("localStorage.setItem('kept', 'yes')")
    out = {"stored": await ask(main, "main", "localStorage.getItem('kept')")}
    await main.clear_local_storage()
    mark = len(events)
    await main.reload()
    await wait_event("main", "page_ended", SERVER + "/start.html", mark)
    out["stored_after_clearing"] = await ask(main, "main", "localStorage.getItem('kept')")
    return out


async def cache(page, main, plain, late, post):
    # A style sheet cached for an hour is fetched again only after the
    # cache was cleared; the test counts the fetches.
    await load(main, "main", SERVER + "/cached.html")
    await load(main, "main", SERVER + "/start.html")
    await load(main, "main", SERVER + "/cached-again.html")
    await signal_and_wait("cache")
    await main.clear_cache()
    await load(main, "main", SERVER + "/start.html")
    await load(main, "main", SERVER + "/cached-after-clearing.html")
    return {}


async def load_errors(page, main, plain, late, post):
    # A page that cannot load, and loads that WebKit refuses before any byte
    # moves: a port that browsers block, a scheme it cannot load.
    out = {}
    for name, address in (("dead", DEAD), ("blocked_port", "http://127.0.0.1:9/page.html"),
                          ("unknown_scheme", "corvane-nowhere://page")):
        # Each from a page that has finished loading: WebKit's error page for
        # the load before may still be loading, and a load that WebKit refuses
        # does not take its place, so that error page would end last.
        await load(main, "main", SERVER + "/start.html")
        mark = len(events)
        await main.load_request(address)
        index = await wait_event("main", "web_resource_error", after=mark)
        out[name] = events[index][2]
    await load(main, "main", SERVER + "/start.html")
    return out


async def late_handlers(page, main, plain, late, post):
    # Handlers added later are installed at the next rebuild.
    late.on_console_message = handlers("late", ["console_message"])["on_console_message"]
    late.on_javascript_alert_dialog = handlers("late", ["javascript_alert_dialog"])["on_javascript_alert_dialog"]
    page.update()
    mark = len(events)
    await late.load_request(SERVER + "/alert.html")
    await wait_event("late", "console_message", lambda data: data["message"] == "after the alert", mark)
    return {"alerts": [event[2] for event in events[mark:] if event[1] == "javascript_alert_dialog"]}


async def post_requests(page, main, plain, late, post):
    # The first load was a POST; then load_request with both methods.
    out = {"can_go_back_after_the_first": await post.can_go_back()}
    await load(post, "post", SERVER + "/form-target?second", method="POST")
    await load(post, "post", SERVER + "/form-target?third", method="put")
    return out


async def post_then_back(page, main, plain, late, post):
    # Back from the page a POST loaded is the page before it.
    await load(post, "post", SERVER + "/allowed.html")
    await load(post, "post", SERVER + "/form-target?fourth", method="POST")
    mark = len(events)
    await post.go_back()
    index = await wait_event("post", "page_ended", after=mark)
    return {"ended_after_going_back": events[index][2], "address_after_going_back": await post.get_current_url()}


async def post_interrupted(page, main, plain, late, post):
    # A load that starts while a POST still waits for its blank document:
    # the POST gives way, and the view reports that load and every later one.
    mark = len(events)
    posting = asyncio.ensure_future(failure(post.load_request(SERVER + "/form-target?interrupted", method="POST")))
    await asyncio.sleep(0)
    await post.load_request(SERVER + "/second.html")
    await wait_event("post", "page_ended", SERVER + "/second.html", mark)
    out = {"post_failure": await posting}
    await load(post, "post", SERVER + "/start.html")
    out["events"] = [event[1:] for event in events[mark:] if event[0] == "post" and event[1] != "progress"]
    return out


async def zoom(page, main, plain, late, post):
    # The test zooms with the keyboard and the wheel.
    await load(main, "main", SERVER + "/zoom.html")
    out = {"width_at_start": int(await ask(main, "main", "innerWidth"))}
    await signal_and_wait("zoom-enabled")
    out["width_zoomed"] = int(await ask(main, "main", "innerWidth"))
    await main.disable_zoom()
    await signal_and_wait("zoom-disabled")
    out["width_while_disabled"] = int(await ask(main, "main", "innerWidth"))
    await main.enable_zoom()
    await signal_and_wait("zoom-enabled-again")
    out["width_enabled_again"] = int(await ask(main, "main", "innerWidth"))
    return out


async def dispose(page, main, plain, late, post):
    # A view taken off the page is disposed.
    page.controls[1].controls.remove(plain)
    page.update()
    return {}


# In order: each step starts from what the ones before left. A step that
# fails is recorded and the next one goes on.
STEPS = [start, history, prevent_links, console, alerts, html_and_files, failures, scrolling, javascript_mode,
         local_storage, cache, load_errors, late_handlers, post_requests, post_then_back, post_interrupted, zoom,
         dispose]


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
        await asyncio.sleep(0)
        tree = page._tree
        results["ids"] = {name: tree.id_of(view) for name, view in
                          (("main", main_view), ("plain", plain), ("late", late), ("post", post))}
        for step in STEPS:
            try:
                results[step.__name__] = await step(page, main_view, plain, late, post)
            except BaseException:
                failed[step.__name__] = traceback.format_exc()
                (SIGNALS / f"failed-{step.__name__}").write_text("", encoding="utf-8")
        (SIGNALS / "results.json").write_text(json.dumps({"results": results, "failed": failed, "events": events}),
                                              encoding="utf-8")

    page.run_task(run)


tavo.app(main)
"""


def dead_address() -> str:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"http://127.0.0.1:{probe.getsockname()[1]}/nothing"


@pytest.fixture(scope="module")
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


def reached(running, signals: pathlib.Path, signal: str, step: str) -> bool:
    """Waits until the program is ready for the user's part of `step`;
    False when that step failed before it got there."""
    deadline = time.monotonic() + WAIT_SECONDS * 2
    while not (signals / f"ready-{signal}").exists():
        if (signals / f"failed-{step}").exists():
            return False
        assert running.running(), f"the app ended:\n{running.output()}"
        assert not (signals / "results.json").exists(), f"the program ended before {signal}"
        assert time.monotonic() < deadline, f"ready-{signal} never came:\n{running.output()}"
        time.sleep(0.05)
    return True


@dataclasses.dataclass
class WebViewRun:
    results: dict
    failed: dict
    events: list
    # What the test saw while it played the user.
    seen: dict
    base: str
    local: str
    # The app's whole debug output.
    output: str

    def step(self, name: str) -> dict:
        """What the program's step found; its failure fails the test that asks."""
        if name in self.failed:
            raise AssertionError(f"the program's step {name} failed:\n{self.failed[name]}")
        return self.results[name]

    def of(self, view: str, name: str) -> list:
        return [event[2] for event in self.events if event[0] == view and event[1] == name]


@pytest.fixture(scope="module")
def web_view_run(module_packaged_app, server, tmp_path_factory) -> WebViewRun:
    """One app start drives every step of the program above, while this
    fixture plays the user where a step needs one; the tests below each
    read what one step found."""
    files = tmp_path_factory.mktemp("files")
    (files / "local.html").write_text("<!DOCTYPE html><title>Local</title><p>A local file</p>", encoding="utf-8")
    signals = tmp_path_factory.mktemp("signals")
    app = module_packaged_app()
    app.install_program(PROGRAM)
    running = app.start(
        "web_view",
        "--debug",
        E2E_SERVER=server.base,
        E2E_FILES=str(files),
        E2E_SIGNALS=str(signals),
        E2E_DEAD_ADDRESS=dead_address(),
    )
    seen = {}

    if reached(running, signals, "cache", "cache"):
        # The view without an alert handler shows WebKit's own dialog; the
        # user closes it (until then that page's process waits, and so does
        # clearing the memory cache of every page).
        screen = running.wait_for(lambda screen: screen.containing("hello from the page"), "WebKit's own alert dialog")
        running.screenshot("alert-dialog")
        running.click(screen.with_text("Close"))
        running.wait_for(lambda screen: not screen.containing("hello from the page"), "the alert dialog closed")
        seen["cached_css_before_clearing"] = server.seen("/cached.css")
        (signals / "go-cache").touch()

    for signal, keys in (
        ("zoom-enabled", [["key", "ctrl+equal"]]),
        ("zoom-disabled", [["key", "ctrl+equal"], ["keydown", "ctrl"], ["click", "4"], ["keyup", "ctrl"]]),
        ("zoom-enabled-again", [["keydown", "ctrl"], ["click", "5"], ["keyup", "ctrl"]]),
    ):
        if not reached(running, signals, signal, "zoom"):
            break
        screen = running.screen()
        web_views = [node for node in screen.shown() if node.get("name", "").startswith("WebView#")]
        view = min(web_views, key=lambda node: node["y"])
        window = screen.window["x11_window"]
        x, y = int(view["x"] + view["width"] / 2), int(view["y"] + view["height"] / 2)
        xdotool(running, "mousemove", "--window", str(window), str(x), str(y), "click", "1")
        for action in keys:
            xdotool(running, *action)
        (signals / f"go-{signal}").touch()

    running.wait_for_file(signals / "results.json", "the program's results", timeout=WAIT_SECONDS * 2)
    running.screenshot("web-views")
    outcome = json.loads((signals / "results.json").read_text(encoding="utf-8"))
    return WebViewRun(outcome["results"], outcome["failed"], outcome["events"], seen, server.base,
                      (files / "local.html").as_uri(), running.log_path.read_text(encoding="utf-8", errors="replace"))


def test_every_step_of_the_program_ran(web_view_run):
    assert web_view_run.failed == {}


def test_start_page_events_and_what_the_view_says_of_its_page(web_view_run):
    found, base = web_view_run.step("start"), web_view_run.base
    start = [event[1:] for event in found["main_events"] if event[1] != "progress"]
    assert sorted(start[:-1]) == [["page_started", base + "/start.html"], ["url_change", base + "/start.html"]]
    assert start[-1] == ["page_ended", base + "/start.html"]
    progress = [event[2] for event in found["main_events"] if event[1] == "progress"]
    assert progress and progress[-1] == 100 and all(isinstance(value, int) and 0 <= value <= 100 for value in progress)
    assert found["current_url"] == base + "/start.html"
    assert found["title"] == "Start"
    assert "AppleWebKit" in found["user_agent"]


def test_history(web_view_run, server):
    found = web_view_run.step("history")
    assert found["can_go_back_at_start"] is False
    assert found["go_back_without_history"] is None
    assert found["address_after_go_back"] == web_view_run.base + "/start.html"
    assert found["can_go_back"] is True and found["can_go_forward"] is True
    assert found["can_go_forward_at_the_end"] is False
    assert server.seen("/second.html").count("GET") >= 2


def test_prevent_links(web_view_run, server):
    found = web_view_run.step("prevent_links")
    assert found["while_prevented"] == [["main", "page_started", web_view_run.base + "/allowed.html"]]
    assert server.seen("/blocked/page.html") == ["GET"], "loaded once, after the list was emptied"


def test_console_levels_and_nothing_from_a_frame_or_a_forged_post(web_view_run, server):
    assert web_view_run.step("console")["messages"] == [
        {"message": "a debug line", "severity_level": "debug"},
        {"message": "an error line", "severity_level": "error"},
        {"message": "an info line", "severity_level": "info"},
        {"message": 'a log line 2 {"k":[1]}', "severity_level": "log"},
        {"message": "a warning line", "severity_level": "warning"},
    ]
    assert server.seen("/frame.html") == ["GET"], "the frame did load"


def test_alerts_with_a_handler_at_the_build_or_added_later(web_view_run):
    alert = {"message": "hello from the page", "url": web_view_run.base + "/alert.html"}
    assert web_view_run.step("alerts")["alerts"] == [alert]
    assert web_view_run.step("late_handlers")["alerts"] == [alert]
    assert "javascript_alert_dialog" not in [event[1] for event in web_view_run.events if event[0] == "plain"]


def test_loading_html_and_files(web_view_run, server):
    found = web_view_run.step("html_and_files")
    assert found["inline_title"] == "Inline"
    assert server.seen("/base/pixel.png") == ["GET"]
    assert found["file_title"] == "Local"
    assert web_view_run.of("late", "page_started")[:1] == [web_view_run.local + "?x=1"]


def test_failures_reach_python_as_the_calls_failure(web_view_run):
    found = web_view_run.step("failures")
    assert "relative.html" in found["relative_file"]
    assert found["file_without_path"] == 'WebView.load_file needs the text argument "path"'
    assert found["unknown_method"] == "Unknown WebView method: fly"
    assert "boom" in found["script_error"]
    assert found["request_without_url"] is None and found["script_without_value"] is None


def test_scrolling(web_view_run):
    assert web_view_run.step("scrolling") == {
        "scroll_to": "0,300", "scroll_by": "5,350", "scroll_to_only_x": "5,350", "scroll_to_text_x": "12,400",
        "scroll_by_only_y": "12,400",
    }


def test_javascript_mode(web_view_run):
    found = web_view_run.step("javascript_mode")
    assert found["disabled_title"] == "Script page"
    assert found["disabled_app_script"] == "still runs"
    assert found["none_title"] == "Script page"
    assert "script ran" not in found["disabled_page_console"]
    assert found["unrestricted_title"] == "ran"


def test_local_storage_and_cache_are_cleared(web_view_run, server):
    found = web_view_run.step("local_storage")
    assert (found["stored"], found["stored_after_clearing"]) == ("yes", "null")
    web_view_run.step("cache")
    assert web_view_run.seen["cached_css_before_clearing"] == ["GET"], "a style sheet cached for an hour is not fetched again"
    assert server.seen("/cached.css") == ["GET", "GET"]


def test_every_failed_load_is_reported(web_view_run):
    # Refused before any byte moved (a blocked port, an unknown scheme) like
    # a server that is not there.
    for name, description in web_view_run.step("load_errors").items():
        assert isinstance(description, str) and description, name


def test_post_requests_reach_the_server_as_post(web_view_run, server):
    found = web_view_run.step("post_requests")
    assert server.seen("/form-target?first") == ["POST"]
    assert server.seen("/form-target?second") == ["POST"]
    assert server.seen("/form-target?third") == ["GET"], '"put" means GET'
    assert web_view_run.of("post", "page_started")[0] == web_view_run.base + "/form-target?first"
    assert found["can_go_back_after_the_first"] is False, "the blank document a POST starts from is no page"
    assert "about:blank" not in [data for view, name, data in web_view_run.events
                                 if view == "post" and name in ("page_started", "page_ended", "url_change")]


def test_going_back_after_a_post_returns_to_the_page_before_it(web_view_run, server):
    found = web_view_run.step("post_then_back")
    assert server.seen("/form-target?fourth") == ["POST"]
    assert found["address_after_going_back"] == web_view_run.base + "/allowed.html"
    assert found["ended_after_going_back"] == web_view_run.base + "/allowed.html"


def test_a_load_during_a_post_gives_the_post_up_and_keeps_the_events_coming(web_view_run, server):
    found, base = web_view_run.step("post_interrupted"), web_view_run.base
    assert found["post_failure"] == "another request was loaded before this POST request was sent"
    assert server.seen("/form-target?interrupted") == []
    page_events = [event for event in found["events"] if event[0] in ("page_started", "page_ended")]
    assert page_events == [["page_started", base + "/second.html"], ["page_ended", base + "/second.html"],
                           ["page_started", base + "/start.html"], ["page_ended", base + "/start.html"]]


def test_zoom_by_keyboard_and_wheel_follows_enable_and_disable(web_view_run):
    # The keyboard zooms in; while disabled neither keys nor the wheel
    # change the level; enabled again, the wheel zooms back out.
    found = web_view_run.step("zoom")
    assert found["width_zoomed"] < found["width_at_start"]
    assert found["width_while_disabled"] == found["width_zoomed"]
    assert found["width_enabled_again"] > found["width_zoomed"]


def test_debug_output(web_view_run):
    ids, output, local = web_view_run.results["ids"], web_view_run.output, web_view_run.local
    for view_id in ids.values():
        assert f"WebViewControl build: {view_id}" in output
    assert f"WebViewControl dispose: {ids['plain']}" in output
    assert f"WebView: {local}?x=1 is not a valid local file path: " in output
    assert "WebView.reload({})" in output
    assert 'WebView.scroll_to({"x":"12","y":400.9})' in output
    # Every handler installed once, at its first build.
    assert "is not available on this platform" not in output
