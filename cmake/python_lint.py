"""Runs Debian's pyflakes3 over every Python file of the source tree.

    python_lint.py SOURCE_DIR [TEMPLATE=NAME,NAME... ...]

A TEMPLATE (a path relative to SOURCE_DIR) is a script whose {NAME}
placeholders are filled in before it runs: it is checked on its own, with
those names taken as defined. Hidden folders, __pycache__ and folders that
hold a CMake build are skipped. Ends with status 1 when pyflakes reports
anything, listing what it reported.
"""

from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import sys


def python_files(root: pathlib.Path) -> list[pathlib.Path]:
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(
            name
            for name in subfolders
            if not name.startswith(".")
            and name != "__pycache__"
            and not (pathlib.Path(folder) / name / "CMakeCache.txt").exists()
        )
        found.extend(pathlib.Path(folder) / name for name in sorted(files) if name.endswith(".py"))
    return found


def pyflakes(pyflakes3: str, files: list[pathlib.Path], defined: list[str], root: pathlib.Path) -> str:
    if not files:
        return ""
    env = dict(os.environ, PYFLAKES_BUILTINS=",".join(defined)) if defined else dict(os.environ)
    result = subprocess.run(
        [pyflakes3, *(str(path.relative_to(root)) for path in files)], cwd=root, env=env, capture_output=True, text=True
    )
    # Status 1 means "found something", which the report says; anything else is pyflakes failing.
    if result.returncode not in (0, 1):
        raise SystemExit(f"pyflakes3 failed with status {result.returncode}: {result.stderr.strip()}")
    return result.stdout + result.stderr


def main(arguments: list[str]) -> int:
    if not arguments:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(arguments[0]).resolve()
    templates: dict[pathlib.Path, list[str]] = {}
    for argument in arguments[1:]:
        path, _, names = argument.partition("=")
        templates[(root / path).resolve()] = [name for name in names.split(",") if name]
    missing = [str(path) for path in templates if not path.is_file()]
    if missing:
        print(f"no such template: {', '.join(missing)}", file=sys.stderr)
        return 2
    pyflakes3 = shutil.which("pyflakes3")
    if pyflakes3 is None:
        print("pyflakes3 is not installed (Debian package pyflakes3)", file=sys.stderr)
        return 2

    files = python_files(root)
    report = pyflakes(pyflakes3, [path for path in files if path not in templates], [], root)
    for template, defined in templates.items():
        report += pyflakes(pyflakes3, [template], defined, root)
    if report:
        print(report, end="")
        return 1
    print(f"pyflakes: {len(files)} files, nothing to report")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
