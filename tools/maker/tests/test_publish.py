"""`publish` (and the release tool's commands through the makers' tool):
a signed bundle joins the releases folder as the update service reads it."""

from __future__ import annotations

import itertools
import json
from pathlib import Path

import pytest

from update_service.releases import ReleaseCatalogue


@pytest.fixture(scope="module")
def signing(maker, tmp_path_factory) -> tuple[Path, str]:
    key = tmp_path_factory.mktemp("key") / "signing.pem"
    public = maker.ok("keygen", key).strip()
    return key, public


@pytest.fixture
def pack(maker, signing, tmp_path):
    key, _ = signing
    made = itertools.count()

    def make(version: str, runtime: int = 1, app: str = "org.example.notes") -> Path:
        number = next(made)
        source = tmp_path / "sources" / str(number)
        source.mkdir(parents=True)
        (source / "app_page.py").write_text(f"VERSION = {version!r}\n")
        out = tmp_path / "packed" / str(number)
        maker.ok("pack", "--key", key, "--app", app, "--runtime", str(runtime), "--version", version, "--notes", "n", source, out)
        return out

    return make


@pytest.fixture
def releases(tmp_path) -> Path:
    folder = tmp_path / "releases"
    folder.mkdir()
    return folder


def listing(releases: Path) -> list[str]:
    return sorted(str(p.relative_to(releases)) for p in releases.rglob("*"))


def test_a_published_bundle_is_offered_by_the_service_layout(maker, pack, releases, signing):
    _, public = signing
    printed = maker.ok("publish", pack("1.0.0"), releases, "--public-key", public)
    assert printed.strip() == str(releases / "org.example.notes" / "1.0.0")
    second = pack("1.1.0")
    maker.ok("publish", second, releases)
    assert listing(releases) == [
        "org.example.notes",
        "org.example.notes/1.0.0",
        "org.example.notes/1.0.0/bundle.index",
        "org.example.notes/1.0.0/bundle.zip",
        "org.example.notes/1.0.0/release.json",
        "org.example.notes/1.1.0",
        "org.example.notes/1.1.0/bundle.index",
        "org.example.notes/1.1.0/bundle.zip",
        "org.example.notes/1.1.0/release.json",
    ], "nothing else, no work folder left"
    assert ReleaseCatalogue(releases).latest("org.example.notes", 1).version == "1.1.0"
    assert (releases / "org.example.notes/1.1.0/bundle.index").read_bytes() == (second / "bundle.index").read_bytes()


def test_a_bundle_packed_without_an_index_is_published_without_one(maker, pack, releases):
    bundle = pack("1.0.0")
    (bundle / "bundle.index").unlink()
    maker.ok("publish", bundle, releases)
    assert sorted(p.name for p in (releases / "org.example.notes/1.0.0").iterdir()) == ["bundle.zip", "release.json"]


@pytest.mark.parametrize(
    "published, offered, message",
    [
        (["1.2.0"], "1.2.0", "version 1.2.0 of org.example.notes is already published"),
        (["1.2.0"], "v1.2", "is already published (as 1.2.0)"),
        (["1.2.0"], "1.1.9", "version 1.1.9 of org.example.notes is not newer than the published 1.2.0"),
        (["1.0.0", "1.10.0"], "1.9.0", "not newer than the published 1.10.0"),
    ],
)
def test_a_version_that_is_published_or_not_newer_is_refused_and_nothing_changes(maker, pack, releases, published, offered, message):
    for version in published:
        maker.ok("publish", pack(version), releases)
    before = listing(releases)
    assert message in maker.fails("publish", pack(offered), releases)
    assert listing(releases) == before


def test_versions_are_ordered_within_their_runtime(maker, pack, releases):
    maker.ok("publish", pack("2.0.0", runtime=2), releases)
    maker.ok("publish", pack("1.5.0", runtime=1), releases)
    catalogue = ReleaseCatalogue(releases)
    assert (catalogue.latest("org.example.notes", 1).version, catalogue.latest("org.example.notes", 2).version) == ("1.5.0", "2.0.0")


def test_a_bundle_that_is_not_what_its_record_says_or_signed_by_another_key_is_refused(maker, pack, releases, tmp_path):
    changed = pack("1.0.0")
    with (changed / "bundle.zip").open("ab") as bundle:
        bundle.write(b"x")
    assert "is not the archive its release.json describes" in maker.fails("publish", changed, releases)

    other_key = tmp_path / "other.pem"
    other_public = maker.ok("keygen", other_key).strip()
    line = maker.fails("publish", pack("1.0.1"), releases, "--public-key", other_public)
    assert "is not signed by the key given" in line
    assert listing(releases) == []


def test_what_is_not_a_pack_output_is_refused(maker, releases, tmp_path):
    assert "cannot read" in maker.fails("publish", tmp_path / "nowhere", releases)
    (tmp_path / "odd").mkdir()
    (tmp_path / "odd" / "release.json").write_text(json.dumps({"app": "a"}))
    assert "is not a release record made by 'pack'" in maker.fails("publish", tmp_path / "odd", releases)
    assert "is not a folder" in maker.fails("publish", tmp_path / "odd", tmp_path / "missing")


def test_release_tool_commands_keep_their_outputs_and_fail_in_one_line(maker, signing, tmp_path):
    key, public = signing
    assert maker.ok("pubkey", key).strip() == public
    (tmp_path / "archive.zip").write_bytes(b"PK")
    assert len(maker.ok("sign", "--key", key, tmp_path / "archive.zip").strip()) == 88
    (tmp_path / "src").mkdir()
    line = maker.fails("pack", "--key", key, "--app", "a", "--runtime", "1", "--version", "1..0", tmp_path / "src", tmp_path / "out", status=2)
    assert "version" in line
    assert "exists" in maker.fails("keygen", key)
