"""The whole road of an update: check, download and install from the real
service, a new start that runs the installed version, a start that dies
before confirming its health, and the rollback at the start after it."""

from __future__ import annotations

import json
import os
import subprocess
import sys
import textwrap
from pathlib import Path

from corvane_testing.signed_releases import APP, RUNTIME, SHIPPED_VERSION, default_files

# One start of the app: activate, import the program, then either confirm
# the start or die before confirming it.
APP_START = """
    import json, os, sys
    import tavo_updater

    updater = tavo_updater.Updater({app!r}, {shipped!r}, {runtime}, {key!r}, platform="linux", data_dir={data!r})
    active = updater.activate()
    import notes_app
    print(json.dumps({{"active": active, "program": notes_app.VERSION, "from": notes_app.__file__}}), flush=True)
    if sys.argv[1] == "crash":
        os._exit(3)
    updater.mark_healthy()
"""


def start_app(shipped_program: Path, key: str, data_dir: Path, how: str) -> tuple[int, dict]:
    code = textwrap.dedent(APP_START).format(app=APP, shipped=SHIPPED_VERSION, runtime=RUNTIME, key=key,
                                             data=str(data_dir))
    environment = {**os.environ, "PYTHONPATH": os.pathsep.join([os.environ["PYTHONPATH"], str(shipped_program)])}
    started = subprocess.run([sys.executable, "-c", code, how], capture_output=True, text=True, timeout=120,
                             env=environment)
    assert started.stdout, started.stderr
    return started.returncode, json.loads(started.stdout)


def test_install_then_a_failed_start_rolls_back(make_client, releases, signing_key, catalogue, data_dir, tmp_path):
    shipped_program = tmp_path / "app"
    for name, content in default_files(SHIPPED_VERSION).items():
        (shipped_program / name).parent.mkdir(parents=True, exist_ok=True)
        (shipped_program / name).write_text(content, encoding="utf-8")
    catalogue.publish(releases.pack(signing_key, "1.4"))

    updater = make_client()
    offer = updater.check()
    assert offer.update_available and offer.latest_version == "1.4"
    assert updater.download_and_install() == "1.4"
    installed = data_dir / "updates" / "1.4"

    status, first = start_app(shipped_program, signing_key.public_key_b64, data_dir, "crash")
    assert status == 3
    assert first == {"active": "1.4", "program": "1.4", "from": str(installed / "notes_app" / "__init__.py")}
    assert (installed / ".booting").exists() and not (installed / ".bad").exists()

    status, second = start_app(shipped_program, signing_key.public_key_b64, data_dir, "healthy")
    assert status == 0
    assert second["active"] == SHIPPED_VERSION and second["program"] == SHIPPED_VERSION
    assert second["from"] == str(shipped_program / "notes_app" / "__init__.py")
    assert (installed / ".bad").read_text(encoding="utf-8") == "startup failed\n"
    assert not (installed / ".booting").exists()

    # The next release installs beside the failed one and starts for good.
    catalogue.publish(releases.pack(signing_key, "1.5"))
    assert updater.download_and_install() == "1.4"  # the offer in hand is still the last check's
    assert updater.check().latest_version == "1.5"
    assert updater.download_and_install() == "1.5"
    status, third = start_app(shipped_program, signing_key.public_key_b64, data_dir, "healthy")
    assert (status, third["active"], third["program"]) == (0, "1.5", "1.5")
    assert not (data_dir / "updates" / "1.5" / ".booting").exists()
