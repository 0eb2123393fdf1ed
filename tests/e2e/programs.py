"""The app programs the end-to-end tests run, as Python source."""

# A page with a greeting and a counter. When E2E_GATE names a file, the program
# waits for it before it serves the client, so the boot screen can be seen;
# E2E_MARKER names a file it writes as soon as it runs, E2E_MAIN_MARKER one it
# writes when its page function runs. While E2E_PING names a file, the program
# answers that file's appearance by writing "<file>.answered": a sign that it
# still runs at a moment the test chooses.
COUNTER_PAGE = """
    import os
    import pathlib
    import sys
    import threading
    import time

    import tavo

    marker = os.environ.get("E2E_MARKER")
    if marker:
        pathlib.Path(marker).write_text("started", encoding="utf-8")
    gate = os.environ.get("E2E_GATE")
    while gate and not os.path.exists(gate):
        time.sleep(0.02)
    ping = os.environ.get("E2E_PING")


    def answer_ping():
        while not os.path.exists(ping):
            time.sleep(0.02)
        pathlib.Path(ping + ".answered").write_text("answered", encoding="utf-8")


    if ping:
        threading.Thread(target=answer_ping, daemon=True).start()


    def main(page):
        main_marker = os.environ.get("E2E_MAIN_MARKER")
        if main_marker:
            pathlib.Path(main_marker).write_text("main ran", encoding="utf-8")
        page.title = "E2E counter"
        count = tavo.Text("Count: 0", size=20)

        def add_one(_event):
            count.value = f"Count: {int(count.value.split()[1]) + 1}"
            page.update()

        def leave(_event):
            sys.exit(4)

        page.add(
            tavo.Text("Hello from Python"),
            count,
            tavo.Row([tavo.FilledButton("Add one", on_click=add_one), tavo.FilledButton("Leave", on_click=leave)]),
        )


    tavo.app(main)
"""

RAISES_BEFORE_READY = """
    print("about to fail")
    raise ValueError("boom from the program")
"""

EXITS_WITH_4 = """
    import sys

    print("leaving with 4")
    sys.exit(4)
"""

# An app that keeps itself current: its Updater's arguments come from
# update.json beside main ("ca_file": a CA its TLS context trusts as well),
# the newest installed bundle is activated before the page module is
# imported, and the page is put behind the in-app update flow.
UPDATING_APP = """
    import json
    import pathlib

    import tavo
    import tavo_updater

    config = json.loads(pathlib.Path(__file__).with_name("update.json").read_text(encoding="utf-8"))
    ca_file = config.pop("ca_file", None)
    updater = tavo_updater.Updater(**config)
    if ca_file:
        updater._ssl_context.load_verify_locations(cafile=ca_file)
    updater.activate()

    import release_page  # noqa: E402  (an installed bundle brings its own)


    def main(page):
        updater.mark_healthy()
        tavo_updater.attach(page, updater, lambda: release_page.build(page, updater.active_version))


    tavo.app(main)
"""


def release_page(version: str) -> str:
    """The page module of one release: it shows its version."""
    return f"""
    import tavo

    VERSION = {version!r}


    def build(page, active_version):
        page.title = "Release " + VERSION
        page.add(tavo.Text("Release " + VERSION), tavo.Text("Active bundle " + active_version))
"""


def release_page_failing_its_first_start(version: str) -> str:
    """The page module of a release whose first start on this machine fails
    before it is confirmed (as a start the user ends, or a passing fault,
    would), and whose later starts succeed."""
    return f"""
    import pathlib

    _FIRST_START = pathlib.Path.home() / ".release-{version}-started-once"
    if not _FIRST_START.exists():
        _FIRST_START.write_text("started once", encoding="utf-8")
        raise RuntimeError("release {version} cannot start yet")
""" + release_page(version)


def broken_release_page(version: str) -> str:
    """A page module that fails as soon as it is imported, before the start is confirmed."""
    return f"""
    raise RuntimeError("release {version} cannot start")
"""

# A program whose page function fails half-way: the page must say why.
PAGE_FUNCTION_RAISES = """
    import tavo


    def main(page):
        page.add(tavo.Text("half a page"))
        raise LookupError("no such page")


    tavo.app(main)
"""
