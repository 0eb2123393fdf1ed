"""Start-up time: process start to the first line of main.pyc in a packaged
app, against Debian's interpreter running a script that makes the same
imports as the bootstrap script (the floor), and against the bare
interpreter. Prints medians and ratios measured in this one run."""

import os
import pathlib
import py_compile
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROUNDS = 40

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


def main():
    packaged_host = pathlib.Path(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="corvane-startup-") as temporary:
        root = pathlib.Path(temporary)
        package = root / "package"
        shutil.copytree(packaged_host, package)
        (package / "app" / "assets").mkdir(parents=True)
        source = root / "main.py"
        source.write_text(FIRST_LINE)
        py_compile.compile(str(source), cfile=str(package / "app" / "main.pyc"), doraise=True)

        floor = root / "floor"
        floor.mkdir()
        (floor / "floor.py").write_text(BOOTSTRAP_IMPORTS + FIRST_LINE)

        base_env = {key: value for key, value in os.environ.items() if not key.startswith(("PYTHON", "LD_PRELOAD"))}
        host_env = dict(base_env, XDG_DATA_HOME=str(root / "data"), XDG_CACHE_HOME=str(root / "cache"))
        commands = {
            "packaged app": ([str(package / "corvane_app")], host_env),
            "python3 -I, bootstrap's imports": (["/usr/bin/python3", "-I", str(floor / "floor.py")], base_env),
            "python3 -I -c (bare)": (["/usr/bin/python3", "-I", "-c", FIRST_LINE], base_env),
        }
        samples = {name: [] for name in commands}
        for name, (command, env) in commands.items():
            time_to_first_line(command, env)  # warm the page cache
        for _ in range(ROUNDS):
            for name, (command, env) in commands.items():
                samples[name].append(time_to_first_line(command, env))

    medians = {name: statistics.median(values) for name, values in samples.items()}
    print(f"Process start to the first line of the program (median of {ROUNDS}):")
    for name, value in medians.items():
        print(f"  {name:34s} {value:7.2f} ms")
    host, floor_time, bare = medians.values()
    print(f"  packaged app / bootstrap floor = {host / floor_time:.2f}   (goal: <= 1.2)")
    print(f"  packaged app / bare python3    = {host / bare:.2f}")


if __name__ == "__main__":
    main()
