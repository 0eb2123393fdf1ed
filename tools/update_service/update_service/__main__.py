"""python3 -m update_service --releases DIR [--port N] [--state-dir DIR]

Serves until SIGINT or SIGTERM. Prints one JSON line on start:
{"base_url": ..., "ca_path": ..., "control_url": ..., "control_token_file": ...}
"""

from __future__ import annotations

import argparse
import json
import shutil
import signal
import sys
import tempfile
import threading
from pathlib import Path

from .control import ControlServer, write_token
from .releases import CatalogueError
from .service import UpdateService


def _arguments(argv: list[str] | None) -> argparse.Namespace:
    parser = argparse.ArgumentParser(prog="python3 -m update_service", description="Local HTTPS update service.")
    parser.add_argument("--releases", required=True, type=Path, help="folder of releases (see README.md)")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (default: chosen by the system)")
    parser.add_argument("--state-dir", type=Path, help="where the CA certificate and control token go")
    arguments = parser.parse_args(argv)
    if not 0 <= arguments.port <= 65535:
        parser.error(f"--port must be between 0 and 65535, not {arguments.port}")
    return arguments


def main(argv: list[str] | None = None) -> int:
    arguments = _arguments(argv)
    stop = threading.Event()
    for signal_number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(signal_number, lambda *_: stop.set())

    own_state_dir = None if arguments.state_dir else Path(tempfile.mkdtemp(prefix="update-service-"))
    state_dir = arguments.state_dir or own_state_dir
    try:
        state_dir.mkdir(parents=True, exist_ok=True)
        service = UpdateService(arguments.releases, port=arguments.port, state_dir=state_dir, log=_log)
        with service:
            token, token_path = write_token(state_dir)
            control = ControlServer(service, token).start()
            try:
                line = {
                    "base_url": service.base_url,
                    "ca_path": str(service.ca_path),
                    "control_url": control.url,
                    "control_token_file": str(token_path),
                }
                print(json.dumps(line), flush=True)
                stop.wait()
            finally:
                control.stop()
                token_path.unlink(missing_ok=True)
    except (CatalogueError, OSError) as exc:
        print(f"update_service: {exc}", file=sys.stderr)
        return 1
    finally:
        if own_state_dir is not None:
            shutil.rmtree(own_state_dir, ignore_errors=True)
    return 0


def _log(line: str) -> None:
    print(line, file=sys.stderr, flush=True)


if __name__ == "__main__":
    sys.exit(main())
