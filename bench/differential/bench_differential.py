"""Benchmark of the differential download: download_and_install of a bundle
of ~5,000 files and ~50 MB of content (as bench/activate builds it) when an
earlier version's archive is on disk, against the full download of the
same bundle measured in the same run.

Run by bench/differential/run.sh, with the release build of tavo_updater,
tools/update_service and tests/support on PYTHONPATH and the release tool in
TAVO_RELEASE_TOOL. The local update service runs as a process of its own.
Cases, each an app of its own with version 1.0.0 on disk and 1.1.0 offered:

  - one:     one file of about 10 KB changed;
  - tenth:   10% of the files changed;
  - all:     every file changed;
  - shipped: as "one", but 1.0.0 is the version the app shipped with: its
             archive lies beside the main module, as tavo_maker package
             leaves it, and no version folder exists.

For each: the bytes fetched (index, ranges, and any full download after a
detour, from the progress reports) and the time of download_and_install,
beside the full download of the same bundle (no archive on disk, so no
index is fetched). Goals: "one" and "shipped" fetch at most 1% of the
archive and take at most 0.3 x the full download's time; "tenth" fetches
at most 15%; "all" takes at most 1.1 x the full download's time and bytes.
Each time is the median of several runs with warm page caches.
"""

from __future__ import annotations

import argparse
import json
import os
import random
import shutil
import statistics
import sys
import tempfile
import textwrap
from pathlib import Path

from corvane_testing.generated_bundle import generate_bundle_source
from corvane_testing.service_process import ServiceProcess, run_checked
from corvane_testing.signed_releases import Release, install_release

RUNTIME = 3
SHIPPED_VERSION = "0.9"
HELD_VERSION = "1.0.0"
NEW_VERSION = "1.1.0"
CASES = ("one", "tenth", "all", "shipped")

# One measured install in a fresh interpreter; prints its time and the last
# progress report (what the user was shown as fetched). A report smaller than
# the one before starts a new download (the full one after a detour).
INSTALL_CHILD = """
    import json, ssl, sys, time
    import tavo_updater

    app, base_url, ca_path, data_dir, public_key, main_file = sys.argv[1:7]
    if main_file:
        import __main__
        __main__.__file__ = main_file
    updater = tavo_updater.Updater(app, {shipped!r}, {runtime}, public_key, platform="linux",
                                   api_base=base_url, data_dir=data_dir)
    updater._ssl_context = ssl.create_default_context(cafile=ca_path)
    offer = updater.check()
    assert offer.latest_version == {version!r}, (offer, updater.last_error)
    phases = [0]
    def progress(done, total):
        if done < phases[-1]:
            phases.append(0)
        phases[-1] = done
    start = time.perf_counter()
    assert updater.download_and_install(progress) == {version!r}
    seconds = time.perf_counter() - start
    print(json.dumps({{"seconds": seconds, "reported": phases[-1], "phases": len(phases)}}))
"""


def changed_copy(source: Path, target: Path, case: str, rng: random.Random) -> int:
    """`source` copied to `target` with the case's files changed; returns how many."""
    shutil.copytree(source, target)
    files = sorted(path for path in target.rglob("*") if path.is_file())
    if case in ("one", "shipped"):
        chosen = [min(files, key=lambda path: abs(path.stat().st_size - 10_000))]
    elif case == "tenth":
        chosen = rng.sample(files, len(files) // 10)
    else:
        chosen = files
    for path in chosen:
        data = bytearray(path.read_bytes())
        # A change inside the file, as an edit makes it; sources stay text.
        at = rng.randrange(len(data))
        data[at:at + 1] = b"#" if data[at:at + 1] != b"#" else b"%"
        path.write_bytes(bytes(data))
    return len(chosen)


def pack(tool: str, key: Path, app: str, version: str, source: Path, out: Path) -> None:
    run_checked([tool, "pack", "--key", str(key), "--app", app, "--runtime", str(RUNTIME), "--version", version,
                 str(source), str(out)])


def measure(app: str, service: ServiceProcess, public_key: str, data_dir: Path, template: Path | None,
            main_file: str) -> dict:
    shutil.rmtree(data_dir, ignore_errors=True)
    if template is not None:
        shutil.copytree(template, data_dir, symlinks=True)
    # What the preparation wrote must not be flushed during the measurement.
    os.sync()
    code = textwrap.dedent(INSTALL_CHILD).format(shipped=SHIPPED_VERSION, runtime=RUNTIME, version=NEW_VERSION)
    service.bundle_bytes_sent()
    completed = run_checked([sys.executable, "-c", code, app, service.base_url, service.ca_path, str(data_dir),
                             public_key, main_file])
    # The service writes its log line once the answer is sent; the child
    # has read every answer whole before it returns.
    return {**json.loads(completed.stdout), "fetched": service.bundle_bytes_sent()}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--megabytes", type=float, default=50, help="bundle content size (default 50)")
    parser.add_argument("--files", type=int, default=5000, help="number of files (default 5000)")
    parser.add_argument("--repeats", type=int, default=5, help="timed runs per measurement (default 5)")
    parser.add_argument("--link-mbit", type=float, default=0,
                        help="pace bundle answers to this many Mbit/s (default 0: loopback at full speed)")
    arguments = parser.parse_args()
    tool = os.environ.get("TAVO_RELEASE_TOOL")
    if not tool:
        raise SystemExit("TAVO_RELEASE_TOOL must name the built tavo_release (run.sh sets it)")
    print(f"load average at the start: {' '.join(f'{value:.2f}' for value in os.getloadavg())}", flush=True)

    with tempfile.TemporaryDirectory(prefix="bench-differential-") as scratch:
        work = Path(scratch)
        source = work / "source"
        generate_bundle_source(source, int(arguments.megabytes * 1_000_000), arguments.files)
        key = work / "signing-key.pem"
        public_key = run_checked([tool, "keygen", str(key)]).stdout.strip()
        releases = work / "releases"
        rng = random.Random(11)
        setups = {}
        for case in CASES:
            held_release = releases / case / HELD_VERSION
            pack(tool, key, case, HELD_VERSION, source, held_release)
            changed = changed_copy(source, work / f"source-{case}", case, rng)
            pack(tool, key, case, NEW_VERSION, work / f"source-{case}", releases / case / NEW_VERSION)
            shutil.rmtree(work / f"source-{case}")
            template, main_file = None, ""
            if case == "shipped":
                app_dir = work / "app-shipped"
                app_dir.mkdir()
                shutil.copyfile(held_release / "bundle.zip", app_dir / ".shipped-bundle.zip")
                main_file = str(app_dir / "main.pyc")
            else:
                template = work / f"data-{case}"
                record = json.loads((held_release / "release.json").read_text(encoding="utf-8"))
                install_release(template / "updates", Release(held_release / "bundle.zip", record))
            setups[case] = (changed, template, main_file)
        shutil.rmtree(source)
        print(f"bundle: {arguments.files} files, {arguments.megabytes:g} MB of content; "
              f"archive {(releases / 'one' / NEW_VERSION / 'bundle.zip').stat().st_size / 1e6:.1f} MB", flush=True)

        service = ServiceProcess(releases, work / "service")
        if arguments.link_mbit:
            service.limit_bundle_rate(arguments.link_mbit)
        results: dict[str, dict[str, list]] = {case: {"full": [], "differential": []} for case in CASES}
        try:
            data_dir = work / "data"
            for case in CASES:  # warm-up
                _, template, main_file = setups[case]
                measure(case, service, public_key, data_dir, None, "")
                measure(case, service, public_key, data_dir, template, main_file)
            for _ in range(arguments.repeats):  # interleaved, so drifts of the machine hit all alike
                for case in CASES:
                    _, template, main_file = setups[case]
                    results[case]["full"].append(measure(case, service, public_key, data_dir, None, ""))
                    results[case]["differential"].append(measure(case, service, public_key, data_dir, template, main_file))
        finally:
            service.stop()

        goals = {"one": (0.01, 0.3), "shipped": (0.01, 0.3), "tenth": (0.15, None), "all": (1.1, 1.1)}
        link = f"a link paced to {arguments.link_mbit:g} Mbit/s" if arguments.link_mbit else "loopback at full speed"
        print(f"median of {arguments.repeats} runs over {link}; each case beside the full download of its own bundle")
        for case in CASES:
            archive = (releases / case / NEW_VERSION / "bundle.zip").stat().st_size
            full = results[case]["full"]
            differential = results[case]["differential"]
            full_seconds = statistics.median(run["seconds"] for run in full)
            seconds = statistics.median(run["seconds"] for run in differential)
            fetched = statistics.median(run["fetched"] for run in differential)
            full_fetched = statistics.median(run["fetched"] for run in full)
            share, time_ratio = fetched / archive, seconds / full_seconds
            byte_goal, time_goal = goals[case]
            verdicts = [f"bytes {'met' if share <= byte_goal else 'NOT met'} (goal <= {byte_goal:g})"]
            if time_goal is not None:
                verdicts.append(f"time {'met' if time_ratio <= time_goal else 'NOT met'} (goal <= {time_goal:g})")
            detours = max(run["phases"] for run in differential) - 1
            print(f"{case:8} {setups[case][0]:5} files changed: fetched {fetched:>11,.0f} B = {share:6.2%} of "
                  f"{archive:,} B (full: {full_fetched:,.0f} B), {seconds:6.3f} s against {full_seconds:6.3f} s "
                  f"= {time_ratio:.2f} x; {'; '.join(verdicts)}"
                  f"{'; then a full download' if detours else ''}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
