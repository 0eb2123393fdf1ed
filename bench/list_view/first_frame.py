"""A ListView of 10,000 text rows: from the program's `page.add` to the rows
on screen, and the window process's resident memory then, against a
PyGObject (python3-gi) GTK4 app showing the same 10,000 rows in a
Gtk.ListView, both under the same Xvfb, alternating. Goals: at most 1.2
times the time and 1.5 times the memory.

Ours is read through the test probe (bench/list_view/run.sh builds a
release build with it): the program writes the monotonic clock just before
`page.add`, and the bench polls the window until the first row is laid out.
The PyGObject app reports its own: the clock before it builds its model,
and the clock once the first frame after the rows were shown is painted.

    bench/list_view/run.sh [ROUNDS]
"""

from __future__ import annotations

import json
import os
import pathlib
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from corvane_testing.probe_client import ask_probe
from corvane_testing.x_server import x_server

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
ROWS = 10_000

OUR_PROGRAM = f"""\
import json, os, time
import tavo


def main(page):
    page.title = "ListView bench"
    rows = [tavo.Text(f"Row {{index}}") for index in range({ROWS})]
    listing = tavo.ListView(rows, expand=True)
    started = time.monotonic()
    page.add(listing)
    with open(os.environ["BENCH_REPORT"], "w") as report:
        json.dump({{"started": started}}, report)


tavo.app(main)
"""

GI_PROGRAM = f"""\
import json, os, sys, time

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import GLib, Gtk


def resident_kib():
    for line in open("/proc/self/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])


def activate(app):
    window = Gtk.ApplicationWindow(application=app, title="ListView bench", default_width=960, default_height=640)
    started = time.monotonic()
    model = Gtk.StringList.new([f"Row {{index}}" for index in range({ROWS})])
    factory = Gtk.SignalListItemFactory()
    factory.connect("setup", lambda _factory, item: item.set_child(Gtk.Label(xalign=0)))
    factory.connect("bind", lambda _factory, item: item.get_child().set_text(item.get_item().get_string()))
    view = Gtk.ListView(model=Gtk.NoSelection(model=model), factory=factory)
    scrolled = Gtk.ScrolledWindow(child=view, vexpand=True)
    window.set_child(scrolled)
    window.present()

    def painted(clock):
        # The first frame painted with rows in it.
        if view.get_first_child() is None:
            return
        clock.disconnect(handler[0])
        shown = time.monotonic()

        def report():
            with open(os.environ["BENCH_REPORT"], "w") as out:
                json.dump({{"started": started, "shown": shown, "rss_kib": resident_kib()}}, out)
            app.quit()
            return False

        GLib.idle_add(report)

    handler = []
    def connect_clock(*_args):
        clock = window.get_frame_clock()
        handler.append(clock.connect("after-paint", painted))
    window.connect("realize", connect_clock)
    if window.get_realized():
        connect_clock()


app = Gtk.Application(application_id="org.example.listbench")
app.connect("activate", activate)
app.run([])
"""


def resident_kib(pid: int) -> int:
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def first_row_shown(answer: dict) -> bool:
    pending = [(answer.get("window") or {}).get("root")]
    while pending:
        node = pending.pop()
        if not node:
            continue
        if node.get("text") == "Row 0" and node.get("width", 0) > 0:
            return True
        pending.extend(node.get("children", []))
    return False


def ours(package: pathlib.Path, env: dict, root: pathlib.Path) -> tuple[float, int]:
    probe, report = root / "probe.sock", root / "report.json"
    probe.unlink(missing_ok=True)
    report.unlink(missing_ok=True)
    process = subprocess.Popen([str(package / "corvane_app")], env=dict(env, CORVANE_TEST_PROBE=str(probe),
                               BENCH_REPORT=str(report)), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 120
        while True:
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the app ended or never showed its rows (is the test probe built in?)")
            try:
                if report.exists() and first_row_shown(ask_probe(probe, "tree", timeout=10)):
                    shown = time.monotonic()
                    break
            except (FileNotFoundError, ConnectionRefusedError, ConnectionResetError, TimeoutError):
                pass
            time.sleep(0.002)
        rss = resident_kib(process.pid)
        started = json.loads(report.read_text())["started"]
    finally:
        process.send_signal(signal.SIGKILL)
        process.wait()
    return (shown - started) * 1e3, rss


def baseline(env: dict, root: pathlib.Path) -> tuple[float, int]:
    script, report = root / "gi_app.py", root / "gi_report.json"
    script.write_text(GI_PROGRAM)
    report.unlink(missing_ok=True)
    subprocess.run(["/usr/bin/python3", "-I", str(script)], env=dict(env, BENCH_REPORT=str(report)), check=True,
                   timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = json.loads(report.read_text())
    return (result["shown"] - result["started"]) * 1e3, result["rss_kib"]


def main() -> None:
    package = pathlib.Path(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory(prefix="list-view-bench-") as folder:
        root = pathlib.Path(folder)
        program = root / "program"
        program.mkdir()
        (program / "main.py").write_text(OUR_PROGRAM)
        app = root / "package"
        shutil.copytree(package, app)
        shutil.rmtree(app / "app", ignore_errors=True)
        subprocess.run(["/usr/bin/python3", "-I", str(REPOSITORY / "cmake" / "package_python_app.py"),
                        str(app / "app"), str(program), str(REPOSITORY / "platform" / "python" / "tavo")], check=True)
        with x_server(root / "xvfb.log") as display:
            env = {"PATH": "/usr/bin:/bin", "HOME": str(root), "DISPLAY": display, "GSK_RENDERER": "cairo",
                   "XDG_DATA_HOME": str(root / "data"), "XDG_CACHE_HOME": str(root / "cache"), "TMPDIR": str(root),
                   "GTK_A11Y": "none"}
            ours(app, env, root)  # warms the caches
            baseline(env, root)
            samples = {"ours": [], "gi": []}
            for _ in range(rounds):
                samples["ours"].append(ours(app, env, root))
                samples["gi"].append(baseline(env, root))
    our_ms = statistics.median(sample[0] for sample in samples["ours"])
    gi_ms = statistics.median(sample[0] for sample in samples["gi"])
    our_rss = statistics.median(sample[1] for sample in samples["ours"])
    gi_rss = statistics.median(sample[1] for sample in samples["gi"])
    print(f"{ROWS} rows, median of {rounds}, load average {os.getloadavg()[0]:.1f}:")
    print(f"  ours (page.add to the first row on screen): {our_ms:8.1f} ms, resident {our_rss / 1024:6.1f} MiB")
    print(f"  PyGObject Gtk.ListView (model to first frame): {gi_ms:8.1f} ms, resident {gi_rss / 1024:6.1f} MiB")
    print(f"  ratio time {our_ms / gi_ms:.2f} (goal at most 1.2), memory {our_rss / gi_rss:.2f} (goal at most 1.5)")


if __name__ == "__main__":
    main()
