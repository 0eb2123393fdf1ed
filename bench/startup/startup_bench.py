"""Start-up time of a packaged app, measured in one run:

1. process start to the first line of main.pyc (the app without a display),
   against Debian's interpreter running a script that makes the same
   imports as the bootstrap script (the floor), and against the bare
   interpreter;
2. a multiprocessing resource-tracker child of the app, from process start
   to its end, against the same child of Debian's interpreter;
3. with a display (Xvfb, GSK_RENDERER=cairo as the tests draw), process
   start to the first frame that shows the app's page (a title text, a
   counter text and three buttons), against a PyGObject GTK4 app showing
   the same widgets; the corvane side reads the frame from its own trace
   (the test probe build), and the table of where its time goes;
4. the same page behind the updater's activate(), with and without a newer
   bundle of about 50 MB installed, beside the time activate() took: what
   an installed update costs a start.

Prints medians and ratios against the goals."""

import argparse
import json
import os
import pathlib
import py_compile
import select
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

from corvane_testing.generated_bundle import generate_bundle_source, install_signed_bundle
from corvane_testing.x_server import display_environment, x_server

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

# The corvane side of the first-frame comparison: the page and nothing else.
# It notes the time of its first line.
COUNTER_APP_MAIN = """\
import time
first_line_ns = time.monotonic_ns()

import json, os
with open(os.environ["BENCH_REPORT"], "w") as report:
    json.dump({"first_line_ns": first_line_ns}, report)

import tavo  # noqa: E402
import bench_page  # noqa: E402

tavo.app(bench_page.build)
"""

# The app of the update's cost: notes the time of its first line,
# activates the newest installed bundle, then shows the page, whose module
# the bundle replaces by its own copy. It reports both times before it
# builds the page.
PAGE_APP_MAIN = """\
import time
first_line_ns = time.monotonic_ns()

import json, os
import tavo_updater

started = time.perf_counter()
updater = tavo_updater.Updater(**json.loads(os.environ["BENCH_UPDATER"]))
updater.activate()
activate_seconds = time.perf_counter() - started
with open(os.environ["BENCH_REPORT"], "w") as report:
    json.dump({"first_line_ns": first_line_ns, "activate_seconds": activate_seconds,
               "active_version": updater.active_version}, report)

import tavo  # noqa: E402
import bench_page  # noqa: E402  (from the bundle, when one is active)


def main(page):
    updater.mark_healthy()
    bench_page.build(page)


tavo.app(main)
"""

# The page both apps show: a title text, a counter text and three buttons
# (pygobject_counter.py is the PyGObject side).
PAGE_MODULE = """\
import tavo


def build(page):
    page.title = "bench"
    counter = tavo.Text("0")
    count = [0]

    def change(by):
        def clicked(event):
            count[0] = 0 if by is None else count[0] + by
            counter.value = str(count[0])
            page.update()
        return clicked

    buttons = [tavo.FilledButton(text, on_click=change(by))
               for text, by in (("Add one", 1), ("Take one", -1), ("Reset", None))]
    page.add(tavo.Column([tavo.Text("Counter"), counter, tavo.Row(buttons, spacing=8)], spacing=12))
"""

PYGOBJECT_APP = pathlib.Path(__file__).resolve().parent / "pygobject_counter.py"

# The windowed start's steps as the corvane side's trace names them, in the
# order they happen, with what each row of the table says.
STEPS = [
    ("main_entered", "shared libraries loaded (main entered)"),
    ("window_layer_loaded", "window layer loaded (GTK, gtkmm)"),
    ("toolkit_started", "GTK started (the application's startup)"),
    ("main_window_loaded", "main window and plugins made"),
    ("window_ordered", "main window ordered"),
    ("engine_starting", "engine starting in the view"),
    ("app_library_loaded", "App library loaded"),
    ("desktop_ready", "window set up and shown"),
    ("interpreter_ready", "interpreter ready"),
    ("python_starting", "program started (startProgram)"),
    ("first_line_ns", "program's first line"),
    ("client_registered", "client registered"),
    ("first_patch", "first page description received"),
    ("page_received", "page description of the first frame received"),
    ("widgets_built", "widgets built"),
    ("first_frame_began", "first frame begun (frame clock)"),
    ("first_frame", "first frame"),
]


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
    print(f"  packaged app / bootstrap floor = {host / floor_time:.2f}   (goal: <= 1.1)")
    print(f"  packaged app / bare python3    = {host / bare:.2f}")


def measure_resource_tracker(package, base_env, rounds, embedding_floor):
    commands = {
        "resource tracker of the packaged app": (str(package / "corvane_app"), [], base_env),
        "resource tracker of python3 -I": ("/usr/bin/python3", ["-I"], base_env),
    }
    if embedding_floor is not None:
        commands["python3's main over libpython3.11.so"] = (str(embedding_floor), ["-I"], base_env)
    values = medians(commands, time_resource_tracker, rounds)
    print_medians(f"A multiprocessing resource tracker, start to end (median of {rounds}):", values)
    app, python = list(values.values())[:2]
    print(f"  packaged app's / python3's     = {app / python:.2f}   (goal: <= 1.05)")
    if embedding_floor is not None:
        shared = values["python3's main over libpython3.11.so"]
        print(f"  libpython3.11.so's / python3's = {shared / python:.2f}   (what the shared library costs)")
        print(f"  packaged app's / libpython's   = {app / shared:.2f}")


def read_line(descriptor, process, seconds):
    """One line from `descriptor`, which `process` writes; fails when the
    process ends or the time runs out first."""
    data = b""
    deadline = time.monotonic() + seconds
    while not data.endswith(b"\n"):
        ready, _, _ = select.select([descriptor], [], [], 0.5)
        if ready:
            chunk = os.read(descriptor, 4096)
            if not chunk:
                raise RuntimeError(f"the app ended before its first frame ({process.wait()})")
            data += chunk
        elif process.poll() is not None:
            raise RuntimeError(f"the app ended before its first frame ({process.returncode})")
        elif time.monotonic() > deadline:
            raise RuntimeError(f"no first frame within {seconds} s (is the test probe built in?)")
    return data.decode()


def start_to_line(command, env, variable, value_of_fd):
    """Starts `command` with a pipe whose write end `variable` names, and
    returns the start time and the first line it writes there."""
    read_end, write_end = os.pipe()
    env = dict(env, **{variable: value_of_fd(write_end)})
    start = time.monotonic_ns()
    process = subprocess.Popen(command, env=env, pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        line = read_line(read_end, process, 60)
    finally:
        os.close(read_end)
        process.send_signal(signal.SIGKILL)
        process.wait()
    return start, line


def corvane_first_frame(package, env, report):
    """The corvane app's trace, as times in ms since its process started,
    with what the app reported."""
    report.unlink(missing_ok=True)
    start, line = start_to_line([str(package / "corvane_app")], env, "CORVANE_TEST_PROBE_TRACE",
                                lambda fd: f"/dev/fd/{fd}")
    trace = json.loads(line)
    result = json.loads(report.read_text())
    trace["first_line_ns"] = result["first_line_ns"]
    steps = {name: (trace[name] - start) / 1e6 for name, _ in STEPS if name in trace}
    return steps, result.get("activate_seconds", 0) * 1e3, result.get("active_version")


def pygobject_first_frame(env):
    start, line = start_to_line(["/usr/bin/python3", "-I", str(PYGOBJECT_APP)], env, "BENCH_FD", str)
    return (int(line) - start) / 1e6


def print_step_table(samples):
    """Median time since process start of every step, in the order of
    those medians, and of each step's own part (from the step before, in
    the same start)."""
    print("  where the corvane app's time goes (median ms):")
    print(f"    {'step':48s} {'since start':>11s} {'this step':>10s}")
    print(f"    {'process start':48s} {0:11.1f} {'':>10s}")
    previous = None
    reached = [(name, label) for name, label in STEPS if any(name in sample for sample in samples)]
    for name, label in sorted(reached, key=lambda step: statistics.median(
            sample[step[0]] for sample in samples if step[0] in sample)):
        at = [sample[name] for sample in samples if name in sample]
        since = [sample[name] - (sample[previous] if previous else 0) for sample in samples
                 if name in sample and (previous is None or previous in sample)]
        print(f"    {label:48s} {statistics.median(at):11.1f} {statistics.median(since):10.1f}")
        previous = name


def package_program(package, root, name, main_source):
    """A copy of the packaged host whose app is `main_source` with the page."""
    program = root / f"{name}_program"
    program.mkdir()
    (program / "main.py").write_text(main_source)
    (program / "bench_page.py").write_text(PAGE_MODULE)
    packaged = root / f"{name}_package"
    shutil.copytree(package, packaged)
    shutil.rmtree(packaged / "app", ignore_errors=True)
    subprocess.run(["/usr/bin/python3", "-I", str(REPOSITORY / "cmake" / "package_python_app.py"),
                    str(packaged / "app"), str(program), str(REPOSITORY / "platform" / "python" / "tavo")],
                   check=True)
    return packaged


def measure_first_frame(package, root, base_env, rounds):
    if shutil.which("Xvfb") is None:
        print("Process start to the first frame: skipped (no Xvfb)")
        return
    counter_package = package_program(package, root, "counter", COUNTER_APP_MAIN)
    page_package = package_program(package, root, "page", PAGE_APP_MAIN)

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
        display_env = dict(base_env, **display_environment(display))
        cases = {}
        for case in ("plain", "updated"):
            home = root / case
            updater = {"app_slug": APP_SLUG, "bundled_version": SHIPPED_VERSION, "runtime": RUNTIME,
                       "public_key_b64": public_key, "platform": "linux", "data_dir": str(home / "updater")}
            env = dict(display_env, XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
                       BENCH_UPDATER=json.dumps(updater), BENCH_REPORT=str(home / "report.json"))
            cases[case] = (env, home / "report.json")
        home = root / "counter"
        counter_case = (dict(display_env, XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
                             BENCH_REPORT=str(home / "report.json")), home / "report.json")
        gtk_env = dict(display_env, HOME=str(root / "gtk_home"))
        # A first start of each warms the caches and checks the set-up.
        for case, (env, report) in cases.items():
            expected = NEWER_VERSION if case == "updated" else SHIPPED_VERSION
            _, _, active = corvane_first_frame(page_package, env, report)
            if active != expected:
                raise RuntimeError(f"{case}: the app ran {active}, not {expected}")
        corvane_first_frame(counter_package, *counter_case)
        pygobject_first_frame(gtk_env)
        samples = {"counter": [], "plain": [], "updated": [], "pygobject": []}
        for _ in range(rounds):
            samples["counter"].append(corvane_first_frame(counter_package, *counter_case))
            samples["pygobject"].append(pygobject_first_frame(gtk_env))
            for case, (env, report) in cases.items():
                samples[case].append(corvane_first_frame(page_package, env, report))

    counter = statistics.median(sample[0]["first_frame"] for sample in samples["counter"])
    plain = statistics.median(sample[0]["first_frame"] for sample in samples["plain"])
    updated = statistics.median(sample[0]["first_frame"] for sample in samples["updated"])
    pygobject = statistics.median(samples["pygobject"])
    activate = statistics.median(sample[1] for sample in samples["updated"])
    plain_activate = statistics.median(sample[1] for sample in samples["plain"])
    print(f"Process start to the first frame of the page, under Xvfb, GSK_RENDERER=cairo (median of {rounds}):")
    print(f"  {'PyGObject GTK4 app':44s} {pygobject:7.2f} ms")
    print(f"  {'corvane app':44s} {counter:7.2f} ms")
    print(f"  corvane / PyGObject            = {counter / pygobject:.2f}   (goal: <= 1.2)")
    print_step_table([sample[0] for sample in samples["counter"]])
    print("The same page behind the updater's activate() (the app calls it before it imports the page):")
    print(f"  {'shipped version only':44s} {plain:7.2f} ms   (its activate(): {plain_activate:6.2f} ms)")
    print(f"  {'newer 50 MB bundle installed':44s} {updated:7.2f} ms   (its activate(): {activate:6.2f} ms)")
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
    parser.add_argument("--embedding-floor", type=pathlib.Path,
                        help="python3's main built over libpython3.11.so (startup_embedding_floor)")
    parser.add_argument("--parts", default="first-line,child,window",
                        help="comma-separated measurements to make (default first-line,child,window)")
    options = parser.parse_args()
    base_env = {key: value for key, value in os.environ.items() if not key.startswith(("PYTHON", "LD_PRELOAD"))}
    headless_env = {key: value for key, value in base_env.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    print(f"load average at the start: {' '.join(f'{value:.2f}' for value in os.getloadavg())} "
          f"on {os.cpu_count()} cores")
    with tempfile.TemporaryDirectory(prefix="corvane-startup-") as temporary:
        root = pathlib.Path(temporary)
        package = root / "package"
        shutil.copytree(options.packaged_host, package)
        parts = options.parts.split(",")
        if "first-line" in parts:
            measure_first_line(package, root, headless_env, options.rounds)
        if "child" in parts:
            measure_resource_tracker(package, headless_env, options.rounds, options.embedding_floor)
        if "window" in parts:
            measure_first_frame(package, root, headless_env, options.page_rounds)


if __name__ == "__main__":
    main()
