"""Bad input of every kind ends in one "tavo_release: " line on standard
error, a non-zero exit, and a file system exactly as it was before."""

import os
import shutil
from dataclasses import dataclass
from pathlib import Path

import pytest
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey

from corvane_testing.file_trees import make_tree, tree_snapshot
from corvane_testing.release_tool import run_release_tool


@dataclass
class Setting:
    tmp: Path
    key: Path     # a sound signing key, outside tmp
    source: Path  # a sound source folder
    out: Path     # absent

    def pack(self, key=None, app="notes", runtime="3", version="1.4.0", source=None, out=None, extra=()):
        return ["pack", "--key", key or self.key, "--app", app, "--runtime", runtime, "--version", version,
                *extra, source or self.source, out or self.out]

    def file(self, name, content="x") -> Path:
        path = self.tmp / name
        path.write_bytes(content if isinstance(content, bytes) else content.encode())
        return path


def pem(private_key, encryption=None) -> bytes:
    return private_key.private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
        encryption or serialization.NoEncryption())


def add(setting, layout):
    make_tree(setting.source, layout)


def symlink(setting, name, target):
    (setting.source / name).symlink_to(target)


def key_copy_inside_source(setting):
    shutil.copy(setting.key, setting.source / "signing.pem")
    return setting.pack(key=setting.source / "signing.pem")


def key_hard_linked_into_source(setting):
    own_key = setting.tmp / "own.pem"
    shutil.copy(setting.key, own_key)
    os.link(own_key, setting.source / "assets" / "key-backup")
    return setting.pack(key=own_key)


CASES = {
    # Source folder
    "source missing": (lambda s: s.pack(source=s.tmp / "missing"), "does not exist"),
    "source is a file": (lambda s: s.pack(source=s.file("plain")), "is not a folder"),
    "symlink to a file": (lambda s: (symlink(s, "link.py", "main.py"), s.pack())[1], "symbolic link"),
    "symlink to a folder": (lambda s: (symlink(s, "assets/again", s.source), s.pack())[1], "symbolic link"),
    "dangling symlink": (lambda s: (symlink(s, "gone", s.tmp / "gone"), s.pack())[1], "symbolic link"),
    "fifo": (lambda s: (os.mkfifo(s.source / "pipe"), s.pack())[1], "neither a regular file nor a folder"),
    "manifest present": (lambda s: (add(s, {"bundle.json": "{}"}), s.pack())[1], "bundle.json"),
    "manifest in other case": (lambda s: (add(s, {"Bundle.JSON": "{}"}), s.pack())[1], "Bundle.JSON"),
    "marker .verified": (lambda s: (add(s, {".verified": "{}"}), s.pack())[1], "markers"),
    "marker .booting": (lambda s: (add(s, {".booting": ""}), s.pack())[1], "markers"),
    "marker .bundle.zip folder": (lambda s: (add(s, {".bundle.zip/x": ""}), s.pack())[1], "markers"),
    "marker .bad folder": (lambda s: (add(s, {".bad": None}), s.pack())[1], "markers"),
    "names differ in case": (lambda s: (add(s, {"assets/Logo.png": "", "assets/logo.png": ""}), s.pack())[1],
                             "letter case"),
    "backslash in name": (lambda s: (add(s, {"a\\b.py": ""}), s.pack())[1], "backslash"),
    "name not utf-8": (lambda s: (add(s, {os.fsdecode(b"\xff.py"): ""}), s.pack())[1], "not UTF-8"),
    "key inside source": (key_copy_inside_source, "would ship"),
    "key hard-linked into source": (key_hard_linked_into_source, "would ship"),
    # Signing key
    "key missing": (lambda s: s.pack(key=s.tmp / "missing.pem"), "No such file"),
    "key is a folder": (lambda s: s.pack(key=s.tmp), "not a regular file"),
    "key garbled": (lambda s: s.pack(key=s.file("bad.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n")),
                    "not a PEM private key"),
    "key is empty": (lambda s: s.pack(key=s.file("empty.pem", "")), "not a PEM private key"),
    "key is a public key": (lambda s: s.pack(key=s.file("public.pem", Ed25519PrivateKey.generate().public_key()
                                                         .public_bytes(serialization.Encoding.PEM,
                                                                       serialization.PublicFormat.SubjectPublicKeyInfo))),
                            "not a PEM private key"),
    "key of another type": (lambda s: s.pack(key=s.file("x25519.pem", pem(X25519PrivateKey.generate()))),
                            "not an Ed25519 private key"),
    "key encrypted": (lambda s: s.pack(key=s.file("locked.pem", pem(
        Ed25519PrivateKey.generate(), serialization.BestAvailableEncryption(b"secret")))), "encrypted"),
    # Identity
    "runtime not a number": (lambda s: s.pack(runtime="abc"), "--runtime"),
    "runtime fractional": (lambda s: s.pack(runtime="1.5"), "--runtime"),
    "runtime empty": (lambda s: s.pack(runtime=""), "--runtime"),
    "runtime with space": (lambda s: s.pack(runtime=" 3"), "--runtime"),
    "version empty": (lambda s: s.pack(version=""), "--version"),
    "version with slash": (lambda s: s.pack(version="1.2/3"), "--version"),
    "version with backslash": (lambda s: s.pack(version="1.2\\3"), "--version"),
    "version dot dot": (lambda s: s.pack(version=".."), "--version"),
    "version empty piece": (lambda s: s.pack(version="1..2"), "--version"),
    "version upper-case V": (lambda s: s.pack(version="V1.0"), "--version"),
    "version negative": (lambda s: s.pack(version="-1.0"), "--version"),
    "version empty suffix": (lambda s: s.pack(version="1.0-"), "--version"),
    "version with newline": (lambda s: s.pack(version="1.0\n2.0"), "--version"),
    "app empty": (lambda s: s.pack(app=""), "--app"),
    "notes not utf-8": (lambda s: s.pack(extra=("--notes", b"\xff")), "--notes"),
    # Command line
    "no command": (lambda s: [], "missing command"),
    "unknown command": (lambda s: ["publish"], "unknown command"),
    "unknown option": (lambda s: s.pack(extra=("--frobnicate", "x")), "unknown option"),
    "option repeated": (lambda s: s.pack(extra=("--app", "other")), "more than once"),
    "option without value": (lambda s: s.pack() + ["--notes"], "needs a value"),
    "option --key missing": (lambda s: ["pack", *s.pack()[3:]], "missing option --key"),
    "OUT_DIR missing": (lambda s: s.pack()[:-1], "missing OUT_DIR"),
    "extra operand": (lambda s: s.pack() + ["third"], "unexpected argument"),
    # Output folder
    "out not empty": (lambda s: (make_tree(s.out, {"keep.txt": "keep"}), s.pack())[1], "not empty"),
    "out is a file": (lambda s: s.pack(out=s.file("out")), "not a folder"),
    "out is a dangling link": (lambda s: (s.out.symlink_to(s.tmp / "nowhere"), s.pack())[1], "not a folder"),
    "out below a file": (lambda s: s.pack(out=s.file("plain") / "out"), "Not a directory"),
    "out unwritable": (lambda s: s.pack(out=Path("/proc/tavo-release-test/out")), "cannot create folder"),
    "out inside source": (lambda s: s.pack(out=s.source / "dist"), "inside the source folder"),
    "out is source": (lambda s: s.pack(out=s.source), "inside the source folder"),
    # keygen, pubkey, sign
    "keygen onto existing file": (lambda s: ["keygen", s.file("taken.pem")], "already exists"),
    "keygen into missing folder": (lambda s: ["keygen", s.tmp / "missing" / "k.pem"], "cannot create"),
    "keygen without file": (lambda s: ["keygen"], "missing PRIVATE_KEY_FILE"),
    "pubkey of garbled key": (lambda s: ["pubkey", s.file("bad.pem", "garbage")], "not a PEM private key"),
    "sign missing archive": (lambda s: ["sign", "--key", s.key, s.tmp / "missing.zip"], "No such file"),
    "sign a folder": (lambda s: ["sign", "--key", s.key, s.tmp], "not a regular file"),
    "sign without --key": (lambda s: ["sign", s.file("a.zip")], "missing option --key"),
}


@pytest.mark.parametrize("case", CASES.keys())
def test_bad_input_gives_one_error_line_and_changes_nothing(tmp_path, signing_key, case):
    build, fragment = CASES[case]
    setting = Setting(tmp_path, signing_key.private_key,
                      make_tree(tmp_path / "source", {"main.py": "print(1)\n", "assets/logo.png": b"\x89PNG"}),
                      tmp_path / "out")
    arguments = build(setting)
    before = tree_snapshot(tmp_path)

    result = run_release_tool(*arguments)

    assert result.returncode != 0
    assert result.stdout == ""
    assert result.stderr.startswith("tavo_release: ") and result.stderr.count("\n") == 1, result.stderr
    assert fragment in result.stderr
    assert tree_snapshot(tmp_path) == before
