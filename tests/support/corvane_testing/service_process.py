"""The local update service (tools/update_service) in its test mode as a child
process, for the benchmarks that download from it: its address, its CA, the
bytes it sent and the faults it can play (a paced link)."""

from __future__ import annotations

import json
import subprocess
import sys
import urllib.request
from pathlib import Path


def run_checked(command: list[str], **options) -> subprocess.CompletedProcess:
    """Runs `command` to its end; a failure ends the benchmark with its message."""
    completed = subprocess.run(command, capture_output=True, text=True, **options)
    if completed.returncode != 0:
        raise SystemExit(f"{command[0]} failed ({completed.returncode}): {completed.stderr.strip()}")
    return completed


class ServiceProcess:
    """The update service serving `releases`; its request log goes beside `state`."""

    def __init__(self, releases: Path, state: Path) -> None:
        self._log_path = state.with_name("service.log")
        with open(self._log_path, "wb") as log:
            self._process = subprocess.Popen(
                [sys.executable, "-m", "update_service", "--test-mode", "--releases", str(releases),
                 "--state-dir", str(state)],
                stdout=subprocess.PIPE, stderr=log, text=True)
        announced = json.loads(self._process.stdout.readline())
        self.base_url: str = announced["base_url"]
        self.ca_path: str = announced["ca_path"]
        self._control_url: str = announced["control_url"]
        self._token = Path(announced["control_token_file"]).read_text(encoding="utf-8").strip()
        self._lines_read = 0

    def limit_bundle_rate(self, megabits: float) -> None:
        """Every bundle answer (index and ranges too) paced to about `megabits`
        per second, in 64 KiB pieces, as a user's link would deliver it."""
        chunk = 65536
        body = json.dumps({"fault": "chunk_delay", "params": {"seconds": chunk * 8 / (megabits * 1e6), "chunk_size": chunk},
                           "match": "bundle", "times": None}).encode("utf-8")
        request = urllib.request.Request(self._control_url + "/faults", data=body, method="POST",
                                         headers={"Authorization": f"Bearer {self._token}",
                                                  "Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            answer.read()

    def bundle_bytes_sent(self) -> int:
        """Body bytes of bundle requests (index, ranges, whole archives) answered
        since the last call: one log line per request, client "GET path"
        status bytes time."""
        lines = self._log_path.read_text(encoding="utf-8", errors="replace").splitlines()
        new, self._lines_read = lines[self._lines_read:], len(lines)
        total = 0
        for line in new:
            request, _, rest = line.partition('" ')
            if " /bundles/" in request:
                total += int(rest.split()[1])
        return total

    def stop(self) -> None:
        self._process.terminate()
        self._process.wait(timeout=30)
