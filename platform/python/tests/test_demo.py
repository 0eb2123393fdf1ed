"""The demo program, run as the host and a developer would run it."""

import os
import runpy
import shutil
import subprocess
import sys
import threading
import time
import types
from pathlib import Path

import pytest

from corvane_testing.fake_client import BridgeClient, FakeKestBridge, SocketClient

DEMO = Path(os.environ.get("CORVANE_DEMO_DIR", Path(__file__).resolve().parents[3] / "examples" / "demo"))
PACKAGE_ROOT = Path(__file__).resolve().parents[1]
BRIDGE_PORT = 5


def _wait_for_file(path, process, timeout=20.0):
    deadline = time.monotonic() + timeout
    while not path.exists():
        if process.poll() is not None:
            raise AssertionError(f"the demo ended early: {process.communicate()}")
        if time.monotonic() > deadline:
            raise AssertionError("the demo never wrote its address")
        time.sleep(0.02)
    return path.read_text(encoding="utf-8")


def test_the_demo_runs_by_hand_and_ends_when_its_page_is_closed(tmp_path):
    address_file = tmp_path / "address"
    environment = {
        key: value for key, value in os.environ.items() if not key.startswith("TAVO_")
    } | {
        "TAVO_DEV_ADDRESS_FILE": str(address_file),
        "PYTHONPATH": os.pathsep.join(filter(None, [str(PACKAGE_ROOT), os.environ.get("PYTHONPATH")])),
    }
    process = subprocess.Popen(
        [sys.executable, "-B", str(DEMO / "main.py")],
        cwd=tmp_path,
        env=environment,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )
    try:
        client = SocketClient(_wait_for_file(address_file, process))
        assert client.register()["type"] == "register_accepted"
        client.wait_until(lambda: client.find("FilledButton", text="+1"))
        assert client.tree[0]["props"]["title"] == "corvane demo"
        client.click("+1")
        client.wait_until(lambda: "1" in client.texts())
        client.event(0, "close")
        assert client.wait_for(lambda m: m["type"] == "session_end")["reason"] == "The page was closed."
        stdout, stderr = process.communicate(timeout=20)
        client.close()
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
    assert process.returncode == 0, stderr
    assert stdout.startswith("tavo: serving on tcp://127.0.0.1:")


@pytest.fixture
def packaged_demo(monkeypatch, tmp_path):
    """Runs a copy of the demo the way the host does: as __main__, over the bridge."""
    folder = tmp_path / "app"
    shutil.copytree(DEMO, folder, ignore=shutil.ignore_patterns("__pycache__"))
    bridge = FakeKestBridge({BRIDGE_PORT})
    monkeypatch.setitem(sys.modules, "kest_bridge", bridge)
    monkeypatch.setenv("TAVO_KEST_BRIDGE_PORT", str(BRIDGE_PORT))
    monkeypatch.delitem(sys.modules, "counter_page", raising=False)
    monkeypatch.syspath_prepend(str(folder))
    monkeypatch.setattr(sys, "dont_write_bytecode", True)
    runs = []

    def start(tavo_updater=None):
        monkeypatch.setitem(sys.modules, "tavo_updater", tavo_updater)
        outcome = {}

        def run():
            try:
                runpy.run_path(str(folder / "main.py"), run_name="__main__")
                outcome["returned"] = True
            except BaseException as error:  # noqa: BLE001 - reported by the test
                outcome["raised"] = error

        thread = threading.Thread(target=run)
        thread.start()
        client = BridgeClient(bridge, BRIDGE_PORT)
        deadline = time.monotonic() + 20
        while BRIDGE_PORT not in bridge.handlers:
            assert thread.is_alive() and time.monotonic() < deadline, outcome
            time.sleep(0.01)
        runs.append((thread, client))
        return thread, client, outcome

    yield folder, start
    for thread, client in runs:
        if thread.is_alive():
            client.event(0, "close")
        thread.join(20)
    sys.modules.pop("counter_page", None)


def test_the_packaged_demo_counts_runs_its_job_and_shows_about(packaged_demo, monkeypatch):
    folder, start = packaged_demo
    thread, client, outcome = start()
    client.register()
    client.wait_until(lambda: client.find("FilledButton", text="Run a job"))
    monkeypatch.setattr(sys.modules["counter_page"], "JOB_STEP_SECONDS", 0)
    assert any("tavo_updater is not installed" in text for text in client.texts())

    client.click("Run a job")
    client.wait_until(lambda: any(text.startswith("Done in") for text in client.texts()))
    assert client.find("ProgressBar")[0]["props"]["value"] == 1
    assert not client.find("FilledButton", text="Run a job")[0]["props"].get("disabled")

    for _ in range(10):
        client.click("+1")
    client.wait_until(lambda: client.find("SnackBar", open=True))
    assert "10! Keep going." in client.texts()
    client.click("Reset")
    client.wait_until(lambda: "0" in client.texts() and "10" not in client.texts())

    client.click("About")
    client.wait_until(lambda: client.find("AlertDialog", open=True))
    client.click("Close")
    client.wait_until(lambda: not client.find("AlertDialog"))

    client.event(0, "close")
    thread.join(20)
    assert outcome == {"returned": True}


@pytest.mark.parametrize("with_attach", [True, False], ids=["update flow", "no update flow"])
def test_the_demo_activates_updates_before_its_page_and_hands_the_page_to_attach(packaged_demo, with_attach):
    folder, start = packaged_demo
    (folder / "update.json").write_text(
        '{"app_slug": "demo", "bundled_version": "1.0.0", "runtime": 1, "public_key_b64": "key",'
        ' "api_base": "https://updates.example"}',
        encoding="utf-8",
    )
    calls = []

    class Updater:
        def __init__(self, **config):
            calls.append(("Updater", config["app_slug"]))
            self.active_version = config["bundled_version"]

        def activate(self):
            calls.append(("activate", "counter_page" in sys.modules))
            self.active_version = "1.1.0"
            return self.active_version

        def mark_healthy(self):
            calls.append(("mark_healthy",))

    def attach(page, updater, on_ready):
        calls.append(("attach", isinstance(updater, Updater)))
        on_ready()

    fake_updater = types.ModuleType("tavo_updater")
    fake_updater.__version__ = "1.2.0"
    fake_updater.Updater = Updater
    if with_attach:
        fake_updater.attach = attach

    _, client, _ = start(fake_updater)
    client.register()
    client.wait_until(lambda: client.find("FilledButton", text="+1"))
    expected = [("Updater", "demo"), ("activate", False), ("mark_healthy",)]
    assert calls == expected + ([("attach", True)] if with_attach else [])
    assert any(text.endswith("tavo_updater 1.2.0 · App bundle 1.1.0") for text in client.texts())
