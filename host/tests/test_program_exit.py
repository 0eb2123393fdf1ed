"""How a program's end becomes the process's status: sys.exit reports at once
and stops its caller, from any thread; what escapes the program ends the
process as it would end python3."""

import pytest

# Each program, the process's status, and what the console ends with. A line
# after the end that runs would print "after".
ENDINGS = [
    ("import sys\nsys.exit(2)\nprint('after')\n", 2, ""),
    ("raise SystemExit(4)\n", 4, ""),
    ("import sys\nsys.exit('configuration broken')\nprint('after')\n", 1, "configuration broken\n"),
    (
        "import sys, threading, time\n"
        "def work():\n"
        "    sys.exit(5)\n"
        "    print('after')\n"
        "threading.Thread(target=work).start()\n"
        "time.sleep(3600)\n",
        5,
        "",
    ),
    # The host ends a program that raised KeyboardInterrupt by SIGINT, after
    # its traceback, as python3 does.
    ("raise KeyboardInterrupt\n", -2, "KeyboardInterrupt\n"),
    ("import asyncio\nraise asyncio.CancelledError()\n", 1, "asyncio.exceptions.CancelledError\n"),
]


@pytest.mark.parametrize(
    "program, status, console_end",
    ENDINGS,
    ids=["sys.exit", "SystemExit raised", "exit message", "exit from a thread", "KeyboardInterrupt",
         "other BaseException"],
)
def test_the_program_ends_the_process_as_python3_would(packaged_app, program, status, console_end):
    app = packaged_app(program)
    result = app.run(timeout=60)
    assert result.returncode == status, result.stderr
    console = app.console_file.read_text(encoding="utf-8")
    assert console.endswith(console_end)
    assert "after" not in console


def test_an_error_still_shows_the_console_and_nothing_more(packaged_app):
    # The exception that asks for the error view is not a second report.
    app = packaged_app("print('working')\nraise ValueError('broken')\n")
    result = app.run(timeout=60)
    assert result.returncode == 1
    assert "Error running app" in result.stderr
    console = app.console_file.read_text(encoding="utf-8")
    assert console.startswith("working\nTraceback (most recent call last):\n")
    assert console.endswith("ValueError: broken\n")
    assert console.count("Traceback") == 1 and "SystemExit" not in result.stderr


def test_multiprocessing_children_end_with_their_own_status(packaged_app):
    app = packaged_app(
        """
        import multiprocessing, sys

        def exits(code):
            sys.exit(code)

        def raises():
            raise ValueError("in the child")

        if __name__ == "__main__":
            context = multiprocessing.get_context("spawn")
            for target, args in ((exits, (3,)), (exits, (0,)), (raises, ())):
                process = context.Process(target=target, args=args)
                process.start()
                process.join()
                print(process.exitcode)
            sys.exit(6)
        """
    )
    result = app.run(timeout=120)
    assert result.returncode == 6, result.stderr
    assert app.console_file.read_text(encoding="utf-8").splitlines() == ["3", "0", "1"]
