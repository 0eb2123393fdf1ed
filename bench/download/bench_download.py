"""Benchmark of Updater.download_and_install() of one ~100 MB bundle.

Run by bench/download/run.sh, with the release build of tavo_updater,
tools/update_service and tests/support on PYTHONPATH and the release tool
in TAVO_RELEASE_TOOL. The bundle (generated as bench/activate generates its
bundles, then packed and signed by tavo_release) is served by the local
update service, started as a process of its own so that it never competes
with a measured client for the GIL. Prints

  - the time of download_and_install() (download, SHA-256, Ed25519,
    extraction, markers, the move into updates_dir), measured inside a fresh
    interpreter that has already imported the module and checked;
  - the baseline: curl --cacert (the service's CA) + sha256sum + unzip on the
    same URL, as three processes run one after the other;
  - their ratio against the goal (no slower than the baseline);
  - peak memory (VmHWM) of the installing interpreter against one that
    only imports and checks. The download streams to disk and the digest
    reads the file back in chunks, so the difference must not grow with the
    bundle (goal: at most 16 MiB);
  - the same install while another program (dd) has about 1 GB of
    unwritten data on the same file system, written just before it starts:
    the install makes its own files durable and must not wait for those
    (goal: at most 10% longer than the quiet install).

Each time is the median of several runs with warm page caches; every run
starts from an empty data directory.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import statistics
import sys
import tempfile
import textwrap
import time
from pathlib import Path

from corvane_testing.generated_bundle import generate_bundle_source
from corvane_testing.service_process import ServiceProcess, run_checked

APP = "bench"
RUNTIME = 3
SHIPPED_VERSION = "1.0.0"
NEW_VERSION = "1.1.0"
# Peak memory an install may add to the interpreter's, at any bundle size.
GROWTH_GOAL_MIB = 16
# How much longer an install may take while another program's data waits
# to be written to the same file system.
BUSY_GOAL_RATIO = 1.10

# One measured install in a fresh interpreter; prints its time and peak memory.
INSTALL_CHILD = """
    import json, ssl, sys, time
    import tavo_updater

    base_url, ca_path, data_dir, public_key, mode = sys.argv[1:6]
    updater = tavo_updater.Updater({app!r}, {shipped!r}, {runtime}, public_key, platform="linux",
                                   api_base=base_url, data_dir=data_dir)
    updater._ssl_context = ssl.create_default_context(cafile=ca_path)
    offer = updater.check()
    assert offer.latest_version == {version!r}, (offer, updater.last_error)
    seconds = 0.0
    if mode == "install":
        start = time.perf_counter()
        assert updater.download_and_install() == {version!r}
        seconds = time.perf_counter() - start
    # VmHWM is this process image's own peak; ru_maxrss would also count the
    # launching process, which Linux carries over into the child.
    with open("/proc/self/status") as status:
        peak_kib = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
    print(json.dumps({{"seconds": seconds, "peak_rss_kib": peak_kib}}))
"""


def publish_bundle(work: Path, megabytes: float, files: int) -> tuple[str, int]:
    """Generates, packs and signs the bundle into work/releases; returns the
    public key and the archive's size."""
    tool = os.environ.get("TAVO_RELEASE_TOOL")
    if not tool:
        raise SystemExit("TAVO_RELEASE_TOOL must name the built tavo_release (run.sh sets it)")
    source = work / "source"
    generate_bundle_source(source, int(megabytes * 1_000_000), files)
    key = work / "signing-key.pem"
    public_key = run_checked([tool, "keygen", str(key)]).stdout.strip()
    release = work / "releases" / APP / NEW_VERSION
    release.parent.mkdir(parents=True)
    run_checked([tool, "pack", "--key", str(key), "--app", APP, "--runtime", str(RUNTIME),
                 "--version", NEW_VERSION, str(source), str(release)])
    shutil.rmtree(source)
    return public_key, (release / "bundle.zip").stat().st_size


def measure_install(service: ServiceProcess, public_key: str, data_dir: Path, mode: str) -> dict:
    shutil.rmtree(data_dir, ignore_errors=True)
    code = textwrap.dedent(INSTALL_CHILD).format(app=APP, shipped=SHIPPED_VERSION, runtime=RUNTIME,
                                                 version=NEW_VERSION)
    completed = run_checked([sys.executable, "-c", code, service.base_url, service.ca_path, str(data_dir),
                             public_key, mode])
    return json.loads(completed.stdout)


def measure_baseline(service: ServiceProcess, work: Path) -> float:
    target = work / "baseline"
    shutil.rmtree(target, ignore_errors=True)
    target.mkdir()
    archive = target / "bundle.zip"
    url = f"{service.base_url}/bundles/{APP}/{NEW_VERSION}/bundle.zip"
    start = time.perf_counter()
    run_checked(["curl", "--silent", "--show-error", "--fail", "--cacert", service.ca_path, "--output",
                 str(archive), url])
    run_checked(["sha256sum", str(archive)])
    run_checked(["unzip", "-q", str(archive), "-d", str(target / "unpacked")])
    return time.perf_counter() - start


def write_unflushed(path: Path, megabytes: int) -> int:
    """Another program's file, written and never flushed, as a large copy
    leaves it; returns the kernel's count of dirty memory (KiB) after it."""
    run_checked(["dd", "if=/dev/zero", f"of={path}", "bs=1M", f"count={megabytes}", "status=none"])
    with open("/proc/meminfo") as meminfo:
        return next(int(line.split()[1]) for line in meminfo if line.startswith("Dirty:"))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    # Sources compress about fourfold and assets not at all: 200 MB of
    # content make an archive of about 100 MB.
    parser.add_argument("--megabytes", type=float, default=200, help="bundle content size (default 200)")
    parser.add_argument("--files", type=int, default=2000, help="number of files (default 2000)")
    parser.add_argument("--repeats", type=int, default=5, help="timed runs per measurement (default 5)")
    parser.add_argument("--others-unwritten", type=int, default=1000, metavar="MB",
                        help="another program's unwritten data for the busy install (default 1000; 0 leaves it out)")
    arguments = parser.parse_args()
    print(f"load average at the start: {' '.join(f'{value:.2f}' for value in os.getloadavg())}", flush=True)

    with tempfile.TemporaryDirectory(prefix="bench-download-") as scratch:
        work = Path(scratch)
        print(f"generating and packing a {arguments.megabytes:g} MB bundle of {arguments.files} files ...",
              flush=True)
        public_key, archive_size = publish_bundle(work, arguments.megabytes, arguments.files)
        service = ServiceProcess(work / "releases", work / "service")
        try:
            data_dir = work / "data"
            # Warm-up: page caches, the service's first answers, TLS session set-up.
            measure_install(service, public_key, data_dir, "install")
            measure_baseline(service, work)
            installs, baselines, busy_installs, dirty_kib = [], [], [], []
            for _ in range(arguments.repeats):  # interleaved, so drifts of the machine hit all alike
                installs.append(measure_install(service, public_key, data_dir, "install"))
                baselines.append(measure_baseline(service, work))
                if arguments.others_unwritten:
                    others = work / "others-unwritten.bin"
                    dirty_kib.append(write_unflushed(others, arguments.others_unwritten))
                    busy_installs.append(measure_install(service, public_key, data_dir, "install"))
                    # Removed unwritten: the next round starts without it.
                    others.unlink()
            imports_only = measure_install(service, public_key, data_dir, "imports")
        finally:
            service.stop()

    install_seconds = statistics.median(run["seconds"] for run in installs)
    baseline_seconds = statistics.median(baselines)
    install_rss = max(run["peak_rss_kib"] for run in installs) * 1024
    imports_rss = imports_only["peak_rss_kib"] * 1024
    ratio = install_seconds / baseline_seconds
    mib = 1024 * 1024
    print(f"archive: {archive_size / mib:.1f} MiB, median of {arguments.repeats} runs")
    print(f"download_and_install:              {install_seconds:7.3f} s")
    print(f"curl + sha256sum + unzip baseline: {baseline_seconds:7.3f} s")
    print(f"ratio install / baseline: {ratio:.2f} (goal: <= 1.00) -> {'met' if ratio <= 1.0 else 'NOT met'}")
    if busy_installs:
        busy_seconds = statistics.median(run["seconds"] for run in busy_installs)
        busy_ratio = busy_seconds / install_seconds
        print(f"with {arguments.others_unwritten} MB of another program's data unwritten "
              f"(dirty memory at the start: {min(dirty_kib) / 1024:.0f} to {max(dirty_kib) / 1024:.0f} MiB): "
              f"{busy_seconds:7.3f} s")
        print(f"ratio busy / quiet install: {busy_ratio:.2f} (goal: <= {BUSY_GOAL_RATIO:.2f}) -> "
              f"{'met' if busy_ratio <= BUSY_GOAL_RATIO else 'NOT met'}")
    growth = install_rss - imports_rss
    print(f"peak memory: install {install_rss / mib:.1f} MiB, imports and check only {imports_rss / mib:.1f} MiB, "
          f"growth {growth / mib:.1f} MiB = {growth / archive_size:.2f} x the archive "
          f"(goal: <= {GROWTH_GOAL_MIB} MiB, whatever the bundle's size) -> "
          f"{'met' if growth <= GROWTH_GOAL_MIB * mib else 'NOT met'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
