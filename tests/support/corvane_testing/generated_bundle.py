"""A generated app bundle of realistic make-up, and its signed install.

By bytes, about 45 % is Python source, 15 % compiled modules (marshalled
code objects) and 40 % binary assets that are already compressed (images,
fonts: random bytes here, which deflate cannot shrink). File sizes vary
from a few hundred bytes to about a megabyte. The archive is written with
deflate, as the release tool writes it; every file is a member.
"""

from __future__ import annotations

import base64
import hashlib
import json
import marshal
import random
import zipfile
from pathlib import Path

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

WORDS = [
    "page", "update", "self", "value", "items", "result", "config", "client", "screen", "order",
    "total", "amount", "customer", "invoice", "status", "message", "render", "handle", "event", "state",
]


def _identifier(rng: random.Random) -> str:
    return "_".join(rng.choice(WORDS) for _ in range(rng.randint(1, 3)))


def python_source(rng: random.Random, size: int) -> str:
    lines = ['"""Generated module of the benchmark bundle."""', "", "import json", ""]
    length = sum(len(line) + 1 for line in lines)
    while length < size:
        function = [f"def {_identifier(rng)}({_identifier(rng)}_in, {_identifier(rng)}_option=None):"]
        for _ in range(rng.randint(3, 12)):
            target, source = _identifier(rng), _identifier(rng)
            function.append(rng.choice([
                f"    {target} = {source}.get({rng.randint(0, 999)!r}, {rng.choice(WORDS)!r})",
                f"    {target} = [{source} for {source} in range({rng.randint(1, 50)})]",
                f"    if {target} is None:\n        {target} = {{{rng.choice(WORDS)!r}: {rng.random():.4f}}}",
                f"    {target} = json.dumps({{{rng.choice(WORDS)!r}: {source}}})",
            ]))
        function.append(f"    return {_identifier(rng)}")
        function.append("")
        lines.extend(function)
        length += sum(len(line) + 1 for line in function)
    return "\n".join(lines)


def generate_bundle_source(root: Path, total_bytes: int, file_count: int, seed: int = 7) -> dict:
    """Writes the bundle's files below `root`; returns counts by kind."""
    rng = random.Random(seed)
    kinds = {"source": 0.45, "compiled": 0.15, "asset": 0.40}
    counts = {"source": int(file_count * 0.5), "compiled": int(file_count * 0.3)}
    counts["asset"] = file_count - counts["source"] - counts["compiled"]
    written = {kind: 0 for kind in kinds}
    for kind, count in counts.items():
        budget = total_bytes * kinds[kind]
        # Log-normal sizes scaled to the kind's budget: many small files, a few large ones.
        weights = [rng.lognormvariate(0, 1.1) for _ in range(count)]
        scale = budget / sum(weights)
        for index, weight in enumerate(weights):
            size = max(200, int(weight * scale))
            package = root / f"{kind}s" / f"group{index % 40:02d}"
            package.mkdir(parents=True, exist_ok=True)
            if kind == "source":
                path = package / f"module{index}.py"
                path.write_text(python_source(rng, size))
            elif kind == "compiled":
                path = package / f"module{index}.bin"
                # Marshalled code is about twice as long as its source.
                code = compile(python_source(rng, size * 9 // 20), str(path), "exec")
                path.write_bytes(marshal.dumps(code))
            else:
                path = package / f"asset{index}.png"
                path.write_bytes(rng.randbytes(size))
            written[kind] += path.stat().st_size
    return written


def install_signed_bundle(source: Path, folder: Path, app: str, runtime: int, version: str) -> str:
    """Packs `source` into a version folder as an install leaves it; returns
    the base64 public key that verifies it."""
    manifest = json.dumps({"app": app, "runtime": runtime, "version": version})
    (source / "bundle.json").write_text(manifest, encoding="utf-8")
    folder.mkdir(parents=True)
    archive = folder / ".bundle.zip"
    with zipfile.ZipFile(archive, "w", compression=zipfile.ZIP_DEFLATED) as bundle:
        for path in sorted(source.rglob("*")):
            if path.is_file():
                bundle.write(path, path.relative_to(source).as_posix())
    with zipfile.ZipFile(archive) as bundle:
        bundle.extractall(folder)

    key = Ed25519PrivateKey.generate()
    digest = hashlib.sha256(archive.read_bytes()).hexdigest()
    signature = base64.b64encode(key.sign(digest.encode("ascii"))).decode("ascii")
    (folder / ".verified").write_text(json.dumps({"sha256": digest, "signature": signature}), encoding="utf-8")
    public = key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    return base64.b64encode(public).decode("ascii")
