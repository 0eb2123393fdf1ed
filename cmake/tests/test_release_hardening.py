"""release_hardening.py tells a hardened build from one that is not: a tiny
program and object built here with and without Debian's flags, laid out as
a release build (packaged_host/ and the objects beside it)."""

import pathlib
import subprocess
import sys

CHECK = pathlib.Path(__file__).resolve().parents[1] / "release_hardening.py"
HARDENING_CHECK = "/usr/bin/hardening-check"

PROGRAM = r"""
#include <stdio.h>
#include <string.h>
int main(int argc, char **argv) {
    char copy[64];
    strcpy(copy, argc > 1 ? argv[1] : "x");
    printf("%s\n", copy);
    return 0;
}
"""

HARDENED = ["-O2", "-D_FORTIFY_SOURCE=2", "-fstack-protector-strong", "-fstack-clash-protection",
            "-fcf-protection", "-fPIE", "-pie", "-Wl,-z,relro", "-Wl,-z,now"]
UNHARDENED = ["-O2", "-fno-stack-protector", "-fcf-protection=none", "-Wl,-z,norelro", "-Wl,-z,lazy"]


def release_build(root: pathlib.Path, flags: list[str]) -> pathlib.Path:
    (root / "packaged_host").mkdir(parents=True)
    source = root / "program.c"
    source.write_text(PROGRAM)
    subprocess.run(["gcc", *flags, "-c", str(source), "-o", str(root / "program.o")], check=True)
    subprocess.run(["gcc", *flags, str(source), "-o", str(root / "packaged_host" / "program")], check=True)
    return root


def check(build: pathlib.Path) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-I", str(CHECK), HARDENING_CHECK, str(build)],
                          capture_output=True, text=True)


def test_a_hardened_build_passes(tmp_path):
    result = check(release_build(tmp_path, HARDENED))
    assert result.returncode == 0, result.stdout + result.stderr


def test_a_build_without_the_flags_fails_on_each_missing_protection(tmp_path):
    result = check(release_build(tmp_path, UNHARDENED))
    assert result.returncode == 1
    faults = [line for line in result.stdout.splitlines() if line.startswith("FAULT:")]
    assert any("Stack protected: no" in fault for fault in faults), faults
    assert any("Read-only relocations: no" in fault for fault in faults), faults
    assert any("Immediate binding: no" in fault for fault in faults), faults
    assert any("program.o: compiled without control-flow protection" in fault for fault in faults), faults


def test_a_release_build_that_is_not_there_is_skipped(tmp_path):
    assert check(tmp_path).returncode == 77


def test_a_packaged_host_without_binaries_fails(tmp_path):
    (tmp_path / "packaged_host").mkdir()
    assert check(tmp_path).returncode == 1
