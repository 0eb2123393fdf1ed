"""ctest `release_hardening`: every binary and library of the release build's
packaged host passes Debian's hardening-check (PIE, stack protector, fortified
functions, read-only relocations, immediate binding, control-flow protection).

    release_hardening.py HARDENING_CHECK PACKAGED_HOST

Exits 77 (ctest: skipped) when that folder has not been built.
"""

import pathlib
import subprocess
import sys

ELF_MAGIC = b"\x7fELF"


def shipped_binaries(folder: pathlib.Path) -> list[pathlib.Path]:
    binaries = []
    for path in sorted(folder.rglob("*")):
        if path.is_file() and not path.is_symlink():
            with open(path, "rb") as file:
                if file.read(4) == ELF_MAGIC:
                    binaries.append(path)
    return binaries


def main() -> int:
    tool, folder = sys.argv[1], pathlib.Path(sys.argv[2])
    if not folder.is_dir():
        print(f"{folder} is not built: build the release preset to check it")
        return 77
    binaries = shipped_binaries(folder)
    if not binaries:
        print(f"no binaries in {folder}")
        return 1
    checked = subprocess.run([tool, *map(str, binaries)], capture_output=True, text=True)
    print(checked.stdout, checked.stderr, sep="")
    return 0 if checked.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
