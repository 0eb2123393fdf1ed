"""Benchmark of Updater.activate() with one newer installed bundle.

Run by bench/activate/run.sh, with the release build of tavo_updater first
on PYTHONPATH and tests/support after it. Prints the time of
  - the native activate() of tavo_updater,
  - (a) the same steps written straightforwardly in Python (baseline),
  - (b) SHA-256 alone over the same bytes (the archive copy plus every file
    of the folder), read from disk and hashed with hashlib (OpenSSL) in one
    thread: the raw cost of looking at every byte once,
and the two ratios against the goals. Every measurement runs with the files
in the page cache; each time is the median of several runs.
"""

from __future__ import annotations

import argparse
import hashlib
import os
import statistics
import sys
import tempfile
import time
from pathlib import Path

import tavo_updater

from corvane_testing.generated_bundle import generate_bundle_source, install_signed_bundle
from reference_activation import ReferenceUpdater

APP = "bench"
RUNTIME = 3
SHIPPED_VERSION = "1.0.0"
NEW_VERSION = "1.1.0"


class Measurement:
    """Median wall-clock and CPU time (all threads) of several runs."""

    def __init__(self, run, repeats: int, between=lambda: None):
        run()  # warms the page cache and the interpreter
        between()
        walls, cpus = [], []
        for _ in range(repeats):
            wall, cpu = time.perf_counter(), time.process_time()
            run()
            walls.append(time.perf_counter() - wall)
            cpus.append(time.process_time() - cpu)
            between()
        self.wall = statistics.median(walls)
        self.cpu = statistics.median(cpus)

    def __str__(self) -> str:
        return f"{self.wall * 1e3:8.1f} ms  (CPU {self.cpu * 1e3:7.1f} ms)"


def hash_every_byte(folder: Path) -> None:
    for path in sorted(folder.rglob("*")):
        if path.is_file() and not path.is_symlink():
            digest = hashlib.sha256()
            with path.open("rb") as file:
                while chunk := file.read(1 << 20):
                    digest.update(chunk)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--megabytes", type=float, default=50, help="bundle size (default 50)")
    parser.add_argument("--files", type=int, default=5000, help="number of files (default 5000)")
    parser.add_argument("--repeats", type=int, default=7, help="timed runs per measurement (default 7)")
    options = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="bench-activate-") as scratch:
        scratch_path = Path(scratch)
        source = scratch_path / "source"
        data_dir = scratch_path / "data"
        folder = data_dir / "updates" / NEW_VERSION
        written = generate_bundle_source(source, int(options.megabytes * 1e6), options.files)
        public_key = install_signed_bundle(source, folder, APP, RUNTIME, NEW_VERSION)
        archive_size = (folder / ".bundle.zip").stat().st_size
        file_bytes = sum(written.values())
        print(f"bundle: {options.files} files, {file_bytes / 1e6:.1f} MB "
              f"(source {written['source'] / 1e6:.1f}, compiled {written['compiled'] / 1e6:.1f}, "
              f"assets {written['asset'] / 1e6:.1f}); archive {archive_size / 1e6:.1f} MB")

        native = tavo_updater.Updater(APP, SHIPPED_VERSION, RUNTIME, public_key, platform="linux", data_dir=data_dir)
        reference = ReferenceUpdater(APP, SHIPPED_VERSION, RUNTIME, public_key, data_dir)

        def activate_with(updater):
            def run():
                if updater.activate() != NEW_VERSION:
                    raise SystemExit("the bundle did not verify; the benchmark would measure a rejection")
            return run

        def undo_with(updater):
            def undo():
                updater.mark_healthy()
                sys.path.remove(str(folder))
            return undo

        native_time = Measurement(activate_with(native), options.repeats, undo_with(native))
        reference_time = Measurement(activate_with(reference), options.repeats, undo_with(reference))
        hashing_time = Measurement(lambda: hash_every_byte(folder), options.repeats)

    print(f"native activate():              {native_time}")
    print(f"(a) Python baseline activate(): {reference_time}")
    print(f"(b) SHA-256 of every byte:      {hashing_time}  hashlib, one thread, archive + files")
    speedup = reference_time.wall / native_time.wall
    overhead = native_time.wall / hashing_time.wall
    print(f"baseline / native = {speedup:5.2f}x   (goal: at least 5x)  {'met' if speedup >= 5 else 'NOT met'}")
    print(f"native / hashing  = {overhead:5.2f}x   (goal: at most 2x)   {'met' if overhead <= 2 else 'NOT met'}")
    load = os.getloadavg()[0]
    if load > os.cpu_count():
        print(f"note: load average {load:.1f} on {os.cpu_count()} cores; the two-thread native code "
              "cannot use both cores, so wall-clock ratios understate it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
