"""Python multiprocessing started from the app's program re-executes
corvane_app, whose entry runs each child headlessly."""

import os

import pytest

PROGRAM = """
import multiprocessing, os, sys

def work(number):
    return number * number, os.getpid(), os.readlink("/proc/self/exe"), __name__

if __name__ == "__main__":
    with open(os.path.join(os.environ["TAVO_APP_STORAGE_TEMP"], "starts"), "a") as starts:
        starts.write(f"{os.getpid()}\\n")
    context = multiprocessing.get_context(METHOD)
    with context.Pool(2) as pool:
        results = pool.map(work, range(6))
    for square, pid, executable, name in results:
        print(square, pid != os.getpid(), executable, name)
    sys.exit(0)
"""


@pytest.mark.parametrize("method", ["spawn", "forkserver"])
def test_pool_results_come_from_children_that_reexecuted_the_host(packaged_app, method):
    app = packaged_app(PROGRAM.replace("METHOD", repr(method)))
    result = app.run(timeout=300)
    assert result.returncode == 0, result.stderr
    lines = app.console_file.read_text(encoding="utf-8").splitlines()
    assert lines == [f"{n * n} True {app.executable} __mp_main__" for n in range(6)]
    # Only the application itself ever started the program as __main__: no
    # child took the application path.
    # The app's temporary folder: its own, inside TMPDIR (no session runtime
    # folder here).
    starts = (app.root / "tmp" / f"corvane-{os.getuid()}" / "starts").read_text().split()
    assert len(starts) == 1
