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
