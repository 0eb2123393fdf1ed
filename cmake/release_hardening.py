"""ctest `release_hardening`: what the release build ships is hardened.

    release_hardening.py HARDENING_CHECK RELEASE_BUILD

Every binary and library of the packaged host (RELEASE_BUILD/packaged_host)
passes Debian's hardening-check (PIE, stack protector, fortified functions,
read-only relocations, immediate binding), and every object file the release
build compiled carries the control-flow protection marking (CET: IBT and
SHSTK).

Two of hardening-check's answers cannot be had from a binary linked on
Debian 12, so they are judged another way:
- Control-flow protection: the linker marks its output only when every input
  is marked, and Debian 12's C start files (crt1.o, crti.o, crtn.o) are not,
  so no program or library linked there shows it (/bin/ls does not either).
  The object files are where the compiler's marking can be seen.
- Fortified functions: a fortified build calls `__memcpy_chk` only where the
  compiler knows the destination's size; a library whose only copies have
  sizes known at run time alone (vector and string copies) keeps plain
  `memcpy`, `memmove` and `memset`, which hardening-check reports as
  unfortified. Such a library passes when those three are all it lists.

Exits 77 (ctest: skipped) when the release build is not there.
"""

import pathlib
import re
import subprocess
import sys

ELF_MAGIC = b"\x7fELF"
# What the compiler emits itself for copies and fills whose size it cannot
# know; a fortified build leaves them plain.
COMPILER_EMITTED = frozenset({"memcpy", "memmove", "memset"})
CET_MARKING = "x86 feature: IBT, SHSTK"


def is_elf(path: pathlib.Path) -> bool:
    with open(path, "rb") as file:
        return file.read(4) == ELF_MAGIC


def shipped_binaries(folder: pathlib.Path) -> list[pathlib.Path]:
    return [path for path in sorted(folder.rglob("*"))
            if path.is_file() and not path.is_symlink() and is_elf(path)]


def binary_faults(tool: str, binary: pathlib.Path) -> list[str]:
    """hardening-check's failures for one binary, less the two judged elsewhere."""
    checked = subprocess.run([tool, "--verbose", "--nocfprotection", str(binary)],
                             capture_output=True, text=True)
    print(checked.stdout, checked.stderr, sep="", end="")
    if checked.returncode == 0:
        return []
    faults = [line.strip() for line in checked.stdout.splitlines()
              if re.search(r": no, |: not a known ELF type", line) and "(ignored)" not in line]
    unprotected = set(re.findall(r"^\s+unprotected: (\S+)$", checked.stdout, re.MULTILINE))
    fortify_only_compiler_emitted = unprotected <= COMPILER_EMITTED
    kept = [fault for fault in faults
            if not (fault.startswith("Fortify Source functions") and fortify_only_compiler_emitted)]
    if not faults:
        kept = [f"hardening-check failed ({checked.returncode})"]
    return [f"{binary}: {fault}" for fault in kept]


def unmarked_objects(build: pathlib.Path) -> list[str]:
    objects = sorted(build.rglob("*.o"))
    if not objects:
        return [f"no object files under {build}"]
    faults = []
    for path in objects:
        notes = subprocess.run(["readelf", "--notes", str(path)], capture_output=True, text=True)
        if CET_MARKING not in notes.stdout:
            faults.append(f"{path}: compiled without control-flow protection ({CET_MARKING} missing)")
    return faults


def main() -> int:
    tool, build = sys.argv[1], pathlib.Path(sys.argv[2])
    packaged_host = build / "packaged_host"
    if not packaged_host.is_dir():
        print(f"{packaged_host} is not built: build the release preset to check it")
        return 77
    binaries = shipped_binaries(packaged_host)
    if not binaries:
        print(f"no binaries in {packaged_host}")
        return 1
    faults = [fault for binary in binaries for fault in binary_faults(tool, binary)]
    faults += unmarked_objects(build)
    for fault in faults:
        print("FAULT:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
