"""What importing tavo_updater binds: imports, constants, UpdateError, UpdateInfo."""

from __future__ import annotations

import __future__
import base64
import dataclasses
import hashlib
import io
import json
import os
import pathlib
import platform
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import textwrap
import threading
import typing
import urllib.error
import urllib.parse
import urllib.request
import zipfile

import pytest
import trustme
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey

import tavo_updater
from corvane_testing.signed_releases import unrelated_public_key_b64

# Every name the module binds itself, in binding order.
OWN_NAMES = ["__version__", "_MARKERS", "UpdateError", "UpdateInfo", "_version", "_newer",
             "_RUNTIME_ENV_PREFIXES", "_relaunch_kwargs", "Updater", "attach"]
# What the import system and the interpreter bind in every module.
MODULE_ATTRIBUTES = {"__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__", "__builtins__"}

IMPORTED = [
    ("annotations", __future__.annotations),
    ("base64", base64),
    ("hashlib", hashlib),
    ("io", io),
    ("json", json),
    ("os", os),
    ("Path", pathlib.Path),
    ("PurePosixPath", pathlib.PurePosixPath),
    ("_platform", platform),
    ("shutil", shutil),
    ("ssl", ssl),
    ("subprocess", subprocess),
    ("sys", sys),
    ("tempfile", tempfile),
    ("dataclass", dataclasses.dataclass),
    ("Callable", typing.Callable),
    ("HTTPError", urllib.error.HTTPError),
    ("URLError", urllib.error.URLError),
    ("quote", urllib.parse.quote),
    ("urlencode", urllib.parse.urlencode),
    ("urlparse", urllib.parse.urlparse),
    ("Request", urllib.request.Request),
    ("urlopen", urllib.request.urlopen),
    ("zipfile", zipfile),
    ("InvalidSignature", InvalidSignature),
    ("Ed25519PublicKey", Ed25519PublicKey),
]


def test_the_module_binds_its_imports_then_its_own_names_and_nothing_else():
    imported_names = [name for name, _ in IMPORTED] + ["certifi"]
    names = [name for name in vars(tavo_updater) if name not in MODULE_ATTRIBUTES]
    assert names == imported_names + OWN_NAMES


@pytest.mark.parametrize(("name", "expected"), IMPORTED, ids=[name for name, _ in IMPORTED])
def test_imported_names_are_the_real_objects(name, expected):
    assert getattr(tavo_updater, name) is expected


def test_constants():
    assert tavo_updater.__version__ == "1.2.0"
    assert type(tavo_updater._MARKERS) is set
    assert tavo_updater._MARKERS == {".verified", ".booting", ".bundle.zip", ".bad"}
    assert tavo_updater._RUNTIME_ENV_PREFIXES == ("TAVO_", "PYTHON")


def run_python_with_blocked_package(tmp_path, package: str, code: str) -> subprocess.CompletedProcess:
    """Runs `code` in a fresh interpreter in which importing `package` fails."""
    blocker = tmp_path / "blocked" / package
    blocker.mkdir(parents=True)
    (blocker / "__init__.py").write_text(f"raise ImportError('no {package} here')\n", encoding="utf-8")
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(blocker.parent), env.get("PYTHONPATH", "")])
    return subprocess.run(["/usr/bin/python3", "-c", textwrap.dedent(code)], env=env, capture_output=True,
                          text=True, timeout=120)


def test_missing_certifi_binds_none_and_the_module_still_loads(tmp_path):
    completed = run_python_with_blocked_package(tmp_path, "certifi", """
        import tavo_updater
        print(tavo_updater.certifi)
    """)
    assert completed.returncode == 0, completed.stderr
    assert completed.stdout == "None\n"


def test_missing_cryptography_makes_the_import_fail(tmp_path):
    completed = run_python_with_blocked_package(tmp_path, "cryptography", """
        try:
            import tavo_updater
        except ImportError as error:
            print(repr(error.__cause__ or error))
    """)
    assert completed.returncode == 0, completed.stderr
    assert completed.stdout == "ImportError('no cryptography here')\n"


def test_update_error_is_a_plain_runtime_error():
    error = tavo_updater.UpdateError("Berkas pembaruan rusak.")
    assert isinstance(error, RuntimeError)
    assert error.args == ("Berkas pembaruan rusak.",)
    assert tavo_updater.UpdateError.__module__ == "tavo_updater"
    assert tavo_updater.UpdateError.__mro__[1] is RuntimeError


UPDATE_INFO_FIELDS = [
    ("update_available", "bool", False),
    ("hot_update", "bool", False),
    ("force", "bool", False),
    ("latest_version", "str | None", None),
    ("notes", "str", ""),
    ("installer_url", "str | None", None),
    ("size", "int | None", None),
    ("bundle_url", "str | None", None),
    ("sha256", "str | None", None),
    ("signature", "str | None", None),
    ("min_version", "str | None", None),
]


def test_update_info_fields_annotations_and_defaults():
    fields = dataclasses.fields(tavo_updater.UpdateInfo)
    assert [(f.name, f.type, f.default) for f in fields] == UPDATE_INFO_FIELDS
    assert tavo_updater.UpdateInfo.__annotations__ == {name: text for name, text, _ in UPDATE_INFO_FIELDS}
    assert tavo_updater.UpdateInfo.__module__ == "tavo_updater"


def test_update_info_is_a_frozen_value():
    info = tavo_updater.UpdateInfo()
    assert info == tavo_updater.UpdateInfo(False, False, False, None, "", None, None, None, None, None, None)
    with pytest.raises(dataclasses.FrozenInstanceError):
        info.force = True
    offer = tavo_updater.UpdateInfo(True, True, False, "1.5", "Perbaikan", None, 1024,
                                    "https://example.test/b.zip", "ab" * 32, "c2ln", "1.0")
    same = dataclasses.replace(offer)
    assert offer == same and hash(offer) == hash(same) and offer != info
    assert {offer: 1}[same] == 1
    assert repr(offer).startswith("UpdateInfo(update_available=True, hot_update=True, force=False, "
                                  "latest_version='1.5', notes='Perbaikan', installer_url=None, size=1024,")


class TlsServer:
    """A one-connection TLS server on the loopback interface."""

    def __init__(self, certificate: trustme.LeafCert):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        certificate.configure_cert(self.context)
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._serve_one, daemon=True)
        self.thread.start()

    def _serve_one(self):
        connection, _ = self.listener.accept()
        try:
            with self.context.wrap_socket(connection, server_side=True) as tls:
                tls.recv(1)
        except (OSError, ssl.SSLError):
            pass  # the client refused our certificate

    def handshake(self, client_context: ssl.SSLContext) -> None:
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=30) as raw:
                with client_context.wrap_socket(raw, server_hostname="localhost"):
                    pass
        finally:
            self.thread.join(timeout=30)
            self.listener.close()


def context_and_server(monkeypatch, tmp_path, certifi_present: bool) -> tuple[ssl.SSLContext, TlsServer]:
    """The context of an Updater made while certifi names a bundle holding only a
    test authority (or while certifi is missing), and a server that authority signed."""
    authority = trustme.CA()
    bundle = tmp_path / "roots.pem"
    authority.cert_pem.write_to_path(str(bundle))

    class Certifi:
        @staticmethod
        def where() -> str:
            return str(bundle)

    monkeypatch.setattr(tavo_updater, "certifi", Certifi if certifi_present else None)
    updater = tavo_updater.Updater("notes", "1.3", 3, unrelated_public_key_b64(), platform="linux",
                                   data_dir=tmp_path)
    context = updater._ssl_context
    assert context.verify_mode == ssl.CERT_REQUIRED and context.check_hostname
    return context, TlsServer(authority.issue_cert("localhost"))


def test_tls_context_trusts_only_certifi_roots_when_present(monkeypatch, tmp_path):
    context, server = context_and_server(monkeypatch, tmp_path, certifi_present=True)
    assert len(context.get_ca_certs()) == 1
    server.handshake(context)


def test_tls_context_without_certifi_uses_the_system_roots(monkeypatch, tmp_path):
    context, server = context_and_server(monkeypatch, tmp_path, certifi_present=False)
    # The system store does not know the test authority.
    with pytest.raises(ssl.SSLCertVerificationError):
        server.handshake(context)
