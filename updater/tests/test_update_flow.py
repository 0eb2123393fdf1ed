"""attach(): the in-app update flow, driven against a page that records every
call, with tavo's real controls and an Updater subclass standing in for the
service, the download and the relaunch."""

from __future__ import annotations

import asyncio
import dataclasses
import inspect
import subprocess
import textwrap
import threading

import pytest

import tavo
import tavo_updater
from corvane_testing.signed_releases import unrelated_public_key_b64

UpdateInfo = tavo_updater.UpdateInfo
UpdateError = tavo_updater.UpdateError

NO_UPDATE = UpdateInfo()
OPTIONAL = UpdateInfo(update_available=True, hot_update=True, latest_version="1.4", size=100,
                      bundle_url="https://updates.test/b.zip", sha256="ab" * 32, signature="c2ln")
MANDATORY_BUNDLE = UpdateInfo(update_available=True, hot_update=True, force=True, latest_version="2.0", size=100,
                              bundle_url="https://updates.test/b.zip", sha256="ab" * 32, signature="c2ln",
                              installer_url="https://updates.test/setup", min_version="2.0")
MANDATORY_INSTALLER = UpdateInfo(update_available=True, hot_update=False, force=True, latest_version="2.0",
                                 installer_url="https://updates.test/setup", min_version="2.0")


class RecordingControls(list):
    def __init__(self, calls):
        super().__init__()
        self._calls = calls

    def clear(self):
        self._calls.append(("controls.clear",))
        super().clear()


class RecordingPage:
    """The page calls the flow makes, in order, and the thread each ran on."""

    def __init__(self):
        self.calls = []
        self.controls = RecordingControls(self.calls)
        self.dialogs = []
        self.update_threads = []
        self.tasks = []
        self.loop_thread = threading.current_thread()

    def add(self, control):
        self.calls.append(("add", control))
        self.controls.append(control)

    def update(self):
        self.calls.append(("update",))
        self.update_threads.append(threading.current_thread())

    def show_dialog(self, control):
        self.calls.append(("show_dialog", control))
        self.dialogs.append(control)

    def run_task(self, coroutine_function, *args):
        self.calls.append(("run_task", coroutine_function.__name__, args))
        self.tasks.append(asyncio.get_running_loop().create_task(coroutine_function(*args)))

    async def settle(self):
        """Waits for every task started so far, and those they start."""
        while pending := [task for task in self.tasks if not task.done()]:
            await asyncio.wait(pending)

    def failures(self):
        return [task.exception() for task in self.tasks if task.exception() is not None]

    def names(self):
        return [call[0] for call in self.calls]


class ScriptedUpdater(tavo_updater.Updater):
    """Answers check() with `info`; each download_and_install() runs the next
    of `downloads` with the progress callback; restart() answers `restarts`."""

    def __init__(self, tmp_path, info, downloads=(), restarts=False):
        super().__init__("notes", "1.3", 3, unrelated_public_key_b64(), platform="linux", data_dir=tmp_path)
        self.info = info
        self.downloads = list(downloads)
        self.restarts = restarts
        self.restart_calls = 0
        self.threads = []

    def check(self):
        self.threads.append(threading.current_thread())
        if isinstance(self.info, BaseException):
            raise self.info
        return self.info

    def download_and_install(self, progress_cb=None):
        self.threads.append(threading.current_thread())
        return self.downloads.pop(0)(progress_cb)

    def restart(self):
        self.restart_calls += 1
        return self.restarts


def downloads_in_chunks(total, chunks=4):
    def download(report):
        for done in range(total // chunks, total + 1, total // chunks):
            report(done, total)
        return "2.0"
    return download


def fails_with(error):
    def download(report):
        report(10, 100)
        raise error
    return download


def texts(control):
    """Text values below `control`, depth first."""
    if isinstance(control, tavo.Text):
        return [control.value]
    found = []
    for members in control.child_slots().values():
        for child in members:
            found += texts(child)
    return found


def buttons(control):
    if isinstance(control, tavo.FilledButton):
        return [control]
    found = []
    for members in control.child_slots().values():
        for child in members:
            found += buttons(child)
    return found


def progress_bar(control):
    return next(child for child in control.content.controls if isinstance(child, tavo.ProgressBar))


def run(scenario):
    asyncio.run(asyncio.wait_for(scenario(), 30))


def attached(updater, page):
    ready_calls = []
    tavo_updater.attach(page, updater, lambda: ready_calls.append(threading.current_thread()))
    return ready_calls


def test_attach_signature_and_late_imports(tmp_path):
    assert str(inspect.signature(tavo_updater.attach)) == \
        "(page, updater: 'Updater', on_ready: 'Callable[[], None]') -> 'None'"
    assert tavo_updater.attach.__module__ == "tavo_updater"
    # A headless program that never attaches needs neither asyncio nor tavo.
    blocked = tmp_path / "blocked" / "tavo"
    blocked.mkdir(parents=True)
    (blocked / "__init__.py").write_text("raise ImportError('no tavo here')\n", encoding="utf-8")
    code = textwrap.dedent("""
        import sys
        sys.path.insert(0, sys.argv[1])
        import tavo_updater
        print("asyncio" in sys.modules, "tavo" in sys.modules)
    """)
    completed = subprocess.run(["/usr/bin/python3", "-c", code, str(blocked.parent)], capture_output=True,
                               text=True, timeout=120)
    assert completed.returncode == 0, completed.stderr
    assert completed.stdout == "False False\n"


@pytest.mark.parametrize("info", [NO_UPDATE, UpdateInfo(hot_update=True, bundle_url="https://updates.test/b.zip")],
                         ids=["nothing-known", "no-offer"])
def test_without_an_offer_the_app_page_is_built_and_nothing_else(tmp_path, info):
    page = RecordingPage()
    updater = ScriptedUpdater(tmp_path, info)

    async def scenario():
        ready_calls = attached(updater, page)
        assert page.calls == [("run_task", "ready", ())]
        await page.settle()
        assert ready_calls == [page.loop_thread]

    run(scenario)
    assert page.names() == ["run_task"]
    assert updater.threads and page.loop_thread not in updater.threads
    assert page.failures() == []


@pytest.mark.parametrize(("version", "offer_text"), [("1.4", "Versi 1.4 tersedia"), (None, "Versi None tersedia")])
def test_an_optional_update_is_offered_installed_in_the_background_and_restarts(tmp_path, version, offer_text):
    page = RecordingPage()
    updater = ScriptedUpdater(tmp_path, dataclasses.replace(OPTIONAL, latest_version=version),
                              [downloads_in_chunks(100)], restarts=True)

    async def scenario():
        ready_calls = attached(updater, page)
        await page.settle()
        assert len(ready_calls) == 1
        (offer,) = page.dialogs
        assert isinstance(offer, tavo.SnackBar) and offer.open
        assert (texts(offer), offer.action) == ([offer_text], "Perbarui")

        page.calls.clear()
        offer.on_action(None)
        await page.settle()

    run(scenario)
    assert page.calls[0] == ("run_task", "install", (updater.info,))
    # No progress view on the page: only updates (one per chunk, from the
    # download's thread), then the final dialog.
    assert page.names()[1:] == ["update"] * 4 + ["show_dialog", "update"]
    assert all(thread is not page.loop_thread for thread in page.update_threads[:4])
    assert page.update_threads[4] is page.loop_thread
    (_, done_dialog) = page.calls[5]
    assert isinstance(done_dialog, tavo.AlertDialog)
    assert texts(done_dialog.content) == ["Pembaruan siap digunakan."]
    (restart_button,) = done_dialog.actions
    assert restart_button.text == "Mulai ulang"

    page.calls.clear()
    restart_button.on_click(None)
    assert updater.restart_calls == 1 and page.calls == []  # a restart that says True needs no hint
    assert page.failures() == []


def test_a_failed_optional_install_shows_its_message_in_a_snack_bar(tmp_path):
    page = RecordingPage()
    updater = ScriptedUpdater(tmp_path, OPTIONAL, [fails_with(UpdateError("Berkas pembaruan tidak cocok."))])

    async def scenario():
        attached(updater, page)
        await page.settle()
        page.dialogs[0].on_action(None)
        await page.settle()

    run(scenario)
    error_bar = page.dialogs[-1]
    assert isinstance(error_bar, tavo.SnackBar) and error_bar.open and error_bar.action is None
    assert texts(error_bar) == ["Berkas pembaruan tidak cocok."]
    assert page.names()[-2:] == ["show_dialog", "update"]
    assert "add" not in page.names() and "controls.clear" not in page.names()


def test_a_mandatory_bundle_replaces_the_page_by_a_progress_view_that_follows_the_download(tmp_path):
    page = RecordingPage()
    page.controls.append(tavo.Text("the app's splash"))
    halfway = threading.Event()
    may_finish = threading.Event()

    def download(report):
        report(50, 100)
        halfway.set()
        may_finish.wait(10)
        report(100, 100)
        return "2.0"

    updater = ScriptedUpdater(tmp_path, MANDATORY_BUNDLE, [download])

    async def scenario():
        ready_calls = attached(updater, page)
        await asyncio.to_thread(halfway.wait, 10)
        (view,) = page.controls
        assert page.names() == ["run_task", "controls.clear", "add", "update", "update"]
        assert page.calls[2] == ("add", view)
        assert isinstance(view, tavo.Container) and view.expand is True and view.alignment == "center"
        assert isinstance(view.content, tavo.Column) and view.content.horizontal_alignment == "center"
        assert texts(view) == ["Pembaruan wajib", "Mengunduh pembaruan\u2026"]
        assert progress_bar(view).value == 0.5
        assert page.update_threads[-1] is not page.loop_thread
        may_finish.set()
        await page.settle()
        assert ready_calls == []

    run(scenario)
    (view,) = page.controls
    assert texts(view) == ["Pembaruan wajib", "Pembaruan siap digunakan."]
    assert progress_bar(view).value == 1
    assert [button.text for button in buttons(view)] == ["Mulai ulang"]
    assert page.names()[-1] == "update" and "show_dialog" not in page.names()

    buttons(view)[0].on_click(None)
    assert updater.restart_calls == 1
    (hint,) = page.dialogs
    assert isinstance(hint, tavo.AlertDialog) and texts(hint.content) == ["Tutup lalu buka lagi aplikasi."]


def test_a_failed_mandatory_install_offers_a_retry_with_a_fresh_view(tmp_path):
    page = RecordingPage()
    sizeless = dataclasses.replace(MANDATORY_BUNDLE, size=None)

    def without_size(report):
        for done in (10, 20, 30):
            report(done, None)
        return "2.0"

    updater = ScriptedUpdater(tmp_path, sizeless, [fails_with(UpdateError("Berkas pembaruan rusak.")), without_size])

    async def scenario():
        attached(updater, page)
        await page.settle()

    run(scenario)
    (failed_view,) = page.controls
    assert texts(failed_view) == ["Pembaruan wajib", "Berkas pembaruan rusak."]
    (retry,) = buttons(failed_view)
    assert retry.text == "Coba lagi"

    async def retry_scenario():
        page.calls.clear()
        retry.on_click(None)
        await page.settle()

    run(retry_scenario)
    assert page.calls[:4] == [("run_task", "install", (sizeless, True)), ("controls.clear",),
                              ("add", page.controls[0]), ("update",)]
    (view,) = page.controls
    assert view is not failed_view
    # No size announced: the bar stays at 0, the page is still updated per chunk.
    assert page.names()[4:] == ["update"] * 3 + ["update"]
    assert progress_bar(view).value == 0
    assert texts(view) == ["Pembaruan wajib", "Pembaruan siap digunakan."]
    assert [button.text for button in buttons(view)] == ["Mulai ulang"]


@pytest.mark.parametrize(
    ("info", "launched_per_click"),
    [
        (MANDATORY_INSTALLER, ["https://updates.test/setup"]),
        # A bundle the service says it cannot install in place, or no bundle address.
        (dataclasses.replace(MANDATORY_BUNDLE, hot_update=False), ["https://updates.test/setup"]),
        (dataclasses.replace(MANDATORY_BUNDLE, bundle_url=None), ["https://updates.test/setup"]),
        (dataclasses.replace(MANDATORY_INSTALLER, installer_url=""), []),
    ],
    ids=["installer", "not-hot", "no-bundle-url", "no-installer-url"],
)
def test_a_mandatory_update_without_a_bundle_shows_the_installer_notice(tmp_path, monkeypatch, info,
                                                                        launched_per_click):
    launched = []

    class RecordingLauncher:
        async def launch_url(self, url):
            launched.append(url)
            return True

    monkeypatch.setattr(tavo, "UrlLauncher", RecordingLauncher)
    page = RecordingPage()
    updater = ScriptedUpdater(tmp_path, info)

    async def scenario():
        ready_calls = attached(updater, page)
        await page.settle()
        assert ready_calls == []
        (notice,) = page.controls
        (download,) = buttons(notice)
        download.on_click(None)
        await page.settle()
        download.on_click(None)
        await page.settle()

    run(scenario)
    (notice,) = page.controls
    assert page.names()[:4] == ["run_task", "controls.clear", "add", "update"]
    assert isinstance(notice, tavo.Container) and notice.expand is True and notice.alignment == "center"
    assert notice.content.horizontal_alignment == "center"
    assert texts(notice) == ["Pembaruan wajib", "Silakan unduh versi terbaru untuk melanjutkan."]
    assert [button.text for button in buttons(notice)] == ["Unduh versi terbaru"]
    assert page.calls[4:] == [("run_task", "open_installer", ())] * 2
    assert launched == launched_per_click * 2
    assert updater.threads == [updater.threads[0]] and updater.threads[0] is not page.loop_thread


@pytest.mark.parametrize(
    ("info", "page_texts", "dialogs"),
    [(OPTIONAL, [], 1), (MANDATORY_BUNDLE, [["Pembaruan wajib", "Mengunduh pembaruan\u2026"]], 0)],
    ids=["optional", "mandatory"],
)
def test_a_failure_that_is_no_update_error_ends_the_task_and_the_page_keeps_what_it_showed(tmp_path, info,
                                                                                          page_texts, dialogs):
    page = RecordingPage()
    updater = ScriptedUpdater(tmp_path, info, [fails_with(OSError("disk on fire"))])

    async def scenario():
        attached(updater, page)
        await page.settle()
        for offer in list(page.dialogs):
            offer.on_action(None)
        await page.settle()

    run(scenario)
    (failure,) = page.failures()
    assert isinstance(failure, OSError) and str(failure) == "disk on fire"
    # The last thing done was the progress report: no message, no button, no final update.
    assert page.calls[-1] == ("update",) and page.update_threads[-1] is not page.loop_thread
    assert [texts(control) for control in page.controls] == page_texts
    assert len(page.dialogs) == dialogs


def test_a_check_that_raises_ends_the_task_before_the_app_page(tmp_path):
    page = RecordingPage()
    updater = ScriptedUpdater(tmp_path, ValueError("a check that broke"))

    async def scenario():
        ready_calls = attached(updater, page)
        await page.settle()
        assert ready_calls == []

    run(scenario)
    (failure,) = page.failures()
    assert str(failure) == "a check that broke"
    assert page.names() == ["run_task"]
