"""The packaged app end to end: a real interpreter runs a compiled main.pyc
inside corvane_app, and its exit code becomes the end of the process or the
console text shown as the start-up error."""

import subprocess

import pytest


@pytest.mark.parametrize(
    "ending, status, printed",
    [
        ("pass", 0, ""),
        ("sys.exit(0)", 0, ""),
        ("sys.exit(3)", 3, ""),
        ("sys.exit(-2)", 254, ""),
        # As python3: a message is printed and gives 1.
        ("sys.exit('bye')", 1, "bye\n"),
        ("sys.exit(None)", 0, ""),
    ],
)
def test_exit_code_ends_the_process(packaged_app, ending, status, printed):
    app = packaged_app(f"import sys\nprint('ran')\n{ending}\n")
    result = app.run()
    assert result.returncode == status, result.stderr
    assert "Error running app" not in result.stderr
    assert app.console_file.read_text(encoding="utf-8") == "ran\n" + printed


def test_raised_exception_yields_the_console_with_the_traceback_last(packaged_app):
    app = packaged_app(
        """
        print("before the failure")
        def fail():
            raise ValueError("nothing to see")
        fail()
        """
    )
    result = app.run()
    console = app.console_file.read_text(encoding="utf-8")
    assert console.startswith("before the failure\nTraceback (most recent call last):\n")
    assert console.endswith("ValueError: nothing to see\n")
    # The headless host shows what the boot screen would: heading, then the
    # console text as it was read when code 100 arrived.
    assert result.stderr.endswith("Error running app\n" + console + "\n")
    assert result.returncode == 1


def test_program_that_calls_sys_exit_100_asks_for_the_error_screen(packaged_app):
    app = packaged_app("import sys\nprint('look at me')\nsys.exit(100)\n")
    result = app.run()
    assert result.stderr.endswith("Error running app\nlook at me\n\n")
    assert result.returncode == 1


def test_the_process_ends_cleanly_while_the_program_still_sends(packaged_app):
    # A thread keeps sending to the protocol port after the program asked for
    # the error screen; the host ends meanwhile, and nothing it tears down may
    # be used by those sends (the sanitizers report it on standard error).
    app = packaged_app(
        """
        import os, sys, threading, kest_bridge
        port = int(os.environ["TAVO_KEST_BRIDGE_PORT"])
        def flood():
            while True:
                kest_bridge.send_bytes(port, b"x")
        threading.Thread(target=flood, daemon=True).start()
        print("look at me")
        sys.exit(100)
        """
    )
    for _ in range(5):
        result = app.run()
        assert result.stderr.endswith("Error running app\nlook at me\n\n"), result.stderr
        assert result.returncode == 1


def test_package_main_with_dunder_main_runs_that_submodule(packaged_app):
    app = packaged_app(
        modules={
            "main/__init__.py": "print('package init')\n",
            "main/__main__.py": "import sys\nprint('dunder main', __name__, __spec__.name)\nsys.exit(4)\n",
        }
    )
    result = app.run()
    assert result.returncode == 4, result.stderr
    assert app.console_file.read_text(encoding="utf-8") == "package init\ndunder main __main__ main.__main__\n"


def test_package_main_without_dunder_main_reports_the_import_error(packaged_app):
    app = packaged_app(modules={"main/__init__.py": ""})
    result = app.run()
    console = app.console_file.read_text(encoding="utf-8")
    assert console.endswith(
        "ImportError: 'main' is a package and cannot be directly executed: no 'main.__main__' module\n"
    )
    assert result.returncode == 1


def test_missing_main_reports_module_not_found(packaged_app):
    result = (app := packaged_app()).run()
    assert app.console_file.read_text(encoding="utf-8").endswith("ImportError: module 'main' not found\n")
    assert result.returncode == 1


@pytest.mark.parametrize("args, argv", [((), [""]), (("--debug",), ["--debug"])])
def test_program_sees_the_argument_list(packaged_app, args, argv):
    app = packaged_app("import sys\nprint(repr(sys.argv))\n")
    result = app.run(*args)
    assert result.returncode == 0, result.stderr
    assert app.console_file.read_text(encoding="utf-8") == repr(argv) + "\n"


def test_program_runs_with_the_host_as_its_executable_and_the_prepared_environment(packaged_app):
    app = packaged_app(
        """
        import os, sys, certifi, kest_bridge
        print(sys.executable)
        print(sys._base_executable)
        print(os.getcwd())
        for key in ("TAVO_APP_STORAGE_DATA", "TAVO_APP_CONSOLE", "TAVO_ASSETS_DIR",
                    "SSL_CERT_FILE", "CRYPTOGRAPHY_OPENSSL_NO_LEGACY", "OPENBLAS_NUM_THREADS"):
            print(key, os.environ[key])
        print(int(os.environ["TAVO_KEST_BRIDGE_PORT"]) != int(os.environ["TAVO_KEST_BRIDGE_EXIT_PORT"]))
        """
    )
    result = app.run()
    assert result.returncode == 0, result.stderr
    data = app.home / "data" / "corvane" / "data"
    lines = app.console_file.read_text(encoding="utf-8").splitlines()
    assert lines == [
        str(app.executable),
        str(app.executable),
        str(data),
        f"TAVO_APP_STORAGE_DATA {data}",
        f"TAVO_APP_CONSOLE {app.console_file}",
        f"TAVO_ASSETS_DIR {app.app_directory / 'assets'}",
        f"SSL_CERT_FILE {__import__('certifi').where()}",
        "CRYPTOGRAPHY_OPENSSL_NO_LEGACY 1",
        "OPENBLAS_NUM_THREADS 1",
        "True",
    ]


INTERPRETER_FOLDERS = (
    "import os, sys; print(sys.prefix, sys.exec_prefix, sys.base_prefix, sys.base_exec_prefix,"
    " sys._stdlib_dir, sys.platlibdir, os.__file__)"
)


def test_the_interpreters_own_folders_are_python3s(packaged_app):
    app = packaged_app(INTERPRETER_FOLDERS)
    result = app.run()
    assert result.returncode == 0, result.stderr
    python3 = subprocess.run(["/usr/bin/python3", "-I", "-c", INTERPRETER_FOLDERS], capture_output=True, text=True)
    assert app.console_file.read_text(encoding="utf-8") == python3.stdout


def test_inherited_environment_entries_win(packaged_app):
    app = packaged_app("import os\nprint(os.environ['TAVO_APP_STORAGE_DATA'])\n")
    result = app.run(TAVO_APP_STORAGE_DATA="/inherited")
    assert result.returncode == 0, result.stderr
    assert app.console_file.read_text(encoding="utf-8") == "/inherited\n"
    # The computed data directory is still made and entered.
    assert (app.home / "data" / "corvane" / "data").is_dir()


def test_output_reaches_the_file_whole_and_the_host_log_one_line_per_record(packaged_app):
    app = packaged_app(
        """
        import sys
        print("a")
        print()
        sys.stdout.write("par")
        sys.stdout.write("tial\\n")
        sys.stdout.write("no end")
        sys.stdout.flush()
        print("to stderr", file=sys.stderr)
        print("caf\\u00e9 \\udce9")
        """
    )
    result = app.run()
    assert result.returncode == 0, result.stderr
    assert app.console_file.read_text(encoding="utf-8") == (
        "a\n\npartial\nno endto stderr\ncaf\u00e9 \\udce9\n"
    )
    assert result.stdout == "a\npartial\nno end\ncaf\u00e9 \\udce9\n"
    assert result.stderr == "to stderr\n"


def test_program_imports_certifi_cryptography_and_the_packaged_updater(packaged_app):
    app = packaged_app(
        """
        import certifi, cryptography.hazmat.primitives.asymmetric.ed25519
        import tavo_updater
        print(tavo_updater.__file__)
        """
    )
    result = app.run()
    assert result.returncode == 0, result.stderr
    packaged = app.folder / "python" / "tavo_updater.cpython-311-x86_64-linux-gnu.so"
    assert app.console_file.read_text(encoding="utf-8") == f"{packaged}\n"
