"""Runs modules of CPython's own test suite (Debian's libpython3.11-testsuite)
as the program of a packaged corvane_app without a display, and the same
modules in `python3 -I`, side by side, and prints per module the tests run,
the failures of each side and the tests that fail only in the host.

Each module runs in a process of its own on each side, with time limits. A
test that ends its side's run (the process ends or hangs in it) is named
from the runner's verbose output, counted as failed on that side, and the
module runs again on that side without it, so one such test never hides the
rest.

A host-only failure that a documented decision explains (EXPLAINED below,
docs/python_fidelity.md) is listed but does not count: the exit status is 1
when any other host-only failure remains.

    compare_with_python3.py [--modules test_signal,test_atexit] [--packaged-host DIR]
                            [--work DIR] [--markdown FILE] [--jobs N]
"""

from __future__ import annotations

import argparse
import concurrent.futures
import dataclasses
import fnmatch
import os
import pathlib
import re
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
# sockets and TLS, the file system, native libraries. Not among them:
# test_sqlite3, which Debian's test suite package leaves out, and
# test_socketserver, which runs only with the network resource on.
DEFAULT_MODULES = [
    "test_signal", "test_threading", "test_thread", "test_threading_local", "test_subprocess",
    "test_concurrent_futures", "test_multiprocessing_spawn", "test_multiprocessing_forkserver",
    "test_asyncio", "test_socket", "test_ssl", "test_selectors", "test_select", "test_epoll",
    "test_ctypes", "test_logging", "test_tempfile",
    "test_faulthandler", "test_atexit", "test_locale", "test_os", "test_sys", "test_print",
    "test_cmd_line", "test_cmd_line_script", "test_runpy", "test_eintr", "test_queue",
    "test_time", "test_io", "test_fileio", "test_shutil", "test_pathlib", "test_traceback",
    "test_warnings", "test_zipfile", "test_json", "test_weakref", "test_gc", "test_sched",
    "test_pty", "test_httpservers", "test_urllib2_localnet", "test_platform", "test_sysconfig",
    "test_inspect",
]

# Host-only failures that a documented design decision explains: a glob over
# test ids, and the decision (docs/python_fidelity.md).
EXPLAINED: dict[str, str] = {
    # `sys.executable SCRIPT ...`: a command line whose first argument is a
    # file is the app's own (a file to open), not a script to run.
    "test.test_tempfile.TestMkstempInner.test_noinherit": "a file as first argument is the app's",
    "test.test_subprocess.POSIXProcessTestCase.test_close_fds*": "a file as first argument is the app's",
    "test.test_subprocess.POSIXProcessTestCase.test_pass_fds*": "a file as first argument is the app's",
    "test.test_subprocess.POSIXProcessTestCase.test_pipe_cloexec*": "a file as first argument is the app's",
    "test.test_subprocess.POSIXProcessTestCase.test_wait_when_sigchild_ignored":
        "a file as first argument is the app's",
    "test.test_os.SpawnTests.*": "a file as first argument is the app's",
    "test.test_traceback.TracebackCases.test_encoded_file": "a file as first argument is the app's",
    # sys.exit is the app's exit report: from any thread, and caught or not,
    # it ends the process.
    "test.test_threading.ExceptHookTests.test_system_exit": "sys.exit from any thread ends the app",
    "test.test_concurrent_futures.*DeadlockTest.test_exit_during_result_unpickle_in_result_handler":
        "sys.exit from any thread ends the app",
    "test.test_sys.SysModuleTest.test_exit": "sys.exit ends the app, also where the program catches SystemExit",
    "test.test_zipfile.EncodedMetadataTests.test_cli_with_metadata_encoding":
        "sys.exit ends the app, also where the program catches SystemExit",
    # That sys.exit is a Python function of the bootstrap, not a built-in.
    "test.test_inspect.TestPredicates.test_excluding_predicates": "sys.exit is the bootstrap's exit report",
}

# Tests that hang in the host for a documented decision, each costing a whole
# test time limit and a run: left out of the host's side from the start and
# listed in the table with the decision. A glob over test ids.
LEFT_OUT_IN_THE_HOST: dict[str, str] = {
    # They start `sys.executable SCRIPT` and wait for it to answer; the host
    # starts the app instead.
    "test.test_asyncio.test_events.*.test_subprocess_*": "a file as first argument is the app's",
}

# Seconds a whole module may take on one side, and one test of it.
MODULE_TIME_LIMIT = 1800
TEST_TIME_LIMIT = 240
# Runs of one side of a module, each leaving out the test that ended the last.
MAXIMUM_RUNS = 8

# The runner's verbose line for a test it starts: "test_name (test.module.Class.test_name) ..."
STARTED_TEST = re.compile(r"^\w+ \(([\w.]+)\)")


@dataclasses.dataclass
class SideResult:
    """One module's runs on one side."""

    ran: int = 0
    failed: set[str] = dataclasses.field(default_factory=set)
    skipped: int = 0
    # Tests that ended a run, with how the run ended.
    ended_the_run: dict[str, str] = dataclasses.field(default_factory=dict)
    # How the last run ended when it left no results and named no test.
    lost: str | None = None

    def summary(self) -> str:
        if self.lost:
            return f"no results ({self.lost})"
        text = f"{self.ran} run, {len(self.failed)} failed, {self.skipped} skipped"
        if self.ended_the_run:
            text += f", {len(self.ended_the_run)} ended the run"
        return text


def read_results(path: pathlib.Path, into: SideResult) -> None:
    for case in ElementTree.parse(path).iter("testcase"):
        into.ran += 1
        if case.find("skipped") is not None:
            into.skipped += 1
        elif case.find("failure") is not None or case.find("error") is not None:
            into.failed.add(case.get("name", "?"))


def last_started_test(output: str) -> str | None:
    started = [match.group(1) for line in output.splitlines() if (match := STARTED_TEST.match(line))]
    return started[-1] if started else None


def run_once(command: list[str], env: dict, cwd: pathlib.Path, log: pathlib.Path) -> str | None:
    """Runs one side to its end; returns None, or how a run that ended early ended."""
    with open(log, "wb") as output:
        process = subprocess.Popen(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=output,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        try:
            status = process.wait(MODULE_TIME_LIMIT)
        except subprocess.TimeoutExpired:
            # The whole session: the module's own children go with it.
            os.killpg(process.pid, 9)
            process.wait()
            return "hung"
    return None if status in (0, 2) else f"status {status}"


def run_side(name: str, module: str, root: pathlib.Path, start, left_out_first: list[str]) -> SideResult:
    """`start(env_extra, log) -> (how it ended, the runner's output)` runs one
    side once, without the tests `left_out_first`; runs it until it completes
    or MAXIMUM_RUNS are spent."""
    result = SideResult()
    left_out: list[str] = list(left_out_first)
    for attempt in range(MAXIMUM_RUNS):
        results = root / f"{name}-results-{attempt}.xml"
        ignores = "".join(f"--ignore\n{test_id}\n" for test_id in left_out)
        extra = {
            "PYTHON_FIDELITY_MODULE": module,
            "PYTHON_FIDELITY_RESULTS": str(results),
            "PYTHON_FIDELITY_TIMEOUT": str(TEST_TIME_LIMIT),
            "PYTHON_FIDELITY_ARGS": "-v\n" + ignores,
        }
        ended, output = start(extra, root / f"{name}-{attempt}.log")
        if results.exists():
            read_results(results, result)
            return result
        culprit = last_started_test(output)
        if culprit is None or culprit in left_out:
            result.lost = ended or "no result file"
            return result
        result.ended_the_run[culprit] = ended or "no result file"
        result.failed.add(culprit)
        left_out.append(culprit)
    result.lost = f"{MAXIMUM_RUNS} runs each ended early"
    return result


def compare_module(module: str, work: pathlib.Path) -> tuple[SideResult, SideResult]:
    root = work / module
    shutil.rmtree(root, ignore_errors=True)
    root.mkdir(parents=True)

    def start_host(extra: dict, log: pathlib.Path):
        app_root = log.with_suffix("")
        app = PackagedApp(app_root)
        app.install_program(RUNNER.read_text(encoding="utf-8"), with_tavo=False)
        ended = run_once([str(app.executable)], app.environment(windowed=False, **extra), app_root, log)
        # What the program printed went to its console file.
        console = app.console_file.read_text(encoding="utf-8", errors="replace") if app.console_file.exists() else ""
        log.with_suffix(".console.log").write_text(console, encoding="utf-8")
        return ended, console

    def start_python(extra: dict, log: pathlib.Path):
        home = log.with_suffix("")
        (home / "home").mkdir(parents=True)
        (home / "tmp").mkdir()
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home / "home"),
               "TMPDIR": str(home / "tmp"), **extra}
        ended = run_once([PYTHON, "-I", str(RUNNER)], env, home, log)
        return ended, log.read_text(encoding="utf-8", errors="replace")

    left_out_in_the_host = [pattern for pattern in LEFT_OUT_IN_THE_HOST if pattern.startswith(f"test.{module}.")]
    return (run_side("python3", module, root, start_python, []),
            run_side("host", module, root, start_host, left_out_in_the_host))


def explanation(test_id: str) -> str | None:
    for pattern, decision in EXPLAINED.items():
        if fnmatch.fnmatchcase(test_id, pattern):
            return decision
    return None


def module_row(module: str, python: SideResult, host: SideResult) -> tuple[str, list[str], int]:
    """The module's table row, its host-only notes and how many of them no decision explains."""
    notes = []
    unexplained = 0
    for test_id in sorted(host.failed - python.failed):
        decision = explanation(test_id)
        ended = host.ended_the_run.get(test_id)
        notes.append(f"`{test_id}`" + (f" (ended the run: {ended})" if ended else "")
                     + (f": {decision}" if decision else ""))
        unexplained += decision is None
    for pattern, decision in LEFT_OUT_IN_THE_HOST.items():
        if pattern.startswith(f"test.{module}."):
            notes.append(f"`{pattern}` left out of the host's run: {decision}")
    if host.lost and not python.lost:
        notes.append(f"the host's run gave no results: {host.lost}")
        unexplained += 1
    row = f"| {module} | {python.summary()} | {host.summary()} | {'; '.join(notes) or 'none'} |"
    return row, notes, unexplained


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--modules", default=",".join(DEFAULT_MODULES))
    parser.add_argument("--packaged-host", type=pathlib.Path,
                        default=SOURCE_DIR / "build" / "release" / "packaged_host")
    parser.add_argument("--work", type=pathlib.Path, default=SOURCE_DIR / "build" / "python-fidelity")
    parser.add_argument("--markdown", type=pathlib.Path)
    parser.add_argument("--jobs", type=int, default=1,
                        help="modules compared at once (each still runs its two sides one after the other)")
    arguments = parser.parse_args()
    os.environ["CORVANE_PACKAGED_HOST"] = str(arguments.packaged_host.resolve())
    arguments.work.mkdir(parents=True, exist_ok=True)
    modules = arguments.modules.split(",")

    def compare(module: str):
        started = time.monotonic()
        python, host = compare_module(module, arguments.work)
        row, notes, unexplained = module_row(module, python, host)
        print(f"{module}: python3 {python.summary()}; host {host.summary()}; "
              f"{len(notes)} host-only ({time.monotonic() - started:.0f} s)"
              + "".join(f"\n    {note}" for note in notes), flush=True)
        return row, unexplained

    # Threads only wait for the two sides' processes; the table keeps the modules' order.
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, arguments.jobs)) as pool:
        compared = list(pool.map(compare, modules))
    rows = ["| Module | python3 -I | corvane_app | Only in the host |", "|---|---|---|---|"]
    rows += [row for row, _ in compared]
    unexplained = sum(count for _, count in compared)
    table = "\n".join(rows) + "\n"
    print(table)
    if arguments.markdown:
        arguments.markdown.write_text(table, encoding="utf-8")
    print(f"{unexplained} unexplained host-only failure(s); logs in {arguments.work}")
    return 1 if unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
