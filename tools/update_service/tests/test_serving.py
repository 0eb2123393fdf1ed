"""The service as it runs for real: a certificate from files, plain HTTP on
loopback behind a web server, bundles from another server, the health
endpoint and one log line per request."""

from __future__ import annotations

import json
import shutil
import ssl
import subprocess
import sys
import urllib.error
from pathlib import Path

import pytest
import trustme

from update_service import UpdateService
from update_service.service import ServiceError

from corvane_testing.service_client import fetch


CHECK = "/api/apps/notes/update/?platform=linux&version=1.0.0&runtime=3"


@pytest.fixture(scope="module")
def authority() -> trustme.CA:
    return trustme.CA()


@pytest.fixture
def certificate_files(authority: trustme.CA, tmp_path: Path) -> tuple[Path, Path]:
    leaf = authority.issue_cert("127.0.0.1", "localhost")
    chain, key = tmp_path / "chain.pem", tmp_path / "key.pem"
    leaf.private_key_pem.write_to_path(key)
    chain.write_bytes(b"".join(blob.bytes() for blob in leaf.cert_chain_pems))
    return chain, key


def test_a_certificate_from_files_serves_https_with_offers_on_its_own_address(maker, releases, certificate_files, authority, tmp_path):
    maker.make("notes", "1.4.0")
    lines: list[str] = []
    with UpdateService(releases, certificate=certificate_files, log=lines.append) as service:
        assert service.base_url.startswith("https://127.0.0.1:")
        for test_part in ("ca_path", "requests", "inject", "clear_faults"):
            assert not hasattr(service, test_part), f"the service for real has no {test_part}"
        context = ssl.create_default_context()
        authority.configure_trust(context)
        answer = fetch(service.base_url + CHECK, context)
        status, body = answer.status, answer.body
        assert status == 200
        offer = json.loads(body)["latest"]
        assert offer["bundle_url"] == service.base_url + "/bundles/notes/1.4.0/bundle.zip"
        answer = fetch(offer["bundle_url"], context)
        status, bundle = answer.status, answer.body
        assert (status, len(bundle)) == (200, offer["size"])
        assert fetch(service.base_url + "/health", context).status == 200
        with pytest.raises(urllib.error.URLError):
            fetch(service.base_url + "/health", ssl.create_default_context())  # the system's roots do not know this CA
    requests = [line for line in lines if '"GET ' in line]
    assert [line.split('"')[1] for line in requests] == [
        f"GET {CHECK}",
        "GET /bundles/notes/1.4.0/bundle.zip",
        "GET /health",
    ], "one line per answered request"
    assert requests[0].split('"')[2].split()[0] == "200"
    assert requests[1].split('"')[2].split()[:2] == ["200", str(offer["size"])], "status and bytes sent"


def test_behind_a_web_server_checks_are_answered_and_bundles_are_left_to_it(maker, releases):
    maker.make("notes", "2.0.0+build.5")
    lines: list[str] = []
    base = "https://updates.example.com/static/releases/"
    with UpdateService(releases, plain_http=True, bundle_base_url=base, log=lines.append) as service:
        assert service.base_url.startswith("http://127.0.0.1:")
        answer = fetch(service.base_url + CHECK)
        assert answer.status == 200
        body = answer.body
        # A static server decodes the path once to find the file, so the
        # folder's own percent-encoding is encoded once more.
        assert json.loads(body)["latest"]["bundle_url"] == (
            "https://updates.example.com/static/releases/notes/2.0.0%252Bbuild.5/bundle.zip"
        )
        assert fetch(service.base_url + "/bundles/notes/2.0.0%2Bbuild.5/bundle.zip").status == 404
    assert any('"GET /bundles/notes/2.0.0%2Bbuild.5/bundle.zip" 404' in line for line in lines)


def test_health_fails_while_the_releases_folder_cannot_be_read(releases, tmp_path):
    with UpdateService(releases, plain_http=True, bundle_base_url="https://cdn.example.com") as service:
        health = fetch(service.base_url + "/health")
        assert (health.status, health.body) == (200, b'{"status": "ok"}')
        shutil.rmtree(releases)
        answer = fetch(service.base_url + "/health")
        status, body = answer.status, answer.body
        assert status == 503
        assert "releases folder" in json.loads(body)["error"]


@pytest.mark.parametrize(
    "settings, message",
    [
        ({"plain_http": True, "host": "0.0.0.0"}, "loopback"),
        ({"host": "0.0.0.0"}, "give a certificate"),
        ({}, "the tests' service is update_service.testing.TestingUpdateService"),
        ({"plain_http": True, "certificate": ("a", "b")}, "exclude"),
    ],
)
def test_settings_that_would_expose_plain_http_or_the_test_certificate_are_refused(releases, settings, message):
    with pytest.raises(ServiceError, match=message):
        UpdateService(releases, **settings)


def test_a_certificate_that_does_not_load_is_a_clear_error(releases, tmp_path):
    (tmp_path / "chain.pem").write_text("not a certificate")
    service = UpdateService(releases, certificate=(tmp_path / "chain.pem", tmp_path / "missing.pem"))
    with pytest.raises(ServiceError, match="cannot load the TLS certificate"):
        service.start()


def run_cli(*arguments: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-m", "update_service", *arguments], capture_output=True, text=True, timeout=30)


@pytest.mark.parametrize(
    "arguments, status, message",
    [
        (["--plain-http"], 2, "--plain-http needs --bundle-base-url"),
        (["--plain-http", "--bundle-base-url", "http://cdn.example.com"], 2, "must be an https:// URL"),
        (["--tls-cert", "chain.pem"], 2, "go together"),
        (["--plain-http", "--host", "0.0.0.0", "--bundle-base-url", "https://cdn.example.com"], 1, "loopback address only"),
    ],
)
def test_the_command_line_refuses_unsafe_or_incomplete_settings(releases, arguments, status, message):
    result = run_cli("--releases", str(releases), *arguments)
    assert result.returncode == status
    assert message in result.stderr


def test_the_command_line_serves_for_real_until_terminated(maker, releases, certificate_files, authority):
    maker.make("notes", "1.4.0")
    process = subprocess.Popen(
        [sys.executable, "-m", "update_service", "--releases", str(releases), "--tls-cert", str(certificate_files[0]),
         "--tls-key", str(certificate_files[1]), "--bundle-base-url", "https://cdn.example.com/r"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
    )
    try:
        started = json.loads(process.stdout.readline())
        assert started["bundle_base_url"] == "https://cdn.example.com/r"
        assert "control_url" not in started, "fault injection is for the test mode only"
        context = ssl.create_default_context()
        authority.configure_trust(context)
        answer = fetch(started["base_url"] + CHECK, context)
        assert answer.status == 200
        body = answer.body
        assert json.loads(body)["latest"]["bundle_url"] == "https://cdn.example.com/r/notes/1.4.0/bundle.zip"
    finally:
        process.terminate()
        _, errors = process.communicate(timeout=30)
    assert process.returncode == 0
    assert f'"GET {CHECK}" 200' in errors
