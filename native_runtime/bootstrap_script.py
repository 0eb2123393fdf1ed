import importlib.util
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

    def CDLL_init_override(self, name, *args, **kwargs):
        previous_cdll_init(self, find_library_override_imp(name) or name, *args, **kwargs)

    ctypes.CDLL.__init__ = CDLL_init_override


initialize_ctypes()

out_file = open({outLogFilename}, "w+", buffering=1, encoding="utf-8", errors="backslashreplace")

_native_stdout = sys.stdout
_native_stderr = sys.stderr


class _TeeWriter:
    def __init__(self, native, file):
        self._native = native
        self._file = file
        self._line_buffer = ""

    def write(self, text):
        if not text:
            return 0
        try:
            self._line_buffer += text
            while "\n" in self._line_buffer:
                line, self._line_buffer = self._line_buffer.split("\n", 1)
                if line:
                    self._native.write(line)
        except Exception:
            pass
        return self._file.write(text)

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


sys.stdout = _TeeWriter(_native_stdout, out_file)
sys.stderr = _TeeWriter(_native_stderr, out_file)

import kest_bridge

_exit_port = [int(os.environ["TAVO_KEST_BRIDGE_EXIT_PORT"])]


def tavo_exit(code=0):
    try:
        kest_bridge.send_bytes(_exit_port[0], str(code).encode("utf-8"))
    finally:
        out_file.close()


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
except Exception:
    ex = sys.exc_info()[1]
    traceback.print_exception(ex)

sys.exit(0 if ex is None else 100)
