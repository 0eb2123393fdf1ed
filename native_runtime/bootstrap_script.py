import importlib.util
import io
import os
import sys
import traceback
import types

os.environ["CRYPTOGRAPHY_OPENSSL_NO_LEGACY"] = "1"
os.environ["OPENBLAS_NUM_THREADS"] = "1"


def initialize_ctypes():
    import ctypes
    import ctypes.util

    android_library_dir = os.environ.get("ANDROID_NATIVE_LIBRARY_DIR")

    def find_library_override_imp(name):
        if name is None:
            return None
        if os.path.exists(name):
            return name
        if sys.platform == "ios":
            executable_dir = os.path.dirname(sys.executable)
            for candidate in (
                f"Frameworks/{name}.framework/{name}",
                f"Frameworks/lib{name}.framework/lib{name}",
            ):
                path = os.path.join(executable_dir, candidate)
                if os.path.exists(path):
                    return str(path)
        elif android_library_dir:
            for candidate in (f"lib{name}.so", f"{name}.so", name):
                path = os.path.join(android_library_dir, candidate)
                if os.path.exists(path):
                    return path
        return None

    previous_find_library = ctypes.util.find_library

    def find_library_override(name):
        return find_library_override_imp(name) or previous_find_library(name)

    ctypes.util.find_library = find_library_override

    previous_cdll_init = ctypes.CDLL.__init__

    # The name is fixed by the product's surface (CONTRIBUTING.md, Names): keep it.
    def CDLL_init_override(self, name, *args, **kwargs):
        previous_cdll_init(self, find_library_override_imp(name) or name, *args, **kwargs)

    ctypes.CDLL.__init__ = CDLL_init_override


initialize_ctypes()

out_file = open({outLogFilename}, "w+", buffering=1, encoding="utf-8", errors="backslashreplace")

_native_stdout = sys.stdout
_native_stderr = sys.stderr


class _TeeWriter(io.TextIOBase):
    """A text stream over the console file and a native stream: the file gets
    exactly what was written, the native stream one write per line. Besides
    writing, it answers what libraries ask of sys.stdout and sys.stderr; what
    a write-only console cannot do raises as a text stream's would."""

    def __init__(self, native, file):
        self._native = native
        self._file = file
        self._line_buffer = ""
        self._binary = _TeeBuffer(self)
        self._line_buffering = True
        self._write_through = False

    def write(self, text):
        if not isinstance(text, str):
            raise TypeError("write() argument must be str, not %s" % type(text).__name__)
        self._checkClosed()
        if not text:
            return 0
        self._write_native(text)
        return self._file.write(text)

    def _write_native(self, text):
        try:
            self._line_buffer += text
            while "\n" in self._line_buffer:
                line, self._line_buffer = self._line_buffer.split("\n", 1)
                if line:
                    self._native.write(line)
        except Exception:
            pass

    def flush(self):
        try:
            if self._line_buffer:
                self._native.write(self._line_buffer)
                self._line_buffer = ""
            self._native.flush()
        except Exception:
            pass
        self._file.flush()

    def isatty(self):
        return False

    def fileno(self):
        return self._file.fileno()

    @property
    def closed(self):
        return super().closed or self._file.closed

    def writable(self):
        self._checkClosed()
        return True

    @property
    def encoding(self):
        return self._file.encoding

    @property
    def errors(self):
        return self._file.errors

    @property
    def newlines(self):
        return None

    @property
    def line_buffering(self):
        return self._line_buffering

    @property
    def write_through(self):
        return self._write_through

    @property
    def buffer(self):
        return self._binary

    @property
    def name(self):
        return getattr(self._native, "name", self._file.name)

    @property
    def mode(self):
        return "w"

    def reconfigure(self, *, encoding=None, errors=None, newline=None, line_buffering=None, write_through=None):
        # The console file is one UTF-8 text that both streams share and the
        # UI side reads; only what leaves it so can change.
        import codecs

        if encoding is not None and codecs.lookup(encoding).name != "utf-8":
            raise io.UnsupportedOperation("the console is written in UTF-8, not %s" % encoding)
        if errors is not None and errors != self.errors:
            raise io.UnsupportedOperation("the console writes with errors=%r" % self.errors)
        if newline is not None and newline != "\n":
            raise io.UnsupportedOperation("the console writes lines ending in \\n")
        if line_buffering is not None:
            self._line_buffering = bool(line_buffering)
        if write_through is not None:
            self._write_through = bool(write_through)

    def detach(self):
        raise io.UnsupportedOperation("the console cannot be detached")


class _TeeBuffer(io.BufferedIOBase):
    """The tee's binary side (`sys.stdout.buffer`): bytes go to the console
    file as they are and to the native stream as text, after what was written
    as text before them."""

    def __init__(self, tee):
        self._tee = tee

    def write(self, data):
        self._tee._checkClosed()
        data = bytes(memoryview(data))
        self._tee._write_native(data.decode(self._tee.encoding, "replace"))
        self._tee._file.flush()
        written = self._tee._file.buffer.write(data)
        self._tee._file.buffer.flush()
        return written

    def flush(self):
        self._tee.flush()

    @property
    def closed(self):
        return self._tee.closed

    def writable(self):
        return self._tee.writable()

    def isatty(self):
        return False

    def fileno(self):
        return self._tee.fileno()

    @property
    def name(self):
        return self._tee.name

    @property
    def mode(self):
        return "wb"

    def detach(self):
        raise io.UnsupportedOperation("the console cannot be detached")


sys.stdout = _TeeWriter(_native_stdout, out_file)
sys.stderr = _TeeWriter(_native_stderr, out_file)

import kest_bridge

_exit_port = [int(os.environ["TAVO_KEST_BRIDGE_EXIT_PORT"])]


# Holds one item until the first exit is reported: list.pop is atomic, so of
# threads calling sys.exit at once exactly one reports.
_exit_unreported = [True]


def tavo_exit(code=0):
    try:
        _exit_unreported.pop()
    except IndexError:
        pass
    else:
        try:
            kest_bridge.send_bytes(_exit_port[0], str(_exit_status(code)).encode("utf-8"))
        finally:
            out_file.close()
    # No code after sys.exit runs in the caller, as in python3; the process
    # ends when the UI side has the report.
    raise SystemExit(code)


def _exit_status(code):
    """python3's exit status for a SystemExit code: None is 0, an integer is
    itself, and any other value is printed and gives 1."""
    if code is None:
        return 0
    if isinstance(code, int):
        return int(code)
    try:
        print(code, file=sys.stderr)
    except Exception:
        pass
    return 1


sys.exit = tavo_exit

_add_restart = getattr(kest_bridge, "add_session_restart_handler", None)
if _add_restart is not None:

    def _on_kest_session_restart(port_map):
        exit_port = port_map.get("exit", None)
        if exit_port is not None:
            _exit_port[0] = int(exit_port)

    _add_restart(_on_kest_session_restart)


def _ep_run_module_as_main(module_name):
    spec = importlib.util.find_spec(module_name)
    if spec is None:
        raise ImportError("module %r not found" % module_name)
    if spec.submodule_search_locations is not None:
        main_name = module_name + ".__main__"
        spec = importlib.util.find_spec(main_name)
        if spec is None:
            raise ImportError(
                ("%r is a package and cannot be directly executed: " + "no %r module") % (module_name, main_name)
            )
    if spec.loader is None or not hasattr(spec.loader, "get_code"):
        raise ImportError("module %r cannot be executed" % module_name)
    code = spec.loader.get_code(spec.name)
    if code is None:
        raise ImportError("module %r has no executable Python code" % module_name)
    main_module = types.ModuleType("__main__")
    namespace = main_module.__dict__
    namespace["__spec__"] = spec
    namespace["__file__"] = spec.origin
    namespace["__cached__"] = spec.cached
    namespace["__loader__"] = spec.loader
    namespace["__package__"] = spec.parent
    namespace["__builtins__"] = __builtins__
    sys.modules["__main__"] = main_module
    sys.modules["__mp_main__"] = main_module
    os.environ.pop("PYTHONINSPECT", None)
    exec(code, namespace)


def _ep_shut_down():
    """What python3 does once its main module has returned: waits for the
    threads that are not daemons, then runs the exit handlers."""
    threading = sys.modules.get("threading")
    if threading is not None:
        threading._shutdown()
    import atexit

    atexit._run_exitfuncs()


ex = None
try:
    import certifi

    os.environ["REQUESTS_CA_BUNDLE"] = certifi.where()
    os.environ["SSL_CERT_FILE"] = certifi.where()
    if os.environ.get("TAVO_PLATFORM") == "android":
        import ssl

        def create_default_context(purpose=ssl.Purpose.SERVER_AUTH, *, cafile=None, capath=None, cadata=None):
            return ssl.create_default_context(purpose, cafile=certifi.where(), capath=capath, cadata=cadata)

        ssl._create_default_https_context = create_default_context
    sys.argv = {argv}
    if _ep_host_exe := {host_executable}:
        sys.executable = _ep_host_exe
        sys._base_executable = _ep_host_exe
    _ep_run_module_as_main({module_name})
except SystemExit as exit_request:
    # Reports a SystemExit the program raised itself; one from sys.exit was
    # reported when it was raised and is not reported again.
    sys.exit(exit_request.code)
except Exception:
    ex = sys.exc_info()[1]
    traceback.print_exception(ex)

if ex is None:
    _ep_shut_down()
sys.exit(0 if ex is None else 100)
