"""keygen, pubkey and sign: the key file, the public key line and signatures
as the updater and python3-cryptography read them."""

import hashlib
import os
import stat

import pytest
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey, Ed25519PublicKey

from corvane_testing.release_tool import run_release_tool, run_release_tool_cleanly, strict_b64decode

RAW = serialization.Encoding.Raw
RAW_PUBLIC = serialization.PublicFormat.Raw


@pytest.mark.parametrize("umask", [0o022, 0o077, 0o277])
def test_keygen_writes_an_owner_only_pkcs8_key_and_prints_its_raw_public_key(tmp_path, umask):
    key_path = tmp_path / "release.pem"

    result = run_release_tool("keygen", key_path, umask=umask)

    assert result.returncode == 0, result.stderr
    assert stat.S_IMODE(key_path.stat().st_mode) == 0o600
    pem = key_path.read_bytes()
    assert pem.startswith(b"-----BEGIN PRIVATE KEY-----\n")
    private_key = serialization.load_pem_private_key(pem, password=None)
    assert isinstance(private_key, Ed25519PrivateKey)
    # Exactly the public key line: nothing of the private key is printed.
    assert result.stdout.count("\n") == 1 and result.stdout.endswith("\n")
    public_bytes = strict_b64decode(result.stdout.strip())
    assert len(public_bytes) == 32
    assert public_bytes == private_key.public_key().public_bytes(RAW, RAW_PUBLIC)
    Ed25519PublicKey.from_public_bytes(public_bytes)


def test_every_keygen_makes_a_new_key_and_pubkey_repeats_its_line(tmp_path):
    first = run_release_tool_cleanly("keygen", tmp_path / "first.pem").stdout
    second = run_release_tool_cleanly("keygen", tmp_path / "second.pem").stdout

    assert first != second
    assert run_release_tool_cleanly("pubkey", tmp_path / "first.pem").stdout == first
    assert run_release_tool_cleanly("pubkey", tmp_path / "second.pem").stdout == second


def test_keygen_never_overwrites_an_existing_file(tmp_path):
    key_path = tmp_path / "release.pem"
    key_path.write_text("the only copy of the old key")

    result = run_release_tool("keygen", key_path)

    assert result.returncode != 0
    assert result.stderr.startswith("tavo_release: ") and result.stderr.count("\n") == 1
    assert "already exists" in result.stderr
    assert key_path.read_text() == "the only copy of the old key"


@pytest.mark.parametrize("size", [0, 1, 200_000])
def test_sign_signs_the_hex_sha256_of_the_file(tmp_path, signing_key, size):
    archive = tmp_path / "any.zip"
    content = os.urandom(size)
    archive.write_bytes(content)

    signature_text = run_release_tool_cleanly("sign", "--key", signing_key.private_key, archive).stdout.strip()

    assert len(signature_text) == 88
    public_key = Ed25519PublicKey.from_public_bytes(strict_b64decode(signing_key.public_key_b64))
    digest = hashlib.sha256(content).hexdigest().encode("ascii")
    public_key.verify(strict_b64decode(signature_text), digest)


def test_help_prints_every_command(tmp_path):
    for arguments in (["--help"], ["-h"], ["pack", "--help"]):
        usage = run_release_tool_cleanly(*arguments).stdout
        for line in ("tavo_release keygen PRIVATE_KEY_FILE", "tavo_release pubkey PRIVATE_KEY_FILE",
                     "tavo_release pack --key PRIVATE_KEY_FILE --app SLUG --runtime N --version V",
                     "[--notes TEXT] SOURCE_DIR OUT_DIR", "tavo_release sign --key PRIVATE_KEY_FILE ARCHIVE"):
            assert line in usage
