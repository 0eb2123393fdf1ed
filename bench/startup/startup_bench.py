"""Start-up time of a packaged app, measured in one run:

1. process start to the first line of main.pyc (the app without a display),
   against Debian's interpreter running a script that makes the same
   imports as the bootstrap script (the floor), and against the bare
   interpreter;
2. a multiprocessing resource-tracker child of the app, from process start
   to its end, against the same child of Debian's interpreter;
3. with a display (Xvfb), process start to the app's page on screen, with
   and without a newer bundle of about 50 MB installed, beside the time the
   app's own activate() took: what an installed update costs a start.

Prints medians and ratios against the goals."""

import argparse
import json
import os
import pathlib
import py_compile
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

from corvane_testing.generated_bundle import generate_bundle_source, install_signed_bundle
from corvane_testing.probe_client import ask_probe
from corvane_testing.x_server import x_server

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]

# The first line signals the parent through an inherited pipe, then the
# process ends at once: what comes after the first line is not measured.
FIRST_LINE = 'import os; os.write(int(os.environ["BENCH_FD"]), b"x"); os._exit(0)\n'

# What the bootstrap script imports before it runs the app's module
# (kest_bridge, built into the host, costs nothing to import).
BOOTSTRAP_IMPORTS = """\
import importlib.util
import os
import sys
import traceback
import types
import ctypes
import ctypes.util
import certifi
"""

# The command line Python's multiprocessing gives its resource tracker; the
# tracker ends when the descriptor it reads reaches its end.
RESOURCE_TRACKER = "from multiprocessing.resource_tracker import main;main({fd})"

APP_SLUG = "bench"
RUNTIME = 3
SHIPPED_VERSION = "1.0.0"
NEWER_VERSION = "1.1.0"
PAGE_TEXT = "Start-up benchmark page"

# The app of the windowed measurement: activates the newest installed
# bundle, then shows the page, whose module the bundle replaces by its own
# copy. It reports how long activate() took.
PAGE_APP_MAIN = """\
import json, os, time
import tavo, tavo_updater

started = time.perf_counter()
updater = tavo_updater.Updater(**json.loads(os.environ["BENCH_UPDATER"]))
updater.activate()
activate_seconds = time.perf_counter() - started

import bench_page  # noqa: E402  (from the bundle, when one is active)


def main(page):
    updater.mark_healthy()
    bench_page.build(page)
    with open(os.environ["BENCH_REPORT"], "w") as report:
        json.dump({"activate_seconds": activate_seconds, "active_version": updater.active_version}, report)


tavo.app(main)
"""

PAGE_MODULE = f"""\
import tavo


def build(page):
    page.title = "bench"
    page.add(tavo.Text({PAGE_TEXT!r}))
    page.update()
"""


def time_to_first_line(command, env):
    read_end, write_end = os.pipe()
    env = dict(env, BENCH_FD=str(write_end))
    start = time.perf_counter_ns()
    process = subprocess.Popen(command, env=env, pass_fds=(write_end,), stdout=subprocess.DEVNULL)
    os.close(write_end)
    signalled = os.read(read_end, 1)
    elapsed = time.perf_counter_ns() - start
    os.close(read_end)
    process.wait()
    if signalled != b"x":
        raise RuntimeError(f"{command[0]} ended before its first line (status {process.returncode})")
    return elapsed / 1e6


def time_resource_tracker(executable, flags, env):
    """Start to end of a resource tracker whose pipe is already closed."""
    read_end, write_end = os.pipe()
    os.close(write_end)
    command = [executable, *flags, "-c", RESOURCE_TRACKER.format(fd=read_end)]
    start = time.perf_counter_ns()
    process = subprocess.Popen(command, env=env, pass_fds=(read_end,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    _, errors = process.communicate()
    elapsed = time.perf_counter_ns() - start
    os.close(read_end)
    if process.returncode != 0:
        raise RuntimeError(f"{executable} as resource tracker failed ({process.returncode}): {errors.decode()}")
    return elapsed / 1e6


def medians(commands, measure, rounds):
    samples = {name: [] for name in commands}
    for name, arguments in commands.items():
        measure(*arguments)  # warm the page cache
    for _ in range(rounds):
        for name, arguments in commands.items():
            samples[name].append(measure(*arguments))
    return {name: statistics.median(values) for name, values in samples.items()}


def print_medians(title, values):
    print(title)
    for name, value in values.items():
        print(f"  {name:40s} {value:7.2f} ms")


def measure_first_line(package, root, base_env, rounds):
    source = root / "main.py"
    source.write_text(FIRST_LINE)
    (package / "app" / "assets").mkdir(parents=True)
    py_compile.compile(str(source), cfile=str(package / "app" / "main.pyc"), doraise=True)
    floor = root / "floor"
    floor.mkdir()
    (floor / "floor.py").write_text(BOOTSTRAP_IMPORTS + FIRST_LINE)
    host_env = dict(base_env, XDG_DATA_HOME=str(root / "data"), XDG_CACHE_HOME=str(root / "cache"))
    values = medians({
        "packaged app (no display)": ([str(package / "corvane_app")], host_env),
        "python3 -I, bootstrap's imports": (["/usr/bin/python3", "-I", str(floor / "floor.py")], base_env),
        "python3 -I -c (bare)": (["/usr/bin/python3", "-I", "-c", FIRST_LINE], base_env),
    }, time_to_first_line, rounds)
    print_medians(f"Process start to the first line of the program (median of {rounds}):", values)
    host, floor_time, bare = values.values()
    print(f"  packaged app / bootstrap floor = {host / floor_time:.2f}   (goal: <= 1.2)")
    print(f"  packaged app / bare python3    = {host / bare:.2f}")


def measure_resource_tracker(package, base_env, rounds):
    values = medians({
        "resource tracker of the packaged app": (str(package / "corvane_app"), [], base_env),
        "resource tracker of python3 -I": ("/usr/bin/python3", ["-I"], base_env),
    }, time_resource_tracker, rounds)
    print_medians(f"A multiprocessing resource tracker, start to end (median of {rounds}):", values)
    app, python = values.values()
    print(f"  packaged app's / python3's     = {app / python:.2f}   (goal: <= 1.1)")


def page_on_screen(answer):
    """Whether the probe's window tree shows the page's text, laid out."""
    window = answer.get("window") or {}
    pending = [window.get("root")]
    while pending:
        node = pending.pop()
        if not node:
            continue
        if node.get("text") == PAGE_TEXT and node.get("width", 0) > 0:
            return True
        pending.extend(node.get("children", []))
    return False


def time_to_page(package, env, report):
    """Process start to the page on screen, as the probe sees it."""
    probe = pathlib.Path(env["CORVANE_TEST_PROBE"])
    probe.unlink(missing_ok=True)
    report.unlink(missing_ok=True)
    start = time.perf_counter_ns()
    process = subprocess.Popen([str(package / "corvane_app")], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while True:
            if process.poll() is not None:
                raise RuntimeError(f"the app ended before its page showed ({process.returncode})")
            if time.monotonic() > deadline:
                raise RuntimeError("the page did not show within 60 s (is the test probe built in?)")
            try:
                if page_on_screen(ask_probe(probe, "tree", timeout=10)):
                    break
            except (FileNotFoundError, ConnectionRefusedError, ConnectionResetError, TimeoutError):
                pass
            time.sleep(0.002)
        elapsed = time.perf_counter_ns() - start
    finally:
        process.send_signal(signal.SIGKILL)
        process.wait()
    result = json.loads(report.read_text())
    return elapsed / 1e6, result["activate_seconds"] * 1e3, result["active_version"]


def measure_page_with_update(package, root, base_env, rounds):
    if shutil.which("Xvfb") is None:
        print("Start to the page on screen: skipped (no Xvfb)")
        return
    program = root / "page_program"
    program.mkdir()
    (program / "main.py").write_text(PAGE_APP_MAIN)
    (program / "bench_page.py").write_text(PAGE_MODULE)
    page_package = root / "page_package"
    shutil.copytree(package, page_package)
    shutil.rmtree(page_package / "app")
    subprocess.run(["/usr/bin/python3", "-I", str(REPOSITORY / "cmake" / "package_python_app.py"),
                    str(page_package / "app"), str(program), str(REPOSITORY / "platform" / "python" / "tavo")],
                   check=True)

    print("generating and installing a newer bundle of about 50 MB ...", flush=True)
    bundle_source = root / "bundle_source"
    generate_bundle_source(bundle_source, 50_000_000, 5000)
    (bundle_source / "bench_page.py").write_text(PAGE_MODULE)
    updated_data = root / "updated" / "updater"
    public_key = install_signed_bundle(bundle_source, updated_data / "updates" / NEWER_VERSION, APP_SLUG, RUNTIME,
                                       NEWER_VERSION)
    shutil.rmtree(bundle_source)
    (root / "plain" / "updater").mkdir(parents=True)

    with x_server(root / "xvfb.log") as display:
        cases = {}
        for case in ("plain", "updated"):
            home = root / case
            updater = {"app_slug": APP_SLUG, "bundled_version": SHIPPED_VERSION, "runtime": RUNTIME,
                       "public_key_b64": public_key, "platform": "linux", "data_dir": str(home / "updater")}
            env = dict(base_env, DISPLAY=display, XDG_DATA_HOME=str(home / "data"),
                       XDG_CACHE_HOME=str(home / "cache"), CORVANE_TEST_PROBE=str(home / "probe.sock"),
                       BENCH_UPDATER=json.dumps(updater), BENCH_REPORT=str(home / "report.json"))
            env.pop("WAYLAND_DISPLAY", None)
            cases[case] = (env, home / "report.json")
        samples = {case: [] for case in cases}
        for case, (env, report) in cases.items():
            expected = NEWER_VERSION if case == "updated" else SHIPPED_VERSION
            _, _, active = time_to_page(page_package, env, report)  # warms caches, checks the set-up
            if active != expected:
                raise RuntimeError(f"{case}: the app ran {active}, not {expected}")
        for _ in range(rounds):
            for case, (env, report) in cases.items():
                samples[case].append(time_to_page(page_package, env, report))

    plain = statistics.median(sample[0] for sample in samples["plain"])
    updated = statistics.median(sample[0] for sample in samples["updated"])
    activate = statistics.median(sample[1] for sample in samples["updated"])
    plain_activate = statistics.median(sample[1] for sample in samples["plain"])
    print(f"Process start to the app's page on screen, under Xvfb (median of {rounds}):")
    print(f"  {'shipped version only':40s} {plain:7.2f} ms   (its activate(): {plain_activate:6.2f} ms)")
    print(f"  {'newer 50 MB bundle installed':40s} {updated:7.2f} ms   (its activate(): {activate:6.2f} ms)")
    cost = updated - plain
    goal = 1.1 * activate
    print(f"  the installed update costs the start {cost:.2f} ms; its activate() takes {activate:.2f} ms "
          f"-> goal (<= activate() + 10% = {goal:.2f} ms) {'met' if cost <= goal else 'NOT met'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("packaged_host", type=pathlib.Path)
    parser.add_argument("--rounds", type=int, default=40, help="timed runs per measurement (default 40)")
    parser.add_argument("--page-rounds", type=int, default=15,
                        help="timed windowed starts per case (default 15)")
    options = parser.parse_args()
    base_env = {key: value for key, value in os.environ.items() if not key.startswith(("PYTHON", "LD_PRELOAD"))}
    headless_env = {key: value for key, value in base_env.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    print(f"load average at the start: {' '.join(f'{value:.2f}' for value in os.getloadavg())} "
          f"on {os.cpu_count()} cores")
    with tempfile.TemporaryDirectory(prefix="corvane-startup-") as temporary:
        root = pathlib.Path(temporary)
        package = root / "package"
        shutil.copytree(options.packaged_host, package)
        measure_first_line(package, root, headless_env, options.rounds)
        measure_resource_tracker(package, headless_env, options.rounds)
        measure_page_with_update(package, root, headless_env, options.page_rounds)


if __name__ == "__main__":
    main()
