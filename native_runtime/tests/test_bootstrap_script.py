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


@pytest.mark.parametrize(
    "ending, reports",
    [
        ("pass", ["0"]),
        ("sys.exit()", ["0", "0"]),
        ("sys.exit(3)", ["3", "0"]),
        ("sys.exit('bye')", ["bye", "0"]),
        ("sys.exit(None)", ["None", "0"]),
        ("raise ValueError('broken')", ["100"]),
    ],
)
def test_exit_reports(run_app, ending, reports):
    run = run_app(f"import sys\n{ending}\n")
    assert run.sends == [(EXIT_PORT, report) for report in reports]
    assert run.escaped is None


def test_exception_traceback_is_the_last_thing_in_the_console(run_app):
    run = run_app("print('working')\ndef fail():\n    raise ValueError('broken')\nfail()\n")
    assert run.console.startswith("working\nTraceback (most recent call last):\n")
    assert run.console.endswith("ValueError: broken\n")
    assert run.sends == [(EXIT_PORT, "100")]


def test_writing_after_sys_exit_fails_on_the_closed_console(run_app):
    run = run_app("import sys\nsys.exit(5)\nprint('after')\n")
    # The print raises on the closed file; the script then reports 100 too,
    # but its traceback cannot reach the closed console either.
    assert run.sends[0] == (EXIT_PORT, "5")
    assert run.console == ""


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


@pytest.mark.parametrize("main, escaped", [("raise SystemExit(4)", "SystemExit"), ("raise KeyboardInterrupt", "KeyboardInterrupt")])
def test_base_exceptions_leave_the_script_without_a_report(run_app, main, escaped):
    run = run_app(main + "\n")
    assert run.sends == []
    assert run.escaped == escaped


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
