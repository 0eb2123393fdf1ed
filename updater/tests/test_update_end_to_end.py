"""The whole road of an update: check, download and install from the real
service, a new start that runs the installed version, a start that dies
before confirming its health, the rollback at the start after it, and the
same version offered again after its failed start."""

from __future__ import annotations

import json
import os
import subprocess
import sys
import textwrap
from dataclasses import dataclass
from pathlib import Path

import pytest

from corvane_testing.signed_releases import APP, RUNTIME, SHIPPED_VERSION, default_files

# One start of the app: activate, import the program, then either die before
# confirming the start, or confirm it and, with "update", check for an update
# and install it as the app's update flow does.
APP_START = """
    import json, os, ssl, sys
    import tavo_updater

    updater = tavo_updater.Updater({app!r}, {shipped!r}, {runtime}, {key!r}, platform="linux", api_base={api!r},
                                   data_dir={data!r})
    updater._ssl_context = ssl.create_default_context(cafile={ca!r})
    active = updater.activate()
    import notes_app
    report = {{"active": active, "program": notes_app.VERSION, "from": notes_app.__file__}}
    if sys.argv[1] == "crash":
        print(json.dumps(report), flush=True)
        os._exit(3)
    updater.mark_healthy()
    if sys.argv[1] == "update":
        offer = updater.check()
        report["offered"] = offer.latest_version if offer.update_available else None
        report["installed"] = updater.download_and_install()
    print(json.dumps(report), flush=True)
"""


@dataclass(frozen=True)
class ShippedApp:
    """The app as it ships (SHIPPED_VERSION), started in processes of its own."""

    program: Path  # the program it carries itself
    code: str
    environment: dict[str, str]

    def start(self, how: str) -> tuple[int, dict]:
        """One start; returns its exit status and its report."""
        started = subprocess.run([sys.executable, "-c", self.code, how], capture_output=True, text=True,
                                 timeout=120, env=self.environment)
        assert started.stdout, started.stderr
        return started.returncode, json.loads(started.stdout)


@pytest.fixture
def app(signing_key, data_dir, service, tmp_path) -> ShippedApp:
    program = tmp_path / "app"
    for name, content in default_files(SHIPPED_VERSION).items():
        (program / name).parent.mkdir(parents=True, exist_ok=True)
        (program / name).write_text(content, encoding="utf-8")
    code = textwrap.dedent(APP_START).format(app=APP, shipped=SHIPPED_VERSION, runtime=RUNTIME,
                                             key=signing_key.public_key_b64, api=service.base_url,
                                             ca=str(service.ca_path), data=str(data_dir))
    environment = {**os.environ, "PYTHONPATH": os.pathsep.join([os.environ["PYTHONPATH"], str(program)])}
    return ShippedApp(program, code, environment)


def test_install_then_a_failed_start_rolls_back(make_client, releases, signing_key, catalogue, data_dir, app):
    catalogue.publish(releases.pack(signing_key, "1.4"))

    updater = make_client()
    offer = updater.check()
    assert offer.update_available and offer.latest_version == "1.4"
    assert updater.download_and_install() == "1.4"
    installed = data_dir / "updates" / "1.4"

    status, first = app.start("crash")
    assert status == 3
    assert first == {"active": "1.4", "program": "1.4", "from": str(installed / "notes_app" / "__init__.py")}
    assert (installed / ".booting").exists() and not (installed / ".bad").exists()

    status, second = app.start("healthy")
    assert status == 0
    assert second["active"] == SHIPPED_VERSION and second["program"] == SHIPPED_VERSION
    assert second["from"] == str(app.program / "notes_app" / "__init__.py")
    assert (installed / ".bad").read_text(encoding="utf-8") == "startup failed\n"
    assert not (installed / ".booting").exists()

    # The next release installs beside the failed one and starts for good.
    catalogue.publish(releases.pack(signing_key, "1.5"))
    assert updater.download_and_install() == "1.4"  # the offer in hand is still the last check's
    assert updater.check().latest_version == "1.5"
    assert updater.download_and_install() == "1.5"
    status, third = app.start("healthy")
    assert (status, third["active"], third["program"]) == (0, "1.5", "1.5")
    assert not (data_dir / "updates" / "1.5" / ".booting").exists()


def test_a_version_whose_start_failed_is_installed_afresh_when_offered_again(releases, signing_key, catalogue,
                                                                            service, data_dir, app):
    catalogue.publish(releases.pack(signing_key, "1.5"))
    installed = data_dir / "updates" / "1.5"
    shipped = (SHIPPED_VERSION, SHIPPED_VERSION, str(app.program / "notes_app" / "__init__.py"))
    updated = ("1.5", "1.5", str(installed / "notes_app" / "__init__.py"))

    def bundle_downloads() -> int:
        return sum(request.kind == "bundle" for request in service.requests)

    # The first install comes from a start of the shipped version.
    status, start = app.start("update")
    assert status == 0, start
    assert (start["active"], start["offered"], start["installed"]) == (SHIPPED_VERSION, "1.5", "1.5")
    # A version that fails its start every time: each new offer installs it
    # afresh and the start after it runs it, each failed start is rolled back.
    for attempt in (1, 2):
        status, start = app.start("crash")
        assert status == 3 and (start["active"], start["program"], start["from"]) == updated, attempt
        assert (installed / ".booting").exists()

        status, start = app.start("update")
        assert status == 0, start
        assert (start["active"], start["program"], start["from"]) == shipped, attempt
        assert (start["offered"], start["installed"]) == ("1.5", "1.5")
        assert bundle_downloads() == attempt + 1
        assert not (installed / ".bad").exists() and not (installed / ".booting").exists()

    # This time the start succeeds, and the next one runs 1.5 again.
    for _ in ("confirmed", "next"):
        status, start = app.start("healthy")
        assert status == 0 and (start["active"], start["program"], start["from"]) == updated
