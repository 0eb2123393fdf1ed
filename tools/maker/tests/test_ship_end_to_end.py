"""A maker ships an app, end to end: `new` -> `package` -> the .deb unpacked
(not installed) and run under Xvfb -> `pack` + `publish` version 2 -> the
update service behind nginx (TLS at nginx, two service instances, bundles
from the releases folder, configured as docs/serving.md says) offers it ->
the app updates itself and restarts into version 2.

The app updates through the updater's Python API directly (check,
download_and_install, restart), so that no click is needed."""

from __future__ import annotations

import json
import os
import re
import signal
import socket
import ssl
import subprocess
import sys

from pathlib import Path

import pytest
import trustme
from corvane_testing.service_client import fetch
from corvane_testing.waiting import wait_until
from corvane_testing.x_server import x_server

from conftest import package_arguments

APP_ID = "org.example.notes"
SOURCE_DIR = Path(__file__).resolve().parents[3]
WAIT_SECONDS = 180.0
SANITIZER_PRELOAD = "LD_PRELOAD"


def clean_environment() -> dict:
    return {k: v for k, v in os.environ.items() if k != SANITIZER_PRELOAD and not k.startswith(("TAVO_", "XDG_"))}


@pytest.fixture(scope="module")
def display(tmp_path_factory):
    with x_server(tmp_path_factory.mktemp("display") / "xvfb.log") as name:
        yield name


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class ServiceInstance:
    def __init__(self, releases: Path, bundle_base_url: str, log: Path) -> None:
        self.log = log
        self._log_file = open(log, "w")
        self.process = subprocess.Popen(
            [sys.executable, "-m", "update_service", "--releases", str(releases), "--host", "127.0.0.1", "--port", "0",
             "--plain-http", "--bundle-base-url", bundle_base_url],
            stdout=subprocess.PIPE, stderr=self._log_file, text=True,
            env={**clean_environment(), "PYTHONPATH": str(SOURCE_DIR / "tools" / "update_service")},
        )
        started = json.loads(self.process.stdout.readline() or "{}")
        assert "base_url" in started, log.read_text()
        self.port = int(started["base_url"].rsplit(":", 1)[1])

    def checks(self) -> int:
        return self.log.read_text().count('"GET /api/apps/')

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(30)
        self._log_file.close()


def nginx_site(port: int, upstreams: list[int], releases: Path, chain: Path, key: Path) -> str:
    """The site of docs/serving.md with this test's ports, paths and certificate."""
    docs = (SOURCE_DIR / "docs" / "serving.md").read_text(encoding="utf-8")
    block = re.search(r"<!-- nginx-site-begin -->\n```nginx\n(.*?)```\n<!-- nginx-site-end -->", docs, re.S)
    assert block, "docs/serving.md lost its nginx site"
    site = block.group(1)
    for old, new in [
        ("listen 443 ssl;", f"listen 127.0.0.1:{port} ssl;"),
        ("server 127.0.0.1:8081 ", f"server 127.0.0.1:{upstreams[0]} "),
        ("server 127.0.0.1:8082 ", f"server 127.0.0.1:{upstreams[1]} "),
        ("/etc/ssl/updates/fullchain.pem", str(chain)),
        ("/etc/ssl/updates/privkey.pem", str(key)),
        ("/srv/updates/releases/", f"{releases}/"),
    ]:
        assert old in site, old
        site = site.replace(old, new)
    return site


@pytest.fixture
def nginx_in_front(tmp_path):
    """nginx as an unprivileged process with its own prefix, started by the test."""
    started: list[subprocess.Popen] = []

    def start(site: str) -> Path:
        prefix = tmp_path / "nginx"
        (prefix / "tmp").mkdir(parents=True)
        (prefix / "site.conf").write_text(site)
        temp_paths = "".join(f"    {kind}_temp_path {prefix}/tmp/{kind};\n" for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        # A master running as root would hand requests to workers of the
        # "nobody" user, who cannot read the test's private folders.
        user = "user root;\n" if os.geteuid() == 0 else ""
        (prefix / "nginx.conf").write_text(
            f"daemon off;\nworker_processes 1;\npid {prefix}/nginx.pid;\nerror_log {prefix}/error.log info;\n{user}"
            "events { worker_connections 64; }\n"
            f"http {{\n    access_log {prefix}/access.log;\n{temp_paths}    default_type application/octet-stream;\n"
            f"    include {prefix}/site.conf;\n}}\n"
        )
        started.append(subprocess.Popen(["/usr/sbin/nginx", "-p", str(prefix), "-c", str(prefix / "nginx.conf"), "-e", str(prefix / "error.log")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=clean_environment()))
        return prefix

    yield start
    for process in started:
        process.terminate()
        process.wait(30)


TRUST_TEST_CA = '''\
"""Test only: the updater trusts the test's CA besides nothing else."""
import ssl


def trust(updater):
    updater._ssl_context = ssl.create_default_context(cafile={ca!r})
'''

TEST_PAGE = '''\
"""The page of the test's app: notes every start, then asks for updates
every second and installs and restarts into the first one offered."""
import asyncio
import os

import tavo

VERSION = {version!r}


def build(page, updater):
    with open("starts.log", "a") as starts:
        starts.write(f"{{VERSION}} {{os.getpid()}}\\n")
    page.title = "Notes " + VERSION
    page.add(tavo.Text("Version " + VERSION))
    page.update()

    async def keep_current():
        while True:
            info = await asyncio.to_thread(updater.check)
            if info.update_available and info.hot_update:
                await asyncio.to_thread(updater.download_and_install)
                with open("starts.log", "a") as starts:
                    starts.write(f"installed {{info.latest_version}}\\n")
                updater.restart()
            await asyncio.sleep(1)

    page.run_task(keep_current)


def offer_updates(page, updater):
    pass
'''


def process_alive(pid: int) -> bool:
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return Path(f"/proc/{pid}/stat").exists() and Path(f"/proc/{pid}/stat").read_text().split(")")[1].split()[0] != "Z"


def test_a_maker_ships_an_app_and_its_users_get_version_2(maker, display, nginx_in_front, tmp_path):
    # Service side: releases folder, TLS certificate, two instances, nginx.
    releases = tmp_path / "releases"
    releases.mkdir()
    authority = trustme.CA()
    leaf = authority.issue_cert("127.0.0.1", "localhost")
    chain, key = tmp_path / "fullchain.pem", tmp_path / "privkey.pem"
    chain.write_bytes(b"".join(blob.bytes() for blob in leaf.cert_chain_pems))
    leaf.private_key_pem.write_to_path(key)
    authority.cert_pem.write_to_path(tmp_path / "test-ca.pem")
    nginx_port = free_port()
    public_url = f"https://127.0.0.1:{nginx_port}"
    instances = [ServiceInstance(releases, f"{public_url}/bundles", tmp_path / f"service{n}.log") for n in (1, 2)]
    try:
        prefix = nginx_in_front(nginx_site(nginx_port, [i.port for i in instances], releases, chain, key))
        context = ssl.create_default_context(cafile=str(tmp_path / "test-ca.pem"))
        wait_until(lambda: _health(public_url, context), "nginx and the service to answer /health", WAIT_SECONDS,
                   interval=0.2, diagnose=lambda: (prefix / "error.log").read_text() if (prefix / "error.log").exists() else "")

        # The maker: a new app, its key and update settings, version 1 packaged.
        app = tmp_path / "notes"
        maker.ok("new", app, "--id", APP_ID, "--name", "Notes")
        public_key = maker.ok("keygen", tmp_path / "signing.pem").strip()
        config = json.loads((app / "update.json").read_text())
        config.update(public_key_b64=public_key, api_base=public_url)
        (app / "update.json").write_text(json.dumps(config))
        (app / "trust_test_ca.py").write_text(TRUST_TEST_CA.format(ca=str(tmp_path / "test-ca.pem")))
        main_source = (app / "main.py").read_text()
        assert "    updater.activate()\n" in main_source
        (app / "main.py").write_text(main_source.replace(
            "    updater.activate()\n", "    import trust_test_ca\n\n    trust_test_ca.trust(updater)\n    updater.activate()\n"))
        (app / "app_page.py").write_text(TEST_PAGE.format(version="1.0.0"))
        maker.ok(*package_arguments(app, tmp_path / "out", version="1.0.0"))

        # A user: the .deb unpacked into a root of its own, run from there.
        root = tmp_path / "root"
        subprocess.run(["dpkg-deb", "-x", str(next((tmp_path / "out").glob("*.deb"))), str(root)], check=True)
        home = tmp_path / "home"
        environment = {
            **clean_environment(),
            "HOME": str(home), "DISPLAY": display, "GSK_RENDERER": "cairo", "ASAN_OPTIONS": "detect_leaks=0",
            "TMPDIR": str(tmp_path),
        }
        data = home / ".local" / "share" / APP_ID / "data"
        starts = data / "starts.log"
        console = home / ".cache" / APP_ID / "console.log"

        def diagnose() -> str:
            return "\n".join(f"--- {p}\n{p.read_text(errors='replace')}" for p in (starts, console, *(i.log for i in instances)) if p.exists())

        with open(tmp_path / "app.log", "wb") as log:
            first = subprocess.Popen([str(root / "opt" / APP_ID / "bin" / APP_ID)], env=environment, cwd=tmp_path, stdout=log, stderr=subprocess.STDOUT)
        second_pid = None
        try:
            wait_until(lambda: starts.exists() and f"1.0.0 {first.pid}\n" in starts.read_text(), "version 1 to start", WAIT_SECONDS, interval=0.2, diagnose=diagnose)
            wait_until(lambda: all(i.checks() for i in instances), "checks reaching both service instances", WAIT_SECONDS, interval=0.2,
                       diagnose=diagnose)
            assert first.poll() is None, "version 1 keeps running while nothing newer is published"

            # Version 2: packed, signed and published as the maker would.
            (app / "app_page.py").write_text(TEST_PAGE.format(version="2.0.0"))
            maker.ok("pack", "--key", tmp_path / "signing.pem", "--app", APP_ID, "--runtime", "1", "--version", "2.0.0", app, tmp_path / "v2")
            maker.ok("publish", tmp_path / "v2", releases, "--public-key", public_key)

            text = wait_until(lambda: starts.exists() and re.search(r"^2\.0\.0 (\d+)$", starts.read_text(), re.M),
                              "the app to restart into version 2", WAIT_SECONDS, interval=0.2, diagnose=diagnose)
            second_pid = int(text.group(1))
            assert "installed 2.0.0\n" in starts.read_text()
            assert first.wait(60) == 0, "version 1 ended when it restarted"
            assert second_pid != first.pid and process_alive(second_pid)
        finally:
            for pid in [first.pid] + ([second_pid] if second_pid else []):
                if process_alive(pid):
                    os.kill(pid, signal.SIGTERM)
            first.wait(60)
            if second_pid:
                wait_until(lambda: not process_alive(second_pid), "version 2 to end", WAIT_SECONDS, interval=0.2)

        # The bundle came from nginx, straight from the releases folder: the
        # index whole, then only the pieces that the shipped version's
        # archive (kept in the app folder by package) lacked, as ranges.
        access = (prefix / "access.log").read_text()
        assert re.search(rf'"GET /bundles/{re.escape(APP_ID)}/2\.0\.0/bundle\.index HTTP/1\.1" 200 ', access), access
        ranges = re.findall(rf'"GET /bundles/{re.escape(APP_ID)}/2\.0\.0/bundle\.zip HTTP/1\.1" (\d+) (\d+) ', access)
        archive_size = (tmp_path / "v2" / "bundle.zip").stat().st_size
        assert [status for status, _ in ranges] == ["206"], access
        assert int(ranges[0][1]) < archive_size / 2, (ranges, archive_size)
        # And nginx still hands the whole archive to an updater that asks
        # for it without ranges, as updaters before the index did.
        whole = fetch(f"{public_url}/bundles/{APP_ID}/2.0.0/bundle.zip", context)
        assert (whole.status, whole.body) == (200, (tmp_path / "v2" / "bundle.zip").read_bytes())

        # One instance down: checks still get answers, from the other.
        instances[0].stop()
        check = f"{public_url}/api/apps/{APP_ID}/update/?platform=linux&version=1.0.0&runtime=1"
        for _ in range(4):
            answer = fetch(check, context)
            status, body = answer.status, answer.body
            assert status == 200
            assert json.loads(body)["latest"]["bundle_url"] == f"{public_url}/bundles/{APP_ID}/2.0.0/bundle.zip"
    finally:
        for instance in instances:
            instance.stop()


def _health(public_url: str, context: ssl.SSLContext) -> bool:
    try:
        return fetch(f"{public_url}/health", context).status == 200
    except OSError:
        return False
