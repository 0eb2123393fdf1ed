"""The bootstrap script as the runner fills it, run by Debian's interpreter
with a stand-in for the bridge module and recording native streams."""

import json
import os
import pathlib
import subprocess
import sys
import textwrap

import certifi
import pytest

TEMPLATE = pathlib.Path(os.environ["CORVANE_BOOTSTRAP_SCRIPT"]).read_text(encoding="utf-8")

# Runs the filled script, then writes what the stand-ins saw as JSON.
DRIVER = r'''
import json, os, sys, types

result_path, script_path, with_restart = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
sends, native_writes, restart_handlers = [], [], []

bridge = types.ModuleType("kest_bridge")
bridge.send_bytes = lambda port, data: sends.append([port, data.decode("utf-8")])
if with_restart:
    bridge.add_session_restart_handler = restart_handlers.append
sys.modules["kest_bridge"] = bridge

class NativeStream:
    def __init__(self, name):
        self.name = name
    def write(self, text):
        native_writes.append([self.name, text])
    def flush(self):
        native_writes.append([self.name, "<flush>"])

sys.stdout, sys.stderr = NativeStream("out"), NativeStream("err")
sys.restart_handlers = restart_handlers  # for the app under test
escaped = None
try:
    with open(script_path, encoding="utf-8") as source:
        exec(compile(source.read(), "<bootstrap>", "exec"), {"__name__": "__bootstrap__", "__builtins__": __builtins__})
except BaseException as error:
    escaped = type(error).__name__
# The script leaves tees over a closed console behind; the interpreter
# flushes its streams when it ends.
sys.stdout, sys.stderr = sys.__stdout__, sys.__stderr__
with open(result_path, "w", encoding="utf-8") as result:
    json.dump({"sends": sends, "native": native_writes, "escaped": escaped,
               "executable": sys.executable, "argv": sys.argv}, result)
'''


def fill(console, argv, host_executable, module_name="main"):
    script = TEMPLATE
    for placeholder, value in (
        ("{outLogFilename}", console),
        ("{module_name}", module_name),
        ("{argv}", argv),
        ("{host_executable}", host_executable),
    ):
        script = script.replace(placeholder, json.dumps(value, ensure_ascii=False))
    return script


class Run:
    def __init__(self, result, console):
        self.sends = [tuple(send) for send in result["sends"]]
        self.native = [tuple(write) for write in result["native"]]
        self.escaped = result["escaped"]
        self.executable = result["executable"]
        self.argv = result["argv"]
        self.console = console.read_text(encoding="utf-8") if console.exists() else None


@pytest.fixture
def run_app(tmp_path):
    def run(main_source, argv=("--debug",), host_executable="/opt/corvane/corvane_app", with_restart=True, **env):
        app = tmp_path / "app"
        app.mkdir(exist_ok=True)
        (app / "main.py").write_text(textwrap.dedent(main_source), encoding="utf-8")
        console = tmp_path / "console.log"
        script = tmp_path / "bootstrap.py"
        script.write_text(fill(str(console), list(argv), host_executable), encoding="utf-8")
        driver = tmp_path / "driver.py"
        driver.write_text(DRIVER, encoding="utf-8")
        # The app folder on the module path, as the host puts it there.
        environment = {"PATH": os.environ.get("PATH", ""), "PYTHONPATH": str(app),
                       "TAVO_KEST_BRIDGE_EXIT_PORT": "4294967301", "CRYPTOGRAPHY_OPENSSL_NO_LEGACY": "0"}
        environment.update(env)
        environment = {key: value for key, value in environment.items() if value is not None}
        result_path = tmp_path / "result.json"
        completed = subprocess.run(
            [sys.executable, "-s", str(driver), str(result_path), str(script), "1" if with_restart else "0"],
            env=environment,
            capture_output=True, text=True, timeout=60,
        )
        assert completed.returncode == 0, completed.stderr
        return Run(json.loads(result_path.read_text(encoding="utf-8")), console)

    return run


EXIT_PORT = 4294967301


def test_one_letter_reaches_the_file_with_its_newline_and_the_native_stream_alone(run_app):
    run = run_app("print('a')\n")
    assert run.console == "a\n"
    assert [write for write in run.native if write[1] != "<flush>"] == [("out", "a")]


def test_printing_nothing_writes_a_newline_to_the_file_and_nothing_natively(run_app):
    run = run_app("print()\n")
    assert run.console == "\n"
    assert [write for write in run.native if write[1] != "<flush>"] == []


def test_text_without_newline_reaches_the_native_stream_at_the_next_newline_or_flush(run_app):
    run = run_app(
        """
        import sys
        sys.stdout.write("ab")
        sys.stderr.write("e1\\ne2")
        print("c", sys.stdout.isatty(), sys.stdout.fileno() == sys.stderr.fileno())
        sys.stdout.write("tail")
        sys.stdout.flush()
        sys.stderr.flush()
        """
    )
    assert run.console == "abe1\ne2c False True\ntail"
    assert run.native == [
        ("err", "e1"),
        ("out", "abc False True"),
        ("out", "tail"),
        ("out", "<flush>"),
        ("err", "e2"),
        ("err", "<flush>"),
    ]


# What libraries do with sys.stdout and sys.stderr, and what they must get:
# each line is evaluated in the app after `import io, sys`; the console gets
# what was written.
STREAM_USES = [
    ("sys.stdout.encoding, sys.stdout.errors, sys.stdout.newlines", "('utf-8', 'backslashreplace', None)"),
    ("sys.stdout.readable(), sys.stdout.writable(), sys.stdout.seekable()", "(False, True, False)"),
    ("sys.stdout.closed, sys.stdout.line_buffering, sys.stdout.mode", "(False, True, 'w')"),
    ("isinstance(sys.stdout, io.TextIOBase), isinstance(sys.stdout.buffer, io.BufferedIOBase)", "(True, True)"),
    ("sys.stdout.writelines(['a\\n', 'b\\n'])", "a\nb\nNone"),
    ("sys.stdout.buffer.write('é\\n'.encode())", "é\n3"),
    ("io.TextIOWrapper(sys.stdout.buffer, encoding='utf-8', write_through=True).write('wrapped\\n')",
     "wrapped\n8"),
    ("sys.stdout.reconfigure(encoding='UTF8', line_buffering=True)", "None"),
    ("sys.stdout.reconfigure(encoding='latin-1')", "UnsupportedOperation"),
    ("sys.stdout.read()", "UnsupportedOperation"),
    ("sys.stdout.seek(0)", "UnsupportedOperation"),
    ("sys.stdout.tell()", "UnsupportedOperation"),
    ("sys.stdout.detach()", "UnsupportedOperation"),
    ("sys.stdout.write(b'bytes')", "TypeError"),
    ("sys.stdout.write('\\udc80\\n')", "\\udc80\n2"),
    ("__import__('logging').basicConfig(stream=sys.stderr, format='%(message)s') or "
     "__import__('logging').warning('careful')", "careful\nNone"),
]


@pytest.mark.parametrize("use, console", STREAM_USES, ids=[use for use, _ in STREAM_USES])
def test_console_streams_offer_what_a_text_stream_offers(run_app, use, console):
    run = run_app(
        f"""
        import io, sys
        try:
            result = {use}
        except Exception as error:
            result = type(error).__name__
        sys.stdout.flush()
        print(result, end="")
        """
    )
    assert run.console == console


def test_a_closed_console_stream_refuses_writes_as_a_closed_file_does(run_app):
    run = run_app(
        """
        import sys
        sys.stdout.close()
        try:
            sys.stdout.write("x")
        except ValueError as error:
            print(sys.stdout.closed, error, file=sys.stderr)
        """
    )
    assert run.console == "True I/O operation on closed file.\n"


@pytest.mark.parametrize(
    "ending, reports, console",
    [
        ("pass", ["0"], ""),
        ("sys.exit()", ["0"], ""),
        ("sys.exit(3)", ["3"], ""),
        ("sys.exit(None)", ["0"], ""),
        ("sys.exit(True)", ["1"], ""),
        # As python3: a code that is no integer is printed and gives 1.
        ("sys.exit('bye')", ["1"], "bye\n"),
        # Raised by the program itself, it is reported as sys.exit's would be.
        ("raise SystemExit(4)", ["4"], ""),
        ("raise SystemExit", ["0"], ""),
        ("raise ValueError('broken')", ["100"], None),
    ],
)
def test_exit_reports_once_what_python3_would_end_with(run_app, ending, reports, console):
    run = run_app(f"import sys\n{ending}\n")
    assert run.sends == [(EXIT_PORT, report) for report in reports]
    # The script ends by the SystemExit of its own last report.
    assert run.escaped == "SystemExit"
    if console is not None:
        assert run.console == console


def test_exception_traceback_is_the_last_thing_in_the_console(run_app):
    run = run_app("print('working')\ndef fail():\n    raise ValueError('broken')\nfail()\n")
    assert run.console.startswith("working\nTraceback (most recent call last):\n")
    assert run.console.endswith("ValueError: broken\n")
    assert run.sends == [(EXIT_PORT, "100")]


def test_no_code_after_sys_exit_runs(run_app):
    run = run_app(
        """
        import sys
        sys.exit(5)
        print("after exit")
        """
    )
    assert run.sends == [(EXIT_PORT, "5")]
    assert run.console == ""


def test_sys_exit_in_a_thread_reports_at_once_and_ends_only_that_thread(run_app):
    run = run_app(
        """
        import sys, threading
        reached = []
        def work():
            sys.exit(1)
            reached.append("after exit in the thread")
        thread = threading.Thread(target=work)
        thread.start()
        thread.join()
        assert reached == []
        # The console closed with the report; the main block goes on until
        # the UI side ends the process, and its own end is not reported again.
        """
    )
    assert run.sends == [(EXIT_PORT, "1")]
    assert run.escaped == "SystemExit"


def test_session_restart_switches_the_exit_port(run_app):
    run = run_app(
        """
        import sys
        (handler,) = sys.restart_handlers
        handler({"protocol": 1})
        handler({"protocol": 2, "exit": 77})
        sys.exit(6)
        """
    )
    assert run.sends[0] == (77, "6")


def test_without_restart_support_the_exit_port_stays(run_app):
    run = run_app("import sys\nassert sys.restart_handlers == []\nsys.exit(2)\n", with_restart=False)
    assert run.sends[0] == (EXIT_PORT, "2")


def test_a_main_module_that_returns_is_reported_once_its_threads_and_exit_handlers_are_done(run_app):
    run = run_app(
        """
        import atexit, threading, time
        atexit.register(print, "exit handler")
        def work():
            time.sleep(0.3)
            print("worker done")
        threading.Thread(target=work).start()
        threading.Thread(target=time.sleep, args=(3600,), daemon=True).start()
        """
    )
    assert run.sends == [(EXIT_PORT, "0")]
    assert run.console == "worker done\nexit handler\n"


def test_keyboard_interrupt_leaves_the_script_without_a_report(run_app):
    run = run_app("raise KeyboardInterrupt\n")
    assert run.sends == []
    assert run.escaped == "KeyboardInterrupt"


def test_missing_exit_port_variable_stops_the_script_before_any_report(run_app):
    run = run_app("print('never')\n", TAVO_KEST_BRIDGE_EXIT_PORT=None)
    assert run.escaped == "KeyError"
    assert run.sends == []


def test_argv_executable_and_environment(run_app):
    run = run_app(
        """
        import os, sys
        print(sys.argv, sys.executable == sys._base_executable)
        for key in ("CRYPTOGRAPHY_OPENSSL_NO_LEGACY", "OPENBLAS_NUM_THREADS", "REQUESTS_CA_BUNDLE", "SSL_CERT_FILE"):
            print(os.environ[key])
        print("PYTHONINSPECT" in os.environ)
        """,
        argv=["{argv}", "x"],
        PYTHONINSPECT="1",
    )
    assert run.console.splitlines() == [
        "['{argv}', 'x'] True", "1", "1", certifi.where(), certifi.where(), "False"
    ]
    assert run.executable == "/opt/corvane/corvane_app"


def test_empty_host_executable_leaves_sys_executable(run_app):
    run = run_app("pass\n", host_executable="")
    assert run.executable == sys.executable


def test_module_runs_as_the_real_main_module(run_app):
    run = run_app(
        """
        import pickle, sys
        def top_level():
            return 1
        module = sys.modules["__main__"]
        print(__name__, module is sys.modules["__mp_main__"], module.top_level is top_level)
        print(pickle.loads(pickle.dumps(top_level)) is top_level, __spec__.name, __file__.endswith("main.py"))
        """
    )
    assert run.console == "__main__ True True\nTrue main True\n"


def test_android_library_folder_is_searched_before_ctypes_own_lookup(run_app, tmp_path):
    libraries = tmp_path / "libs"
    libraries.mkdir()
    (libraries / "libfoo.so").write_bytes(b"")
    (libraries / "bar.so").write_bytes(b"")
    run = run_app(
        """
        import ctypes, ctypes.util
        print(ctypes.util.find_library("foo"))
        print(ctypes.util.find_library("bar"))
        print(ctypes.util.find_library("c"))
        print(ctypes.CDLL("c").__class__.__name__ if False else ctypes.CDLL(None) is not None)
        """,
        ANDROID_NATIVE_LIBRARY_DIR=str(libraries),
    )
    lines = run.console.splitlines()
    assert lines[0] == str(libraries / "libfoo.so")
    assert lines[1] == str(libraries / "bar.so")
    assert lines[2] == "libc.so.6"
    assert lines[3] == "True"


def test_android_platform_uses_certifi_for_default_https_contexts(run_app):
    run = run_app(
        """
        import ssl
        context = ssl._create_default_https_context(cafile="/ignored")
        print(ssl._create_default_https_context.__name__, len(context.get_ca_certs()) > 0)
        """,
        TAVO_PLATFORM="android",
    )
    assert run.console == "create_default_context True\n"
