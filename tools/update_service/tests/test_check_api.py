"""The update API: which release is offered to whom, and what the answer says."""

from __future__ import annotations

import json
import os
import shutil
import time
from pathlib import Path

import pytest


@pytest.fixture
def notes_releases(maker):
    """Runtime 3: 1.0.0, 1.2.0 and 1.9.0; runtime 2: 1.10.0 (newer than all)."""
    return {
        "1.0.0": maker.make("notes", "1.0.0"),
        "1.2.0": maker.make("notes", "1.2.0", notes="Perbaikan kecil"),
        "1.9.0": maker.make("notes", "1.9.0"),
        "1.10.0": maker.make("notes", "1.10.0", runtime=2),
    }


@pytest.mark.parametrize(
    ("running", "runtime", "available", "latest"),
    [
        ("1.0.0", 3, True, "1.9.0"),  # 1.9.0 and not 1.10.0: that one is runtime 2
        ("1.9.0", 3, False, "1.9.0"),
        ("1.9", 3, False, "1.9.0"),  # zero-padded: 1.9 equals 1.9.0
        ("1.8.99", 3, True, "1.9.0"),
        ("v1.2.0-beta.1+build.7", 3, True, "1.9.0"),
        ("2.0", 3, False, "1.9.0"),  # the newest offered even when the client is ahead
        ("1.9.0", 2, True, "1.10.0"),  # 1.10 is newer than 1.9: numbers, not text
        ("1.0.0", 4, False, None),  # no release for this runtime
    ],
)
def test_offers_the_newest_release_of_the_clients_runtime(client, notes_releases, running, runtime, available, latest):
    answer = client.check("notes", running, runtime)

    assert answer.status == 200
    assert answer.headers["Content-Type"].startswith("application/json")
    body = answer.json()
    assert body["update_available"] is available
    assert (body["latest"] or {}).get("version") == latest


def test_answer_carries_the_release_exactly_as_packed(client, service, notes_releases):
    body = client.check("notes", "1.0.0", 3).json()

    release = notes_releases["1.9.0"]
    assert list(body) == ["update_available", "hot_update", "min_version", "installer_url", "latest"]
    assert body["latest"] == {
        "version": "1.9.0",
        "notes": release["notes"],
        "size": release["size"],
        "bundle_url": f"{service.base_url}/bundles/notes/1.9.0/bundle.zip",
        "sha256": release["sha256"],
        "signature": release["signature"],
        "index_url": f"{service.base_url}/bundles/notes/1.9.0/bundle.index",
    }
    assert (body["hot_update"], body["min_version"], body["installer_url"]) == (True, None, None)


def test_notes_of_a_release_reach_the_client(client, notes_releases, maker):
    maker.make("notes", "1.9.1", notes="Catatan rilis: ünïcode ✓")

    assert client.check("notes", "1.0.0").json()["latest"]["notes"] == "Catatan rilis: ünïcode ✓"


@pytest.mark.parametrize(
    ("channel", "platform", "expected"),
    [
        ({"min_version": "1.5.0", "installer_url": "https://example.test/notes.dmg", "hot_update": False}, "macos",
         {"min_version": "1.5.0", "installer_url": "https://example.test/notes.dmg", "hot_update": False, "offered": True}),
        ({"min_version": None, "installer_url": None}, "macos",
         {"min_version": None, "installer_url": None, "hot_update": True, "offered": True}),
        ({"platforms": ["macos", "windows"]}, "windows",
         {"min_version": None, "installer_url": None, "hot_update": True, "offered": True}),
        # An app not published for the platform is offered nothing at all.
        ({"platforms": ["windows"], "min_version": "1.5.0", "installer_url": "https://example.test/x"}, "macos",
         {"min_version": None, "installer_url": None, "hot_update": False, "offered": False}),
    ],
)
def test_channel_settings_shape_the_answer(client, maker, notes_releases, channel, platform, expected):
    maker.channel("notes", **channel)

    body = client.check("notes", "1.0.0", platform=platform).json()

    assert body["min_version"] == expected["min_version"]
    assert body["installer_url"] == expected["installer_url"]
    assert body["hot_update"] is expected["hot_update"]
    assert body["update_available"] is expected["offered"]
    assert (body["latest"] is not None) is expected["offered"]


def test_releases_added_while_running_are_offered_at_once(client, maker, notes_releases):
    assert client.check("notes", "1.9.0").json()["update_available"] is False

    maker.make("notes", "1.9.1")

    assert client.check("notes", "1.9.0").json()["latest"]["version"] == "1.9.1"


def settle(folder: Path) -> None:
    """Dates the folder and what it holds a minute back, as if published
    long ago: what the service reads from it then is kept."""
    past = time.time_ns() - 60_000_000_000
    for path in [folder, *folder.iterdir()]:
        os.utime(path, ns=(past, past))


def test_a_kept_catalogue_is_read_again_when_its_folder_changes(client, maker, notes_releases, tmp_path):
    app_folder = maker.releases / "notes"
    settle(app_folder)
    assert client.check("notes", "1.9.0").json()["update_available"] is False

    maker.make("notes", "1.9.1")
    assert client.check("notes", "1.9.0").json()["latest"]["version"] == "1.9.1"

    settle(app_folder)
    client.check("notes", "1.9.0")
    shutil.rmtree(app_folder / "1.9.1")
    assert client.check("notes", "1.9.0").json()["update_available"] is False

    settle(app_folder)
    client.check("notes", "1.9.0")
    (app_folder / "channel.json").write_text(json.dumps({"platforms": ["windows"]}), encoding="utf-8")
    assert client.check("notes", "1.0.0").json()["latest"] is None
    (app_folder / "channel.json").unlink()

    # A release copied in file by file (rsync): its folder comes first and
    # its release.json last, which changes that folder alone.
    maker.make("notes", "1.9.5")
    (app_folder / "1.9.5" / "release.json").rename(tmp_path / "release.json")
    settle(app_folder)
    assert client.check("notes", "1.0.0").json()["latest"]["version"] == "1.9.0"
    (tmp_path / "release.json").rename(app_folder / "1.9.5" / "release.json")
    assert client.check("notes", "1.0.0").json()["latest"]["version"] == "1.9.5"
    shutil.rmtree(app_folder / "1.9.5")

    # The catalogue really is kept: a release.json spoiled in place goes
    # unseen until the app folder itself changes.
    settle(app_folder)
    assert client.check("notes", "1.0.0").json()["latest"]["version"] == "1.9.0"
    (app_folder / "1.9.0" / "release.json").write_bytes(b"{not json")
    assert client.check("notes", "1.0.0").json()["latest"]["version"] == "1.9.0"
    (app_folder / ".publishing-1.9.2").mkdir()
    assert client.check("notes", "1.0.0").status == 500


def test_app_with_no_release_yet_answers_without_an_offer(client, maker):
    maker.channel("fresh", installer_url="https://example.test/fresh.dmg")

    body = client.check("fresh", "1.0.0").json()

    assert body == {"update_available": False, "hot_update": True, "min_version": None,
                    "installer_url": "https://example.test/fresh.dmg", "latest": None}


def test_unknown_app_is_404(client, notes_releases):
    assert client.check("ghost", "1.0.0").status == 404
    # Case matters: the slug names exactly one folder.
    assert client.check("Notes", "1.0.0").status == 404


def test_slug_with_blank_and_slash_is_one_percent_encoded_segment(client, service, maker):
    release = maker.make("my app/pro", "2.0.0")

    answer = client.get("/api/apps/my%20app%2Fpro/update/?platform=mac+os&version=1.0&runtime=3")

    assert answer.status == 200
    latest = answer.json()["latest"]
    assert latest["bundle_url"] == f"{service.base_url}/bundles/my%20app%2Fpro/2.0.0/bundle.zip"
    assert client.get(latest["bundle_url"]).body == (maker.releases / "my%20app%2Fpro" / "2.0.0" / "bundle.zip").read_bytes()
    assert len(client.get(latest["bundle_url"]).body) == release["size"]
    # The slash belongs to the slug: unencoded it is a different path.
    assert client.get("/api/apps/my%20app/pro/update/?platform=m&version=1&runtime=3").status == 404


@pytest.mark.parametrize(
    "query",
    [
        "version=1.0.0&runtime=3",  # no platform
        "platform=macos&runtime=3",  # no version
        "platform=macos&version=1.0.0",  # no runtime
        "platform=&version=1.0.0&runtime=3",
        "platform=macos&version=1.0.0&runtime=three",
        "platform=macos&version=1.0.0&runtime=3.0",
        "platform=macos&version=1.0.0&runtime=3&runtime=4",
        "platform=macos&version=latest&runtime=3",
        "platform=macos&version=1..2&runtime=3",
        "platform=%FF&version=1.0.0&runtime=3",  # not UTF-8
        "",
    ],
)
def test_missing_or_invalid_query_is_400(client, notes_releases, query):
    answer = client.get(f"/api/apps/notes/update/?{query}")

    assert answer.status == 400
    assert "error" in answer.json()


@pytest.mark.parametrize(
    "target",
    ["/api/apps/notes/update", "/api/apps/notes/", "/api/apps//update/", "/api/apps/notes/update/extra/", "/", "/api/"],
)
def test_other_paths_are_not_the_api(client, notes_releases, target):
    assert client.get(target + "?platform=macos&version=1.0.0&runtime=3").status in (400, 404)


@pytest.mark.parametrize(
    ("file", "content"),
    [
        ("1.9.0/release.json", b"{not json"),
        ("1.9.0/release.json", b'{"app": "notes", "runtime": "3", "version": "1.9.0"}'),
        ("1.9.0/release.json", b'{"app": "other", "runtime": 3, "version": "1.9.0", "size": 1, "sha256": "", "signature": ""}'),
        ("channel.json", b'{"hot_update": "yes"}'),
        ("channel.json", b'["macos"]'),
    ],
)
def test_malformed_releases_folder_is_500_and_the_service_keeps_serving(client, maker, notes_releases, file, content):
    (maker.releases / "notes" / file).write_bytes(content)
    maker.make("other", "1.0.0")

    answer = client.check("notes", "1.0.0")

    assert answer.status == 500
    assert "malformed" in answer.json()["error"]
    assert client.check("other", "0.9").json()["update_available"] is True


def test_release_whose_size_disagrees_with_its_archive_is_500(client, maker, notes_releases):
    with open(maker.releases / "notes" / "1.9.0" / "bundle.zip", "ab") as archive:
        archive.write(b"appended after packing")

    assert client.check("notes", "1.0.0").status == 500
