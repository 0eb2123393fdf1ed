"""Load benchmark of the update service's check API, as it runs for real
behind nginx: plain HTTP on loopback (--plain-http, bundles left to a static
server), many concurrent connections from wrk.

Prints, for a releases folder with 1 and with 200 published versions of the
app, the checks per second the service answers, beside the baseline measured
in the same run: Python's own http.server answering every request with the
same JSON from a file (the floor of a threaded Python HTTP server on this
machine). Then the service's resident memory before and after 1,000,000
checks (goal: flat, within a few MiB).

Run by bench/update_service/run.sh with tools/update_service on PYTHONPATH.
"""

from __future__ import annotations

import argparse
import hashlib
import io
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

APP = "bench"
RUNTIME = 3
CLIENT_VERSION = "1.0.0"
CHECK = f"/api/apps/{APP}/update/?platform=linux&version={CLIENT_VERSION}&runtime={RUNTIME}"
# Memory may grow this much over the long run and still count as flat.
MEMORY_GOAL_MIB = 4


def publish(releases: Path, versions: int) -> None:
    """`versions` releases of the app, each a small archive with its record."""
    for index in range(versions):
        version = f"1.{index + 1}.0"
        folder = releases / APP / version
        folder.mkdir(parents=True)
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("bundle.json", json.dumps({"app": APP, "runtime": RUNTIME, "version": version}))
            archive.writestr("main.py", f"VERSION = {version!r}\n" * 50)
        data = buffer.getvalue()
        (folder / "bundle.zip").write_bytes(data)
        (folder / "release.json").write_text(json.dumps({
            "app": APP, "runtime": RUNTIME, "version": version, "notes": f"Rilis {version}", "size": len(data),
            "sha256": hashlib.sha256(data).hexdigest(), "signature": "c2lnbmF0dXJl" * 7,
        }), encoding="utf-8")


class Server:
    """A server process that prints one JSON line with its "base_url" on start."""

    def __init__(self, command: list[str]) -> None:
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.base_url = json.loads(self.process.stdout.readline())["base_url"]

    def resident_kib(self) -> int:
        with open(f"/proc/{self.process.pid}/status") as status:
            return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))

    def stop(self) -> None:
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=60)


def service(releases: Path) -> Server:
    return Server([sys.executable, "-m", "update_service", "--releases", str(releases), "--plain-http",
                   "--bundle-base-url", "https://cdn.example.com/releases"])


STATIC_SERVER = """
import http.server, json, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *arguments):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), lambda *a: Quiet(*a, directory=sys.argv[1]))
print(json.dumps({"base_url": f"http://127.0.0.1:{server.server_address[1]}"}), flush=True)
server.serve_forever()
"""


def static_server(folder: Path) -> Server:
    return Server([sys.executable, "-c", STATIC_SERVER, str(folder)])


def wrk(url: str, seconds: int, connections: int) -> tuple[float, int, int]:
    """Requests per second, requests answered, and non-2xx or failed requests."""
    result = subprocess.run(["wrk", "-t2", f"-c{connections}", f"-d{seconds}s", "--latency", url],
                            capture_output=True, text=True, check=True)
    output = result.stdout
    rate = float(re.search(r"Requests/sec:\s+([0-9.]+)", output).group(1))
    total = int(re.search(r"(\d+) requests in", output).group(1))
    bad = sum(int(count) for count in re.findall(r"Non-2xx or 3xx responses: (\d+)", output))
    errors = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", output)
    return rate, total, bad + (sum(int(count) for count in errors.groups()) if errors else 0)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seconds", type=int, default=20, help="length of each throughput run (default 20)")
    parser.add_argument("--connections", type=int, default=200, help="concurrent connections (default 200)")
    parser.add_argument("--checks", type=int, default=1_000_000, help="checks for the memory run (default 1,000,000)")
    arguments = parser.parse_args()
    print(f"load average at the start: {' '.join(f'{value:.2f}' for value in os.getloadavg())}", flush=True)

    with tempfile.TemporaryDirectory(prefix="bench-update-service-") as scratch:
        work = Path(scratch)
        for versions in (1, 200):
            releases = work / f"releases-{versions}"
            publish(releases, versions)
            answer = work / f"answer-{versions}"
            # Folders published seconds ago are read anew until they settle
            # (update_service/releases.py); a releases folder in use is older.
            time.sleep(3)
            running = service(releases)
            try:
                wrk(running.base_url + CHECK, 3, arguments.connections)  # warm: threads, the catalogue
                with open(answer, "wb") as file:
                    file.write(subprocess.run(["curl", "-s", running.base_url + CHECK], capture_output=True,
                                              check=True).stdout)
                rate, total, bad = wrk(running.base_url + CHECK, arguments.seconds, arguments.connections)
            finally:
                running.stop()
            floor = static_server(work)
            try:
                floor_rate, _, floor_bad = wrk(f"{floor.base_url}/{answer.name}", arguments.seconds,
                                               arguments.connections)
            finally:
                floor.stop()
            print(f"{versions:3d} version(s): service {rate:8.0f} checks/s ({total} answered, {bad} failed); "
                  f"static file {floor_rate:8.0f}/s ({floor_bad} failed); service / static {rate / floor_rate:.2f}",
                  flush=True)

        running = service(work / "releases-200")
        try:
            wrk(running.base_url + CHECK, 5, arguments.connections)  # warm: threads, the catalogue
            before = running.resident_kib()
            answered, failed, started = 0, 0, time.monotonic()
            while answered < arguments.checks:
                _, total, bad = wrk(running.base_url + CHECK, 60, arguments.connections)
                answered += total
                failed += bad
            after = running.resident_kib()
        finally:
            running.stop()
        growth = (after - before) / 1024
        print(f"resident memory: {before / 1024:.1f} MiB before, {after / 1024:.1f} MiB after {answered} checks "
              f"({failed} failed) in {time.monotonic() - started:.0f} s: growth {growth:+.1f} MiB "
              f"(goal: within {MEMORY_GOAL_MIB} MiB) -> {'met' if abs(growth) <= MEMORY_GOAL_MIB else 'NOT met'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
