"""python3 -m update_service: start line, control endpoint, signals."""

from __future__ import annotations

import base64
import json
import os
import select
import signal
import socket
import ssl
import subprocess
import sys
import urllib.error
import urllib.request
from pathlib import Path

import pytest


class RunningCli:
    def __init__(self, process: subprocess.Popen, started: dict) -> None:
        self.process = process
        self.started = started
        self.context = ssl.create_default_context(cafile=started["ca_path"])
        self.token = Path(started["control_token_file"]).read_text(encoding="ascii").strip()

    def check(self, app: str = "notes") -> int:
        url = f"{self.started['base_url']}/api/apps/{app}/update/?platform=macos&version=1.0&runtime=3"
        try:
            with urllib.request.urlopen(url, context=self.context, timeout=10) as response:
                return response.status
        except urllib.error.HTTPError as error:
            error.close()
            return error.code

    def control(self, method: str, body: object | None = None, token: str | None = None, path: str = "/faults") -> tuple[int, dict]:
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.started["control_url"] + path, data=data, method=method)
        if token is not False:
            request.add_header("Authorization", f"Bearer {self.token if token is None else token}")
        try:
            with urllib.request.urlopen(request, timeout=10) as response:
                return response.status, json.loads(response.read())
        except urllib.error.HTTPError as error:
            with error:
                return error.code, json.loads(error.read())


def start_cli(*arguments: str) -> subprocess.Popen:
    return subprocess.Popen(
        [sys.executable, "-m", "update_service", *arguments],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
    )


def first_line(process: subprocess.Popen, timeout: float = 30) -> str:
    ready, _, _ = select.select([process.stdout], [], [], timeout)
    assert ready, "the service printed nothing"
    return process.stdout.readline()


@pytest.fixture
def cli(maker, tmp_path):
    maker.make("notes", "1.2.0")
    process = start_cli("--test-mode", "--releases", str(maker.releases), "--state-dir", str(tmp_path / "state"))
    try:
        yield RunningCli(process, json.loads(first_line(process)))
    finally:
        if process.poll() is None:
            process.kill()
        process.wait(timeout=30)
        process.stdout.close()
        process.stderr.close()


def test_start_line_names_the_service_and_its_trust(cli, tmp_path):
    started = cli.started

    assert sorted(started) == ["base_url", "ca_path", "control_token_file", "control_url"]
    assert started["base_url"].startswith("https://127.0.0.1:")
    assert started["control_url"].startswith("http://127.0.0.1:")
    assert started["control_url"].rsplit(":", 1)[1] != started["base_url"].rsplit(":", 1)[1]
    assert Path(started["ca_path"]).parent == tmp_path / "state"
    assert os.stat(started["control_token_file"]).st_mode & 0o777 == 0o600
    assert cli.token not in started.values()
    assert cli.check() == 200


def test_control_endpoint_injects_and_clears_faults_with_the_token_only(cli):
    fault = {"fault": "http_status", "params": {"code": 503}, "match": "check", "times": None}

    assert cli.control("POST", fault, token=False)[0] == 401
    assert cli.control("POST", fault, token="guess")[0] == 401
    assert cli.check() == 200

    assert cli.control("POST", fault)[0] == 201
    assert [cli.check(), cli.check()] == [503, 503]
    assert cli.control("DELETE")[0] == 200
    assert cli.check() == 200


def test_control_endpoint_is_not_on_the_public_port(cli):
    status_url = cli.started["base_url"] + "/faults"
    request = urllib.request.Request(status_url, data=b"{}", method="POST",
                                     headers={"Authorization": f"Bearer {cli.token}"})
    with pytest.raises(urllib.error.HTTPError) as raised:
        urllib.request.urlopen(request, context=cli.context, timeout=10)
    assert raised.value.code == 501  # the public port only knows GET


@pytest.mark.parametrize(
    "body",
    [
        {"fault": "no_such_fault"},
        {"fault": "stall", "params": {"seconds": "long"}},
        {"fault": "http_status", "match": "elsewhere"},
        {"fault": "substitute", "params": {"data_base64": "not base64!"}},
        ["http_status"],
    ],
)
def test_control_endpoint_refuses_bad_requests(cli, body):
    status, answer = cli.control("POST", body)

    assert status == 400
    assert answer["error"]
    assert cli.check() == 200


def test_control_endpoint_substitutes_bytes(cli):
    fault = {"fault": "substitute", "params": {"data_base64": base64.b64encode(b"not the archive").decode()}, "match": "bundle"}
    assert cli.control("POST", fault)[0] == 201

    url = cli.started["base_url"] + "/bundles/notes/1.2.0/bundle.zip"
    with urllib.request.urlopen(url, context=cli.context, timeout=10) as response:
        assert response.read() == b"not the archive"


@pytest.mark.parametrize("signal_number", [signal.SIGTERM, signal.SIGINT])
def test_signal_stops_the_service_cleanly(cli, signal_number):
    public_port = int(cli.started["base_url"].rsplit(":", 1)[1])
    control_port = int(cli.started["control_url"].rsplit(":", 1)[1])

    cli.process.send_signal(signal_number)

    assert cli.process.wait(timeout=30) == 0
    assert not Path(cli.started["control_token_file"]).exists()
    for port in (public_port, control_port):
        with pytest.raises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=5)


def test_without_state_dir_a_private_folder_is_used_and_removed(maker):
    process = start_cli("--test-mode", "--releases", str(maker.releases))
    try:
        started = json.loads(first_line(process))
        state_dir = Path(started["ca_path"]).parent
        assert state_dir.is_dir()
        process.send_signal(signal.SIGTERM)
        assert process.wait(timeout=30) == 0
        assert not state_dir.exists()
    finally:
        if process.poll() is None:
            process.kill()
        process.communicate(timeout=30)


@pytest.mark.parametrize(
    ("arguments", "message"),
    [
        (["--test-mode", "--releases", "{tmp}/absent"], "update_service: releases folder does not exist"),
        (["--test-mode", "--releases", "{tmp}", "--port", "70000"], "--port must be between 0 and 65535"),
        (["--test-mode", "--releases", "{tmp}", "--host", "0.0.0.0"], "--test-mode serves on 127.0.0.1 only"),
        (["--releases", "{tmp}", "--plain-http", "--bundle-base-url", "https://cdn.example.com", "--state-dir", "{tmp}"],
         "--state-dir goes with --test-mode"),
        ([], "--releases"),
    ],
)
def test_bad_arguments_fail_with_a_clear_message(tmp_path, arguments, message):
    process = start_cli(*(a.format(tmp=tmp_path) for a in arguments))
    stdout, stderr = process.communicate(timeout=30)

    assert process.returncode != 0
    assert stdout == ""
    assert message in stderr


def test_without_a_way_to_serve_the_service_refuses_to_start_in_one_line(tmp_path):
    process = start_cli("--releases", str(tmp_path))
    stdout, stderr = process.communicate(timeout=30)

    assert process.returncode == 2
    assert stdout == ""
    assert stderr.splitlines() == ["update_service: say how to serve: --tls-cert FILE --tls-key FILE (HTTPS), "
                                   "--plain-http (behind a TLS web server) or --test-mode (tests only)"]
