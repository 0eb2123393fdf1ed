"""A page seen through a client that speaks docs/protocol.md, over every transport."""

import asyncio
import threading

import pytest

import tavo
from tavo.app import failure_report


def test_registration_is_accepted_then_the_page_follows(start_app):
    def main(page):
        page.title = "Notes"
        page.add(tavo.Text("Hello"))

    _, client = start_app(main)
    accepted = client.register()
    assert accepted == {"type": "register_accepted", "protocol": 1}
    assert client.received == [accepted]
    client.wait_until(lambda: client.texts() == ["Hello"])
    page = client.tree[0]
    assert page["type"] == "Page"
    assert page["props"] == {"title": "Notes", "on_close": True, "on_resize": True}
    (text,) = client.find("Text")
    assert page["children"] == {"controls": [text["id"]]}


def test_main_may_be_a_coroutine_function(start_app):
    async def main(page):
        await asyncio.sleep(0)
        page.add(tavo.Text("async"))

    _, client = start_app(main)
    client.register()
    client.wait_until(lambda: client.texts() == ["async"])


@pytest.mark.parametrize("adds", [2, 0])
def test_the_acceptance_comes_with_the_first_description_of_the_page(start_app, adds):
    # The client draws the page in the frame its boot screen goes in: no
    # empty page goes before the one the page function builds, and a
    # function that never updates the page still gets it shown.
    def main(page):
        page.title = "Notes"
        for number in range(adds):
            page.add(tavo.Text(f"Line {number}"))

    _, client = start_app(main)
    client.register()
    first = client.receive()
    assert first["type"] == "patch"
    assert client.tree[0]["props"]["title"] == "Notes"
    assert client.texts() == [f"Line {number}" for number in range(adds)][:1]
    if adds:
        client.wait_until(lambda: client.texts() == ["Line 0", "Line 1"])
    assert [message["type"] for message in client.received] == ["register_accepted"] + ["patch"] * max(adds, 1)


def test_page_size_and_platform_come_from_the_registration_and_resize_events(start_app):
    seen = {}

    def main(page):
        seen["registered"] = (page.platform, page.theme, page.width, page.height)

        def on_resize(event):
            seen["resized"] = (page.width, page.height, event.data)

        page.on_resize = on_resize

    _, client = start_app(main)
    client.register(theme="dark", window={"width": 1024, "height": 700})
    client.event(0, "resize", {"width": 640, "height": 480})
    client.wait_until(lambda: "resized" in seen)
    assert seen["registered"] == ("linux", "dark", 1024, 700)
    assert seen["resized"] == (640, 480, {"width": 640, "height": 480})


def test_controls_are_described_with_their_properties_handlers_and_children(start_app):
    def main(page):
        page.add(
            tavo.Container(
                content=tavo.Column(
                    [
                        tavo.Text("Pembaruan wajib", size=20, weight=tavo.FontWeight.BOLD),
                        tavo.ProgressBar(value=0),
                        tavo.Row([tavo.FilledButton("Go", on_click=lambda e: None)], alignment="center"),
                    ],
                    horizontal_alignment=tavo.CrossAxisAlignment.CENTER,
                ),
                expand=True,
                alignment=tavo.Alignment.CENTER,
            )
        )

    _, client = start_app(main)
    client.register()
    client.wait_until(lambda: client.find("FilledButton"))
    container, column, text, progress, row, button = [d for d in client.reachable() if d["id"] != 0]
    assert (container["type"], container["props"]) == ("Container", {"expand": True, "alignment": "center"})
    assert container["children"] == {"content": [column["id"]]}
    assert column["props"] == {"horizontal_alignment": "center"}
    assert column["children"] == {"controls": [text["id"], progress["id"], row["id"]]}
    assert text["props"] == {"value": "Pembaruan wajib", "size": 20, "weight": "bold"}
    assert (progress["type"], progress["props"]) == ("ProgressBar", {"value": 0})
    assert row["props"] == {"alignment": "center"}
    assert (button["type"], button["props"]) == ("FilledButton", {"text": "Go", "on_click": True})
    assert len({d["id"] for d in client.reachable()}) == 6 + 1


def test_a_click_reaches_on_click_and_only_the_change_is_sent(start_app):
    events = []

    def main(page):
        count = tavo.Text("0")
        label = tavo.Text("unchanged")

        def on_click(event):
            events.append((event.name, event.data, event.control, event.page is page))
            count.value = str(int(count.value) + 1)
            page.update()

        page.add(count, label, tavo.FilledButton("+1", on_click=on_click))

    _, client = start_app(main)
    client.register()
    client.wait_until(lambda: client.find("FilledButton"))
    client.click("+1")
    patch = client.wait_for(lambda m: m["type"] == "patch")
    assert [(d["type"], d["props"]) for d in patch["controls"]] == [("Text", {"value": "1"})]
    assert patch["removed"] == []
    client.click("+1")
    client.wait_until(lambda: client.texts() == ["2", "unchanged"])
    assert [(name, data, control.text, same_page) for name, data, control, same_page in events] == [
        ("click", None, "+1", True),
        ("click", None, "+1", True),
    ]


def test_removed_controls_are_listed_and_a_control_placed_again_gets_a_new_id(start_app):
    def main(page):
        note = tavo.Text("note")

        def toggle(event):
            if note in page.controls:
                page.controls.remove(note)
            else:
                page.controls.insert(0, note)
            page.update()

        page.add(note, tavo.FilledButton("toggle", on_click=toggle))

    _, client = start_app(main)
    client.register()
    client.wait_until(lambda: client.find("FilledButton"))
    (first,) = client.find("Text")
    client.click("toggle")
    removal = client.wait_for(lambda m: m["type"] == "patch")
    assert removal["removed"] == [first["id"]]
    # The page's list loses its first id: an edit, not the page's description again.
    assert removal["controls"] == []
    assert removal["edits"] == [{"id": 0, "slot": "controls", "at": 0, "remove": 1, "insert": []}]
    client.click("toggle")
    client.wait_until(lambda: client.texts() == ["note"])
    (second,) = client.find("Text")
    assert second["id"] not in (first["id"], 0)


def test_async_handlers_and_run_task_run_on_the_page_loop(start_app):
    def main(page):
        status = tavo.Text("idle")
        progress = tavo.ProgressBar(value=0)

        async def work(steps, label):
            for step in range(1, steps + 1):
                await asyncio.sleep(0)
                progress.value = step / steps
                page.update()
            status.value = label
            page.update()
            return label

        async def on_click(event):
            await asyncio.sleep(0)
            page.run_task(work, 4, "done")

        page.add(status, progress, tavo.FilledButton("start", on_click=on_click))

    _, client = start_app(main)
    client.register()
    client.wait_until(lambda: client.find("FilledButton"))
    client.click("start")
    client.wait_until(lambda: client.texts() == ["done"])
    assert client.find("ProgressBar")[0]["props"]["value"] == 1


def test_run_task_from_another_thread_returns_a_future_with_the_result(start_app):
    pages = []
    application, client = start_app(pages.append)
    client.register()
    client.wait_until(lambda: pages)

    async def add(left, right):
        await asyncio.sleep(0)
        return left + right

    assert pages[0].run_task(add, 2, 3).result(10) == 5
    with pytest.raises(TypeError, match="missing 1 required positional argument"):
        pages[0].run_task(add, 2).result(10)
    with pytest.raises(TypeError, match="coroutine function"):
        pages[0].run_task(lambda: None)


def test_update_from_worker_threads_reaches_the_client(start_app):
    def main(page):
        progress = tavo.ProgressBar(value=0)
        text = tavo.Text("Mengunduh pembaruan…")
        page.add(text, progress)

        def report(done, total):
            progress.value = min(1, done / total)
            page.update()

        async def download():
            for done in range(0, 101, 5):
                await asyncio.to_thread(report, done, 100)
            # Many updates at once from several threads at the end of a download.
            workers = [threading.Thread(target=report, args=(100, 100)) for _ in range(8)]
            for worker in workers:
                worker.start()
            for worker in workers:
                worker.join()
            text.value = "Pembaruan siap digunakan."
            await asyncio.to_thread(page.update)

        page.run_task(download)

    _, client = start_app(main)
    client.register()
    client.wait_until(lambda: client.texts() == ["Pembaruan siap digunakan."])
    assert client.find("ProgressBar")[0]["props"]["value"] == 1


def test_a_snack_bar_is_shown_its_action_handled_and_its_dismissal_tracked(start_app):
    actions = []
    dialogs = []

    def main(page):
        bar = tavo.SnackBar(tavo.Text("Versi 2.0.0 tersedia"), action="Perbarui", on_action=actions.append, open=True)
        dialogs.append(bar)
        page.show_dialog(bar)

    _, client = start_app(main)
    client.register()
    client.wait_until(lambda: client.find("SnackBar"))
    (bar,) = client.find("SnackBar")
    assert bar["props"] == {"open": True, "action": "Perbarui", "on_action": True, "on_dismiss": True}
    assert client.tree[0]["children"]["dialogs"] == [bar["id"]]
    assert client.tree[bar["children"]["content"][0]]["props"] == {"value": "Versi 2.0.0 tersedia"}
    client.event(bar["id"], "action")
    client.event(bar["id"], "dismiss")
    client.wait_until(lambda: not client.find("SnackBar"))
    assert "dialogs" not in client.tree[0]["children"]
    assert [event.name for event in actions] == ["action"]
    assert dialogs[0].open is False


def test_an_alert_dialog_closed_by_the_program_leaves_the_page(start_app):
    def main(page):
        def close(event):
            page.close_dialog(dialog)

        dialog = tavo.AlertDialog(
            title=tavo.Text("About"),
            content=tavo.Text("Pembaruan siap digunakan."),
            actions=[tavo.FilledButton("Mulai ulang", on_click=close)],
        )
        page.show_dialog(dialog)

    _, client = start_app(main)
    client.register()
    client.wait_until(lambda: client.find("AlertDialog"))
    (dialog,) = client.find("AlertDialog", open=True)
    assert set(dialog["children"]) == {"title", "content", "actions"}
    client.click("Mulai ulang")
    patch = client.wait_for(lambda m: m["type"] == "patch")
    assert dialog["id"] in patch["removed"]
    assert not client.find("AlertDialog") and not client.find("FilledButton")


def _web_view_page(results):
    def main(page):
        web_view = tavo.WebView("https://example.org", on_page_ended=lambda e: results.append(("ended", e.data)))
        shown = tavo.Text("")

        async def ask(event):
            try:
                results.append(("title", await web_view.get_title()))
            except tavo.InvokeMethodError as error:
                results.append(("error", str(error)))
            except TimeoutError as error:
                results.append(("timeout", str(error)))
            shown.value = f"answered {len(results)}"
            page.update()

        async def scroll(event):
            await web_view.scroll_to(12, 30)
            await web_view.load_html("<p>hi</p>")

        page.add(web_view, shown, tavo.FilledButton("ask", on_click=ask), tavo.FilledButton("scroll", on_click=scroll))

    return main


def _answer_next_call(client, **answer):
    call = client.wait_for(lambda m: m["type"] == "invoke_method")
    client.send({"type": "method_result", "call_id": call["call_id"], **answer})
    return call


def test_web_view_methods_round_trip_with_results_and_errors(start_app):
    results = []
    _, client = start_app(_web_view_page(results))
    client.register()
    client.wait_until(lambda: client.find("FilledButton"))
    (web_view,) = client.find("WebView")
    assert web_view["props"] == {"url": "https://example.org", "on_page_ended": True}

    client.event(web_view["id"], "page_ended", "https://example.org/")
    client.click("ask")
    first = _answer_next_call(client, result="Example Domain")
    assert (first["id"], first["method"], first["args"]) == (web_view["id"], "get_title", {})
    client.wait_until(lambda: client.texts() == ["answered 2"])

    client.click("ask")
    second = _answer_next_call(client, error="Unknown WebView method: get_title")
    assert second["call_id"] != first["call_id"]
    client.wait_until(lambda: client.texts() == ["answered 3"])

    client.click("scroll")
    assert _answer_next_call(client, result=None)["args"] == {"x": 12, "y": 30}
    assert _answer_next_call(client, result=None)["args"] == {"value": "<p>hi</p>"}
    assert results == [
        ("ended", "https://example.org/"),
        ("title", "Example Domain"),
        ("error", "Unknown WebView method: get_title"),
    ]


def test_a_method_call_the_client_never_answers_times_out(start_app):
    results = []
    _, client = start_app(_web_view_page(results), method_timeout=0.05)
    client.register()
    client.wait_until(lambda: client.find("FilledButton"))
    client.click("ask")
    call = client.wait_for(lambda m: m["type"] == "invoke_method")
    client.wait_until(lambda: client.texts() == ["answered 1"])
    # A late answer crosses the time-out and is dropped quietly.
    client.send({"type": "method_result", "call_id": call["call_id"], "result": "late"})
    client.click("ask")
    client.wait_for(lambda m: m["type"] == "invoke_method")
    assert results[0][0] == "timeout" and "did not answer get_title" in results[0][1]


def test_a_pending_method_call_fails_when_its_session_ends(start_app):
    pages, web_views = [], []

    def main(page):
        web_views.append(tavo.WebView("https://example.org"))
        page.add(web_views[-1])
        pages.append(page)

    application, client = start_app(main)
    client.register()
    client.wait_until(lambda: client.find("WebView"))
    pending = asyncio.run_coroutine_threadsafe(web_views[0].can_go_back(), application.loop)
    client.wait_for(lambda m: m["type"] == "invoke_method")
    client.register()  # the client reconnected: a new session replaces the old one
    with pytest.raises(tavo.SessionEndedError):
        pending.result(10)
    client.wait_until(lambda: len(pages) == 2)
    assert pages[0].ended and not pages[1].ended

    # A worker of the old page that still reports reaches nobody.
    async def nothing():
        pass

    pages[0].controls.append(tavo.Text("stale"))
    pages[0].update()
    assert pages[0].run_task(nothing).cancelled()
    pages[1].add(tavo.Text("fresh"))
    client.wait_until(lambda: "fresh" in client.texts())
    assert "stale" not in client.texts()


def test_url_launcher_asks_the_client_and_returns_its_answer(start_app, capsys):
    answers = []

    def main(page):
        done = tavo.Text("0")

        async def open_installer(event):
            try:
                answers.append(await tavo.UrlLauncher().launch_url("https://example.org/installer.dmg"))
            finally:
                done.value = str(int(done.value) + 1)
                page.update()

        page.add(done, tavo.FilledButton("Unduh versi terbaru", on_click=lambda e: page.run_task(open_installer, e)))

    _, client = start_app(main)
    client.register()
    client.wait_until(lambda: client.find("FilledButton"))
    client.click("Unduh versi terbaru")
    call = _answer_next_call(client, result=True)
    assert (call["id"], call["method"], call["args"]) == (0, "launch_url", {"url": "https://example.org/installer.dmg"})
    client.click("Unduh versi terbaru")
    _answer_next_call(client, result=False)
    client.click("Unduh versi terbaru")
    _answer_next_call(client, error="Unknown control: 0")
    client.wait_until(lambda: client.texts() == ["3"])
    assert answers == [True, False]
    errors = []
    client.wait_until(lambda: errors.append(capsys.readouterr().err) or "InvokeMethodError: Unknown control: 0" in "".join(errors))


def test_a_protocol_version_mismatch_is_refused_with_a_clear_message(start_app, capsys):
    pages = []
    _, client = start_app(pages.append)
    rejected = client.register(protocol=2)
    text = "Protocol version mismatch: the client speaks version 2, this program speaks version 1."
    assert rejected == {"type": "register_rejected", "protocol": 1, "error": text}
    assert client.receive() == {"type": "session_end", "reason": "The registration was rejected."}
    assert text in capsys.readouterr().err
    assert client.register()["type"] == "register_accepted"
    client.wait_until(lambda: pages)
    assert len(pages) == 1


@pytest.mark.parametrize(
    ("packet", "reason"),
    [
        (b"\xc3\x28", "not UTF-8"),
        (b"{oops", "not JSON"),
        (b'"text"', "JSON object"),
        (b'{"type": "dance"}', "unknown message type 'dance'"),
        (b'{"type": "event", "id": 1, "name": "click"}', "event before the client registered"),
    ],
)
def test_malformed_packets_get_an_error_and_the_program_carries_on(start_app, capsys, packet, reason):
    pages = []
    _, client = start_app(pages.append)
    client.send(packet)
    error = client.receive()
    assert error["type"] == "error"
    assert error["message"].startswith("Rejected packet: ") and reason in error["message"]
    assert "tavo: Rejected packet: " in capsys.readouterr().err
    assert client.register()["type"] == "register_accepted"
    client.wait_until(lambda: pages)


def test_events_for_unknown_controls_are_ignored_and_failing_handlers_are_reported(start_app, capsys):
    def main(page):
        counter = tavo.Text("0")

        def explode(event):
            raise RuntimeError("boom")

        def count(event):
            counter.value = str(int(counter.value) + 1)
            page.update()

        page.add(counter, tavo.FilledButton("explode", on_click=explode), tavo.FilledButton("count", on_click=count))

    _, client = start_app(main)
    client.register()
    client.wait_until(lambda: client.find("FilledButton", text="count"))
    client.event(999, "click")
    client.click("explode")
    client.click("count")
    client.wait_until(lambda: client.texts() == ["1"])
    err = capsys.readouterr().err
    assert "tavo: the on_click handler of FilledButton #" in err and "RuntimeError: boom" in err


@pytest.mark.parametrize("asynchronous", [False, True], ids=["function", "coroutine"])
def test_a_page_function_that_raises_shows_the_error_and_its_traceback_on_the_page(start_app, capsys,
                                                                                    asynchronous):
    def build_half(page):
        page.add(tavo.Text("half a page"))
        page.show_dialog(tavo.SnackBar(tavo.Text("a snack")))
        raise ValueError("no page today")

    async def build_half_later(page):
        await asyncio.sleep(0)
        build_half(page)

    _, client = start_app(build_half_later if asynchronous else build_half, failure_view=failure_report)
    client.register()
    client.wait_until(lambda: "Error building the page" in client.texts())
    heading, report = client.texts()
    assert heading == "Error building the page"
    assert report.startswith("Traceback (most recent call last):\n")
    assert report.endswith("ValueError: no page today\n") and "build_half" in report
    assert client.find("SnackBar") == []
    err = capsys.readouterr().err
    assert "tavo: main failed:" in err and report in err


def test_a_disabled_control_still_hears_its_events(start_app):
    # "disabled" takes the user's input away on the client; what the control
    # reports without input, such as a page that finished loading, is heard.
    ended = []

    def main(page):
        page.add(tavo.WebView("https://example.org", on_page_ended=lambda e: ended.append(e.data), disabled=True))

    _, client = start_app(main)
    client.register()
    client.wait_until(lambda: client.find("WebView"))
    (web_view,) = client.find("WebView")
    assert web_view["props"]["disabled"] is True
    client.event(web_view["id"], "page_ended", "https://example.org/")
    client.wait_until(lambda: ended)
    assert ended == ["https://example.org/"]


def test_an_update_the_client_cannot_take_is_refused_where_it_is_made(start_app):
    outcomes = []

    def main(page):
        bad = tavo.Column()
        bad.controls.append("not a control")
        page.controls.append(bad)
        try:
            page.update()
        except TypeError as error:
            outcomes.append(str(error))
        page.controls.clear()
        page.add(tavo.Text("fine"))

    _, client = start_app(main)
    client.register()
    client.wait_until(lambda: client.texts() == ["fine"])
    assert outcomes == ["item 0 of Column #1.controls is not a control: 'not a control'"]
