"""The app directory of a package: the maker's program compiled to .pyc
files (no sources ship), with its data files, the tavo package and what the
maker vendors."""

from __future__ import annotations

import importlib.machinery
import py_compile
import shutil
import sys
from pathlib import Path

from .errors import MakerError

# The only extension modules this interpreter loads: built for it, or for
# its stable ABI.
_OWN_EXTENSION_SUFFIXES = tuple(s for s in importlib.machinery.EXTENSION_SUFFIXES if s != ".so")
_NATIVE_SUFFIXES = (".so", ".pyd", ".dylib", ".dll")
_SKIPPED_SUFFIXES = (".pyc", ".pyo")


def check_program(app_dir: Path) -> None:
    if not app_dir.is_dir():
        raise MakerError(f"{app_dir} is not a folder")
    if not (app_dir / "main.py").is_file():
        raise MakerError(f"{app_dir} has no main.py, the program corvane_app starts")


def add_tree(source: Path, target: Path, label: str) -> None:
    """Copies `source` into `target`, compiling every .py file to a .pyc
    beside where the source would be. `label` names `source` in errors and
    tracebacks (the folder as the maker knows it)."""
    for path in sorted(source.rglob("*")):
        relative = path.relative_to(source)
        if any(part.startswith(".") or part == "__pycache__" for part in relative.parts):
            continue
        if path.is_symlink():
            raise MakerError(f"{label}/{relative} is a symbolic link; copy the file itself into the app")
        destination = target / relative
        if path.is_dir():
            destination.mkdir(parents=True, exist_ok=True)
        elif not path.is_file():
            raise MakerError(f"{label}/{relative} is not a regular file")
        elif path.suffix == ".py":
            _compile(path, destination.with_suffix(".pyc"), f"{label}/{relative}")
        elif path.name.endswith(_SKIPPED_SUFFIXES):
            continue  # compiled output of an earlier run; this run compiles afresh
        else:
            if path.name.endswith(_NATIVE_SUFFIXES):
                _check_extension_module(path, f"{label}/{relative}")
            destination.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(path, destination)
            shutil.copymode(path, destination)


def check_vendored(source_root: Path, names: list[str], app_dir: Path) -> None:
    """What `add_vendored` would refuse, found before anything is built."""
    for name in names:
        if not name.isidentifier():
            raise MakerError(f"cannot vendor {name!r}: not a module or package name")
        if (app_dir / name).exists() or (app_dir / f"{name}.py").exists():
            raise MakerError(f"cannot vendor {name!r}: the app already has a module of that name")
        package, module = _vendored_source(source_root, name)
        if package is not None:
            for path in sorted(package.rglob("*")):
                label = f"{source_root}/{name}/{path.relative_to(package)}"
                if path.is_symlink():
                    raise MakerError(f"{label} is a symbolic link; copy the file itself into the app")
                if path.is_file() and path.name.endswith(_NATIVE_SUFFIXES):
                    _check_extension_module(path, label)


def add_vendored(source_root: Path, names: list[str], app_target: Path) -> None:
    """Puts each named package (folder NAME/) or module (NAME.py) of
    `source_root` into the app directory."""
    for name in names:
        package, module = _vendored_source(source_root, name)
        if package is not None:
            add_tree(package, app_target / name, f"{source_root}/{name}")
        else:
            _compile(module, app_target / f"{name}.pyc", str(module))


def _vendored_source(source_root: Path, name: str) -> tuple[Path | None, Path | None]:
    package, module = source_root / name, source_root / f"{name}.py"
    if package.is_dir() and not package.is_symlink():
        return package, None
    if module.is_file() and not module.is_symlink():
        return None, module
    raise MakerError(f"cannot vendor {name!r}: {source_root} has no folder {name}/ and no {name}.py")


def _compile(source: Path, compiled: Path, label: str) -> None:
    compiled.parent.mkdir(parents=True, exist_ok=True)
    try:
        py_compile.compile(
            str(source),
            cfile=str(compiled),
            dfile=label,
            doraise=True,
            # The app's files never change in place, so the interpreter need
            # not compare them with sources (which do not ship).
            invalidation_mode=py_compile.PycInvalidationMode.UNCHECKED_HASH,
        )
    except py_compile.PyCompileError as exc:
        error = exc.exc_value
        where = f"{label}:{error.lineno}" if isinstance(error, SyntaxError) and error.lineno else label
        reason = error.msg if isinstance(error, SyntaxError) else str(error)
        raise MakerError(f"{where} does not compile: {exc.exc_type_name}: {reason}") from None
    except OSError as exc:
        raise MakerError(f"cannot compile {label}: {exc.strerror or exc}") from None


def _check_extension_module(path: Path, label: str) -> None:
    """Native code loads only when it was built for this interpreter and
    this machine; anything else would fail in the user's hands."""
    if not path.name.endswith(_OWN_EXTENSION_SUFFIXES):
        suffixes = " or ".join(_OWN_EXTENSION_SUFFIXES)
        raise MakerError(f"{label} is native code not built for this Python (names end in {suffixes}); vendor pure-Python packages only")
    with path.open("rb") as file:
        header = file.read(20)
    with open(sys.executable, "rb") as file:
        own = file.read(20)
    # ELF magic, class (32/64 bit), byte order and machine must match ours.
    if header[:7] != own[:7] or header[18:20] != own[18:20]:
        raise MakerError(f"{label} is not a native library for this machine")
