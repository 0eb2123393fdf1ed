"""Compiles an app's Python program into the app directory of a packaged app.

    package_python_app.py OUTPUT_APP_DIR PROGRAM_DIR [PACKAGE_DIR ...]

Every module and package of PROGRAM_DIR (main.py, or a main package, and
their siblings) and every package folder given (copied under its own name)
is compiled to a .pyc beside where its source would be, which the
interpreter loads without the source: the app directory holds compiled code
only. OUTPUT_APP_DIR is made afresh, with an empty assets/ folder unless
PROGRAM_DIR has one.
"""

import pathlib
import py_compile
import shutil
import sys


def compile_tree(source: pathlib.Path, target: pathlib.Path) -> None:
    for path in sorted(source.rglob("*.py")):
        if "__pycache__" in path.parts or "tests" in path.relative_to(source).parts:
            continue
        compiled = target / path.relative_to(source).with_suffix(".pyc")
        compiled.parent.mkdir(parents=True, exist_ok=True)
        py_compile.compile(
            str(path),
            cfile=str(compiled),
            dfile=str(path.relative_to(source.parent)),
            doraise=True,
            invalidation_mode=py_compile.PycInvalidationMode.UNCHECKED_HASH,
        )


def main(arguments: list[str]) -> int:
    if len(arguments) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    output, program, *packages = (pathlib.Path(argument) for argument in arguments)
    program_packages = sorted(path.parent for path in program.glob("*/__init__.py"))
    if not (program / "main.py").is_file() and program / "main" not in program_packages:
        print(f"{program} has no main.py and no main package", file=sys.stderr)
        return 1
    staging = output.with_name(output.name + ".partial")
    shutil.rmtree(staging, ignore_errors=True)
    staging.mkdir(parents=True)
    for path in sorted(program.glob("*.py")):
        py_compile.compile(
            str(path),
            cfile=str(staging / path.with_suffix(".pyc").name),
            dfile=path.name,
            doraise=True,
            invalidation_mode=py_compile.PycInvalidationMode.UNCHECKED_HASH,
        )
    for package in program_packages + packages:
        compile_tree(package, staging / package.name)
    if (program / "assets").is_dir():
        shutil.copytree(program / "assets", staging / "assets")
    else:
        (staging / "assets").mkdir()
    # Swapped in whole, so a failed build never leaves half an app behind.
    shutil.rmtree(output, ignore_errors=True)
    staging.rename(output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
