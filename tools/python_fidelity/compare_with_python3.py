"""Runs modules of CPython's own test suite (Debian's libpython3.11-testsuite)
as the program of a packaged corvane_app without a display, and the same
modules in `python3 -I`, side by side, and prints per module the tests run,
the failures of each side and the tests that fail only in the host.

Each module runs in a process of its own on each side, with a time limit. A
host-only failure that a documented decision explains (EXPLAINED below,
docs/python_fidelity.md) is listed but does not count: the exit status is 1
when any other host-only failure (or a host run that crashed or hung where
python3's did not) remains.

    compare_with_python3.py [--modules test_signal,test_atexit] [--packaged-host DIR]
                            [--work DIR] [--markdown FILE]
"""

from __future__ import annotations

import argparse
import dataclasses
import fnmatch
import os
import pathlib
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

HERE = pathlib.Path(__file__).resolve().parent
SOURCE_DIR = HERE.parents[1]
sys.path.insert(0, str(SOURCE_DIR / "tests" / "support"))

from corvane_testing.packaged_app import PackagedApp  # noqa: E402

PYTHON = "/usr/bin/python3"
RUNNER = HERE / "test_module_runner.py"

# Modules that exercise what an embedding changes: signals, threads, child
# processes, the console streams, interpreter command lines, exit handling,
# sockets and TLS, the file system, native libraries.
DEFAULT_MODULES = [
    "test_signal", "test_threading", "test_thread", "test_threading_local", "test_subprocess",
    "test_concurrent_futures", "test_multiprocessing_spawn", "test_multiprocessing_forkserver",
    "test_asyncio", "test_socket", "test_ssl", "test_selectors", "test_select", "test_epoll",
    "test_socketserver", "test_sqlite3", "test_ctypes", "test_logging", "test_tempfile",
    "test_faulthandler", "test_atexit", "test_locale", "test_os", "test_sys", "test_print",
    "test_cmd_line", "test_cmd_line_script", "test_runpy", "test_eintr", "test_queue",
    "test_time", "test_io", "test_fileio", "test_shutil", "test_pathlib", "test_traceback",
    "test_warnings", "test_zipfile", "test_json", "test_weakref", "test_gc", "test_sched",
    "test_pty", "test_httpservers", "test_urllib2_localnet", "test_platform", "test_sysconfig",
]

# Host-only failures that a documented design decision explains: a glob over
# test ids, and the decision (docs/python_fidelity.md).
EXPLAINED: dict[str, str] = {
    # Runs `sys.executable SCRIPT ARGS`: a command line whose first argument
    # is a file is the app's own (developer mode), not a script to run.
    "test.test_tempfile.TestMkstempInner.test_noinherit": "a file as first argument is the app's",
}

# Seconds a whole module may take on one side; one test may take a fifth.
MODULE_TIME_LIMIT = 1800


@dataclasses.dataclass
class SideResult:
    """One module's run on one side."""

    ran: int = 0
    failed: set[str] = dataclasses.field(default_factory=set)
    skipped: int = 0
    status: int | None = None  # None: killed at the time limit
    has_results: bool = False

    def summary(self) -> str:
        if self.status is None:
            return "hung (time limit)"
        if not self.has_results:
            return f"no results (status {self.status})"
        return f"{self.ran} run, {len(self.failed)} failed, {self.skipped} skipped"


def read_results(path: pathlib.Path, status: int | None) -> SideResult:
    result = SideResult(status=status)
    if not path.exists():
        return result
    result.has_results = True
    for case in ElementTree.parse(path).iter("testcase"):
        result.ran += 1
        if case.find("skipped") is not None:
            result.skipped += 1
        elif case.find("failure") is not None or case.find("error") is not None:
            result.failed.add(case.get("name", "?"))
    return result


def environment(module: str, results: pathlib.Path, home: dict) -> dict:
    return {
        **home,
        "PYTHON_FIDELITY_MODULE": module,
        "PYTHON_FIDELITY_RESULTS": str(results),
        "PYTHON_FIDELITY_TIMEOUT": str(MODULE_TIME_LIMIT // 5),
    }


def run_side(command: list[str], env: dict, cwd: pathlib.Path, log: pathlib.Path) -> int | None:
    with open(log, "wb") as output:
        process = subprocess.Popen(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=output,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        try:
            return process.wait(MODULE_TIME_LIMIT)
        except subprocess.TimeoutExpired:
            # The whole session: the module's own children go with it.
            os.killpg(process.pid, 9)
            process.wait()
            return None


def compare_module(module: str, work: pathlib.Path) -> tuple[SideResult, SideResult]:
    root = work / module
    shutil.rmtree(root, ignore_errors=True)
    app = PackagedApp(root / "host")
    app.install_program(RUNNER.read_text(encoding="utf-8"), with_tavo=False)
    host_results = root / "host-results.xml"
    host_env = environment(module, host_results, app.environment(windowed=False))
    host_status = run_side([str(app.executable)], host_env, root, root / "host.log")
    # What the program printed went to its console file.
    if app.console_file.exists():
        shutil.copy(app.console_file, root / "host-console.log")

    python_home = root / "python3"
    (python_home / "home").mkdir(parents=True)
    (python_home / "tmp").mkdir()
    python_results = root / "python3-results.xml"
    python_env = environment(module, python_results, {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": str(python_home / "home"),
        "TMPDIR": str(python_home / "tmp"),
    })
    python_status = run_side([PYTHON, "-I", str(RUNNER)], python_env, python_home, root / "python3.log")
    return read_results(python_results, python_status), read_results(host_results, host_status)


def explanation(test_id: str) -> str | None:
    for pattern, decision in EXPLAINED.items():
        if fnmatch.fnmatchcase(test_id, pattern):
            return decision
    return None


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--modules", default=",".join(DEFAULT_MODULES))
    parser.add_argument("--packaged-host", type=pathlib.Path,
                        default=SOURCE_DIR / "build" / "release" / "packaged_host")
    parser.add_argument("--work", type=pathlib.Path, default=SOURCE_DIR / "build" / "python-fidelity")
    parser.add_argument("--markdown", type=pathlib.Path)
    arguments = parser.parse_args()
    os.environ["CORVANE_PACKAGED_HOST"] = str(arguments.packaged_host.resolve())
    arguments.work.mkdir(parents=True, exist_ok=True)

    rows = ["| Module | python3 -I | corvane_app | Only in the host |", "|---|---|---|---|"]
    unexplained = 0
    for module in arguments.modules.split(","):
        started = time.monotonic()
        python, host = compare_module(module, arguments.work)
        only_in_host = sorted(host.failed - python.failed)
        notes = []
        for test_id in only_in_host:
            decision = explanation(test_id)
            notes.append(f"`{test_id}`" + (f" ({decision})" if decision else ""))
            unexplained += decision is None
        if python.has_results and not host.has_results:
            notes.append(f"the host run gave no results: {host.summary()}")
            unexplained += 1
        rows.append(f"| {module} | {python.summary()} | {host.summary()} | {'; '.join(notes) or 'none'} |")
        print(f"{module}: python3 {python.summary()}; host {host.summary()}; "
              f"{len(notes)} host-only ({time.monotonic() - started:.0f} s)", flush=True)
        for note in notes:
            print(f"    {note}", flush=True)
    table = "\n".join(rows) + "\n"
    print(table)
    if arguments.markdown:
        arguments.markdown.write_text(table, encoding="utf-8")
    print(f"{unexplained} unexplained host-only failure(s); logs in {arguments.work}")
    return 1 if unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
