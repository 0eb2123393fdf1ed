"""One install or one start of the app's updater, in a process of its own.

Tests that kill an install, or fail its disk, at one system call run this
under strace. A server process does the imports once, prepares the updater
of each config once (made, and checked for an install), and forks one child
per config line it reads, which starts from a copy of it. The child prints
"ready PID" and waits for a line on stdin,
so that strace can be attached before the part under test begins. Its exit
status tells how that part ended:

    0   it completed (install: the new version is in place)
    10  UpdateError with the sentence of a failed download
    11  any other UpdateError

Anything else is an uncaught exception (status 1) or a signal. On success
and on UpdateError, one JSON line follows on stdout (best effort: a write
failure injected there must not change the status).

Each config is a JSON object with app, bundled_version, runtime, public_key,
data_dir, mode ("install" or "activate"), and for installs api_base and
ca_path. An optional file_size_limit applies RLIMIT_FSIZE (with
SIGXFSZ ignored, so that a write beyond it fails with EFBIG) to the part
under test.
"""

from __future__ import annotations

import json
import os
import resource
import signal
import ssl
import sys

import tavo_updater

CANNOT_DOWNLOAD = "Pembaruan tidak dapat diunduh. Periksa koneksi internet."


def report(status: int, outcome: dict) -> None:
    try:
        sys.stdout.write(json.dumps(outcome) + "\n")
        sys.stdout.flush()
    except OSError:
        pass
    os._exit(status)


def prepared_updater(config: dict) -> tavo_updater.Updater:
    """The updater of `config`, made (and for installs, checked) as the app
    would before the part under test."""
    updater = tavo_updater.Updater(config["app"], config["bundled_version"], config["runtime"],
                                   config["public_key"], platform="linux",
                                   api_base=config.get("api_base", "https://127.0.0.1:1"),
                                   data_dir=config["data_dir"])
    if config["mode"] == "install":
        updater._ssl_context = ssl.create_default_context(cafile=config["ca_path"])
        updater.check()
        if updater.last_error is not None:
            raise RuntimeError(f"the check before the install failed: {updater.last_error}")
    return updater


def run(config: dict, updater: tavo_updater.Updater) -> None:
    """One child: says ready, waits for the go, runs, exits."""
    print(f"ready {os.getpid()}", flush=True)
    sys.stdin.readline()
    if "file_size_limit" in config:
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (config["file_size_limit"],) * 2)

    try:
        result = updater.download_and_install() if config["mode"] == "install" else updater.activate()
    except tavo_updater.UpdateError as error:
        report(10 if error.args == (CANNOT_DOWNLOAD,) else 11,
               {"message": error.args[0], "last_error": updater.last_error})
    except BaseException as error:  # the parent reads the status; the text helps it explain
        report(1, {"error": repr(error)})
    report(0, {"result": result})


def serve() -> None:
    """Forks one child per config line on stdin, after the costly imports
    are done once; prints "exit STATUS" (negative: killed by that signal)
    when the child has ended."""
    # Made once per config: every child starts from a copy of it.
    updaters: dict[str, tavo_updater.Updater] = {}
    while line := sys.stdin.readline():
        if line not in updaters:
            updaters[line] = prepared_updater(json.loads(line))
        sys.stdout.flush()
        pid = os.fork()
        if pid == 0:
            run(json.loads(line), updaters[line])
        _, status = os.waitpid(pid, 0)
        code = -os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)
        print(f"exit {code}", flush=True)


if __name__ == "__main__":
    serve()
