"""Starting, logging requests, trust, and stopping without leftovers."""

from __future__ import annotations

import socket
import ssl
import threading
import time
import urllib.error
import urllib.request

import pytest

from corvane_testing.service_client import ServiceClient
from corvane_testing.waiting import wait_until
from update_service.testing import Fault, TestingUpdateService


def test_listens_on_loopback_only_and_logs_requests(releases, maker, tmp_path):
    maker.make("notes", "1.2.0")
    with TestingUpdateService(releases, state_dir=tmp_path / "state") as service:
        client = ServiceClient(service)
        request = urllib.request.Request(
            service.base_url + "/api/apps/notes/update/?platform=macos&version=1.0%2Bnightly+build&runtime=3",
            headers={"User-Agent": "notes/1.0 tavo_updater/1.2.0 (macos)", "Accept": "application/json"},
        )
        with urllib.request.urlopen(request, context=client.context, timeout=10):
            pass
        client.get(service.bundle_url("notes", "1.2.0"))

        assert service.base_url == f"https://127.0.0.1:{service.port}"
        check, download = service.requests
        assert (check.method, check.path, check.kind) == ("GET", "/api/apps/notes/update/", "check")
        assert check.query == {"platform": ["macos"], "version": ["1.0+nightly build"], "runtime": ["3"]}
        assert check.headers["user-agent"] == "notes/1.0 tavo_updater/1.2.0 (macos)"
        assert check.headers["Accept"] == "application/json"
        assert (download.path, download.kind) == ("/bundles/notes/1.2.0/bundle.zip", "bundle")


def test_client_without_the_ca_refuses_the_certificate(service):
    with pytest.raises(urllib.error.URLError) as raised:
        urllib.request.urlopen(service.base_url + "/", context=ssl.create_default_context(), timeout=10)

    assert isinstance(raised.value.reason, ssl.SSLCertVerificationError)


@pytest.mark.parametrize("host", ["127.0.0.1", "localhost"])
def test_certificate_names_loopback_by_address_and_name(service, host):
    context = ssl.create_default_context(cafile=str(service.ca_path))
    url = f"https://{host}:{service.port}/api/apps/ghost/update/?platform=m&version=1&runtime=3"

    with pytest.raises(urllib.error.HTTPError) as raised:
        urllib.request.urlopen(url, context=context, timeout=10)

    assert raised.value.code == 404  # TLS succeeded; the app is unknown


def test_stop_joins_threads_closes_the_port_and_interrupts_stalls(releases, maker, tmp_path):
    maker.make("notes", "1.2.0")
    threads_before = set(threading.enumerate())
    service = TestingUpdateService(releases, state_dir=tmp_path / "state").start()
    port = service.port
    context = ssl.create_default_context(cafile=str(service.ca_path))
    service.inject(Fault.stall(seconds=600), match="check")
    outcome: list[BaseException | None] = []

    def stalled_client() -> None:
        try:
            urllib.request.urlopen(service.base_url + "/api/apps/notes/update/?platform=m&version=1&runtime=3",
                                   context=context, timeout=600)
            outcome.append(None)
        except BaseException as exc:  # noqa: BLE001 (the test inspects it)
            outcome.append(exc)

    client_thread = threading.Thread(target=stalled_client)
    client_thread.start()
    wait_until(lambda: service.requests, "the request to arrive (it then stalls)", 30, interval=0.01)
    # An idle connection that never sends a request must not block the stop either.
    idle = socket.create_connection(("127.0.0.1", port))

    started = time.monotonic()
    service.stop()
    stop_took = time.monotonic() - started
    client_thread.join(timeout=30)
    idle.close()

    assert stop_took < 10, "stop waited for the stall instead of interrupting it"
    assert isinstance(outcome[0], ConnectionError)
    assert set(threading.enumerate()) == threads_before
    with pytest.raises(ConnectionRefusedError):
        socket.create_connection(("127.0.0.1", port), timeout=5)
    service.stop()  # stopping twice is harmless


def test_private_state_folder_is_removed_and_api_needs_a_running_service(releases):
    service = TestingUpdateService(releases).start()
    ca_path = service.ca_path
    assert ca_path.read_bytes().startswith(b"-----BEGIN CERTIFICATE-----")
    with pytest.raises(RuntimeError, match="already running"):
        service.start()
    service.stop()

    assert not ca_path.parent.exists()
    with pytest.raises(RuntimeError, match="not running"):
        service.inject("tampered")
    with pytest.raises(RuntimeError, match="not running"):
        _ = service.base_url


def test_only_public_material_stays_in_the_state_folder(releases, tmp_path):
    state = tmp_path / "state"
    with TestingUpdateService(releases, state_dir=state):
        assert [p.name for p in state.iterdir()] == ["ca.pem"]
        assert b"PRIVATE KEY" not in (state / "ca.pem").read_bytes()


def test_missing_releases_folder_fails_at_construction(tmp_path):
    from update_service.releases import CatalogueError

    with pytest.raises(CatalogueError, match="releases folder does not exist"):
        TestingUpdateService(tmp_path / "absent")


def test_busy_port_fails_to_start_and_leaves_nothing(releases, tmp_path):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        service = TestingUpdateService(releases, port=taken.getsockname()[1])
        with pytest.raises(OSError):
            service.start()
    with pytest.raises(RuntimeError, match="not running"):
        _ = service.base_url
