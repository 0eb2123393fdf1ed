"""Runs installs and starts in child processes (updater_child.py), with
strace attached once a child is ready, to fail one of its system calls on
purpose (a kill, a full disk) or to record the order of some of them."""

from __future__ import annotations

import json
import subprocess
import sys
from collections.abc import Callable, Iterator
from dataclasses import dataclass
from pathlib import Path

CHILD = Path(__file__).with_name("updater_child.py")

# Every system call that changes the file system (or sends bytes). A kill
# is delivered as a call starts, before it runs, so a kill at each of these
# reaches every state an install or a start passes through.
MUTATING_CALLS = ("openat,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,rmdir,write,"
                  "pwrite64,writev,sendfile,copy_file_range,ftruncate")
# The calls that a full disk fails: those that write data, and those that
# flush it.
WRITING_CALLS = "write,pwrite64,writev,sendfile,copy_file_range,sync_file_range,fsync,fdatasync,syncfs"

# Generous: a child takes a second; only a hang comes near it.
CHILD_SECONDS = 120
# More invocations of one call than any install or start makes.
MOST_INVOCATIONS = 3000


@dataclass(frozen=True)
class ChildRun:
    status: int  # the exit status; -9 when killed by SIGKILL
    outcome: dict | None  # the child's JSON line, if it could write one
    trace: str  # what strace wrote with `record`, else ""


class ChildServer:
    """The server of updater_child.py: one process that has done the imports
    and forks a child per run."""

    def __init__(self) -> None:
        self.process = subprocess.Popen([sys.executable, str(CHILD)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)

    def close(self) -> None:
        self.process.stdin.close()
        self.process.wait(timeout=CHILD_SECONDS)

    def _line(self) -> str:
        line = self.process.stdout.readline()
        if not line:
            raise AssertionError("the child server ended")
        return line

    def run(self, config: dict, *, inject: str | None = None, record: str | None = None,
            trace_file: Path | None = None) -> ChildRun:
        """Runs one child to its end. `inject` is an strace injection
        ("CALLS:signal=KILL:when=N"); `record` a set of calls that strace
        writes to `trace_file`, with the paths of their descriptors."""
        self.process.stdin.write(json.dumps(config) + "\n")
        self.process.stdin.flush()
        ready = self._line()
        if not ready.startswith("ready "):
            raise AssertionError(f"the child did not get ready: {ready} {self._line()}")
        tracer = None
        if inject or record:
            command = ["strace", "-f", "-p", ready.split()[1]]
            if record:
                command += ["-y", "-e", f"trace={record}", "-o", str(trace_file)]
            else:
                command += ["-o", "/dev/null", "-e", f"trace={inject.split(':')[0]}", "-e", f"inject={inject}"]
            tracer = subprocess.Popen(command, stderr=subprocess.PIPE, text=True)
            attached = tracer.stderr.readline()
            if "attached" not in attached:
                raise AssertionError(f"strace did not attach: {attached}")
        self.process.stdin.write("go\n")
        self.process.stdin.flush()
        outcome = None
        while not (line := self._line()).startswith("exit "):
            outcome = json.loads(line)
        if tracer is not None:
            tracer.communicate(timeout=CHILD_SECONDS)
        trace = trace_file.read_text(encoding="utf-8") if record else ""
        return ChildRun(int(line.split()[1]), outcome, trace)


def runs_failing_each_call(child_server: ChildServer, config: dict, calls: str, fault: str,
                           before_each: Callable[[], None] = lambda: None) -> Iterator[tuple[str, ChildRun]]:
    """Runs the child of `config` once for every invocation of every call in
    `calls` (comma-separated), with `fault` ("signal=KILL", "error=ENOSPC")
    injected at that invocation alone; yields each run that did not complete.
    strace counts the invocations of each call apart, and a whole set with
    when=N would fail the N-th of every call at once, so each call is taken
    on its own, until a run completes without reaching its next invocation.
    `before_each` restores what the runs change."""
    for call in calls.split(","):
        for invocation in range(1, MOST_INVOCATIONS):
            before_each()
            run = child_server.run(config, inject=f"{call}:{fault}:when={invocation}")
            if run.status == 0:
                break
            yield call, run
        else:
            raise AssertionError(f"{call} was called more than {MOST_INVOCATIONS} times")
