"""check and its helpers against the real update service: the request on the
wire, the record made from the answer, the cache of the last good answer and
the offline fall-back to it, and the texts left in last_error."""

from __future__ import annotations

import dataclasses
import http.server
import json
import ssl
import threading
import urllib.error
from pathlib import Path

import pytest
from update_service.testing import Fault

import tavo_updater
from corvane_testing.release_tool import SigningKey
from corvane_testing.signed_releases import APP, RUNTIME, Catalogue, Releases
from tavo_updater import UpdateInfo


@pytest.fixture
def offer(releases: Releases, signing_key: SigningKey, catalogue: Catalogue) -> dict:
    """Release 1.4 of the app, published with a minimum version and notes."""
    catalogue.channel(min_version="1.2", installer_url="https://example.test/notes.pkg")
    return catalogue.publish(releases.pack(signing_key, "1.4"), notes="Perbaikan ✓")


def cache_of(updater) -> Path:
    return updater.data_dir / "update_state.json"


# -- the request ------------------------------------------------------------------

def test_request_carries_the_user_agent_and_only_an_asked_accept_header(make_client):
    updater = make_client("1.4.0", platform="macos")
    plain = updater._request("https://example.test/bundle.zip")
    assert plain.get_method() == "GET" and plain.data is None
    assert plain.header_items() == [("User-agent", "notes/1.4.0 tavo_updater/1.2.0 (macos)")]
    asking = updater._request("https://example.test/x", "application/json")
    assert dict(asking.header_items()) == {"User-agent": "notes/1.4.0 tavo_updater/1.2.0 (macos)",
                                           "Accept": "application/json"}
    assert updater._request("https://example.test/x", "").header_items() == plain.header_items()


def test_check_sends_the_documented_request(make_client, offer, service, opened_requests):
    updater = make_client()
    updater.check()
    [opened] = opened_requests
    assert opened.url == f"{service.base_url}/api/apps/notes/update/?platform=linux&version=1.3&runtime=3"
    assert opened.timeout == 10 and opened.context is updater._ssl_context
    [received] = service.requests
    assert received.method == "GET"
    assert received.headers["User-Agent"] == "notes/1.3 tavo_updater/1.2.0 (linux)"
    assert received.headers["Accept"] == "application/json"


@pytest.mark.parametrize(("app", "platform", "active", "expected_path_and_query"), [
    ("my app/pro", "linux", "1.3", "/api/apps/my%20app%2Fpro/update/?platform=linux&version=1.3&runtime=3"),
    ("notes_v2.x-~", "mac os", "1.4 beta", "/api/apps/notes_v2.x-~/update/?platform=mac+os&version=1.4+beta&runtime=3"),
    ("catatan?&=ü", "linux", "1.3&x=1", "/api/apps/catatan%3F%26%3D%C3%BC/update/?platform=linux&version=1.3%26x%3D1&runtime=3"),
], ids=["blank-and-slash", "unreserved-and-query-blanks", "reserved-and-non-ascii"])
def test_check_encodes_slug_and_query(make_client, service, opened_requests, app, platform, active,
                                      expected_path_and_query):
    updater = make_client(app=app, platform=platform)
    updater.active_version = active
    updater.check()  # the service answers 404 or 400: only the request matters here
    assert opened_requests[0].url == service.base_url + expected_path_and_query
    assert service.requests[0].path == expected_path_and_query.split("?")[0]


# -- the error texts ----------------------------------------------------------------

@pytest.mark.parametrize(("exc", "text"), [
    (urllib.error.HTTPError("https://x.test/", 503, "Service Unavailable", None, None), "HTTP 503"),
    (urllib.error.URLError("no host given"), "URLError: no host given"),
    (urllib.error.URLError(ConnectionRefusedError(111, "Connection refused")),
     "URLError: [Errno 111] Connection refused"),
    (urllib.error.ContentTooShortError("retrieval incomplete: got only 5 out of 9 bytes", None),
     "URLError: retrieval incomplete: got only 5 out of 9 bytes"),
    (TimeoutError("timed out"), "TimeoutError: timed out"),
    (OSError(28, "No space left on device"), "OSError: [Errno 28] No space left on device"),
    (PermissionError(13, "Permission denied", "/data/updates"),
     "PermissionError: [Errno 13] Permission denied: '/data/updates'"),
], ids=["http-status", "url-text", "url-oserror", "short-download", "timeout", "disk-full", "permission"])
def test_error_text(exc, text):
    assert tavo_updater.Updater._error_text(exc) == text


# -- the record ----------------------------------------------------------------------

FULL_LATEST = {"version": "1.5", "notes": "Baru", "size": 2048, "bundle_url": "https://x.test/b.zip",
               "sha256": "ab" * 32, "signature": "c2ln", "installer_url": "https://ignored.test/"}


@pytest.mark.parametrize(("answer", "expected"), [
    ({}, UpdateInfo()),
    ({"update_available": True, "hot_update": True, "min_version": "1.0",
      "installer_url": "https://x.test/i.pkg", "latest": FULL_LATEST},
     UpdateInfo(True, True, False, "1.5", "Baru", "https://x.test/i.pkg", 2048, "https://x.test/b.zip",
                "ab" * 32, "c2ln", "1.0")),
    ({"update_available": True, "latest": None}, UpdateInfo(update_available=True)),
    ({"latest": {"notes": None}}, UpdateInfo()),
    ({"latest": {"size": "1024"}}, UpdateInfo(size="1024")),
    ({"update_available": "yes", "hot_update": [0]}, UpdateInfo(update_available=True, hot_update=True)),
    ({"update_available": 0, "hot_update": {}}, UpdateInfo()),
    ({"min_version": None}, UpdateInfo()),
    ({"min_version": ""}, UpdateInfo(min_version="")),
    ({"min_version": "1.4.0"}, UpdateInfo(force=False, min_version="1.4.0")),
    ({"min_version": "1.4.1"}, UpdateInfo(force=True, min_version="1.4.1")),
    ({"min_version": 2}, UpdateInfo(force=True, min_version=2)),
    ({"latest": FULL_LATEST}, UpdateInfo(False, False, False, "1.5", "Baru", None, 2048, "https://x.test/b.zip",
                                         "ab" * 32, "c2ln", None)),
], ids=["empty", "full", "null-latest", "null-notes", "size-as-text", "truthy-values", "falsy-values",
        "null-min", "empty-min", "equal-min", "newer-min", "numeric-min", "installer-only-top-level"])
def test_info_from_answer(make_updater, answer, expected):
    updater = make_updater()
    updater.active_version = "1.4"
    assert updater._info(answer) == expected


@pytest.mark.parametrize("answer", [[], [1], "text", 3, None, {"latest": [1]}, {"latest": "1.5"}],
                         ids=["empty-list", "list", "text", "number", "null", "latest-list", "latest-text"])
def test_info_refuses_an_answer_that_is_no_object(make_updater, answer):
    with pytest.raises(ValueError, match="not a JSON object"):
        make_updater()._info(answer)


# -- a good check ---------------------------------------------------------------

def test_good_check_returns_stores_and_caches_the_answer(make_client, offer, service):
    updater = make_client()
    updater.last_error = "HTTP 500"
    info = updater.check()
    assert info == UpdateInfo(True, True, False, "1.4", "Perbaikan ✓", "https://example.test/notes.pkg",
                              offer["size"], service.bundle_url(APP, "1.4"), offer["sha256"],
                              offer["signature"], "1.2")
    assert updater._last_info is info and updater.last_error is None
    cached = cache_of(updater).read_bytes().decode("utf-8")
    answer = json.loads(cached)
    assert cached == json.dumps(answer) and "\\u2713" in cached  # default separators, ASCII escapes
    assert list(answer) == ["update_available", "hot_update", "min_version", "installer_url", "latest"]
    assert [path.name for path in updater.data_dir.iterdir()] == ["update_state.json"]


def test_check_creates_the_data_directory(make_client, offer, data_dir):
    nested = data_dir / "deeper" / "still"
    updater = make_client()
    updater.data_dir = nested
    updater.check()
    assert (nested / "update_state.json").is_file()


# -- failures and the cached answer -------------------------------------------------

@pytest.mark.parametrize(("fault", "error_text"), [
    (Fault.http_status(404), "HTTP 404"),
    (Fault.http_status(503), "HTTP 503"),
    (Fault.invalid_json(), "Expecting value: line 1 column 22 (char 21)"),
    (Fault.non_utf8(), "'utf-8' codec can't decode byte 0xff in position 11: invalid start byte"),
    (Fault.substitute(b"[1, 2]"), "the update service's answer is not a JSON object"),
    (Fault.substitute(b'{"latest": [1]}'), "\"latest\" in the update service's answer is not a JSON object"),
    (Fault.close_mid_body(after_bytes=10), "IncompleteRead: IncompleteRead(10 bytes read, "),
    (Fault.cut_in_record(after_bytes=10), "IncompleteRead: IncompleteRead(10 bytes read, "),
    (Fault.larger_than_size(extra=3 * 2**20), "the update service's answer is larger than 2097152 bytes"),
    (Fault.larger_than_size(extra=64 * 2**20) | Fault.omit_content_length(),
     "the update service's answer is larger than 2097152 bytes"),
    (Fault.redirect("http://127.0.0.1:1/api/"),
     "URLError: redirect to an address that is not HTTPS refused: http://127.0.0.1:1/api/"),
    (Fault.redirect("ftp://127.0.0.1:1/answer.json", status=301),
     "URLError: redirect to an address that is not HTTPS refused: ftp://127.0.0.1:1/answer.json"),
], ids=["404", "503", "invalid-json", "not-utf8", "list-answer", "list-latest", "cut-short", "cut-inside-tls-record",
        "announced-too-large", "streamed-too-large", "redirect-to-plain-http", "redirect-to-ftp"])
def test_failed_check_serves_the_cached_answer_without_offer(make_client, offer, service, fault, error_text):
    updater = make_client()
    good = updater.check()
    cache_before = cache_of(updater).read_bytes()
    service.inject(fault, match="check")
    info = updater.check()
    assert updater.last_error.startswith(error_text)
    assert info == UpdateInfo(False, good.hot_update, good.force, good.latest_version, good.notes,
                              good.installer_url, good.size, good.bundle_url, good.sha256, good.signature,
                              good.min_version)
    assert updater._last_info is info
    assert cache_of(updater).read_bytes() == cache_before

    assert updater.check() == good and updater.last_error is None


def test_service_down_after_a_good_check(make_client, offer, service):
    updater = make_client()
    good = updater.check()
    service.stop()
    info = updater.check()
    assert updater.last_error.startswith("URLError: [Errno 111]")
    assert info.update_available is False
    assert (info.bundle_url, info.sha256, info.signature, info.force) == (
        good.bundle_url, good.sha256, good.signature, good.force)


def test_cached_force_is_judged_against_the_running_version(make_client, offer, service):
    updater = make_client("1.1")
    assert updater.check().force is True
    service.inject(Fault.http_status(503), match="check")
    updater.active_version = "1.2.1"
    assert updater.check().force is False


@pytest.mark.usefixtures("short_timeout")
def test_stalled_service_times_out_into_the_cache(make_client, offer, service):
    updater = make_client()
    updater.check()
    service.inject(Fault.stall(seconds=5), match="check")
    info = updater.check()
    assert updater.last_error == "TimeoutError: The read operation timed out"
    assert info.latest_version == "1.4" and info.update_available is False


def test_slow_drip_ends_with_the_whole_check_time_out(make_client, offer, service):
    # A byte every fifth of a second never trips the ten-second read
    # time-out; only the time limit of the whole check ends it. (Real time:
    # the one test that waits the full ten seconds.)
    updater = make_client()
    good = updater.check()
    service.inject(Fault.chunk_delay(seconds=0.2, chunk_size=1), match="check")
    info = updater.check()
    assert updater.last_error == "TimeoutError: the update service did not complete its answer in time"
    assert info == dataclasses.replace(good, update_available=False)


class PlainHttpService:
    """A plain HTTP server that would answer with a forged mandatory update."""

    def __init__(self):
        self.requests: list[str] = []
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                service.requests.append(self.path)
                body = json.dumps({"update_available": True, "min_version": "99", "latest": None}).encode()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, format, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_port}/api/apps/notes/update/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


def test_redirect_to_plain_http_is_refused_before_anything_is_sent(make_client, offer, service):
    plain = PlainHttpService()
    try:
        updater = make_client("1.3")
        good = updater.check()
        # Over HTTPS first, then to plain HTTP: every hop of the chain counts.
        service.inject(Fault.redirect(service.base_url + "/api/apps/notes/update/?hop=1"), match="check")
        service.inject(Fault.redirect(plain.url), match="check")
        info = updater.check()
    finally:
        plain.close()
    assert plain.requests == []
    assert updater.last_error == f"URLError: redirect to an address that is not HTTPS refused: {plain.url}"
    assert info == dataclasses.replace(good, update_available=False) and info.force is False


def test_redirect_within_https_is_followed(make_client, offer, service):
    updater = make_client()
    good = updater.check()
    service.inject(Fault.redirect(good.bundle_url.split("/bundles/")[0] + "/api/apps/notes/update/"
                                  "?platform=linux&version=1.3&runtime=3", status=307), match="check")
    assert updater.check() == good and updater.last_error is None


def test_untrusted_certificate_is_a_url_failure(make_client, offer):
    updater = make_client()
    updater._ssl_context = ssl.create_default_context()  # the system roots do not know the test CA
    assert updater.check() == UpdateInfo()
    assert updater.last_error.startswith("URLError: [SSL: CERTIFICATE_VERIFY_FAILED]")


@pytest.mark.parametrize("cache_content", [None, b"{not json", b"\xff\xfe", b"[1]", b'{"latest": "x"}'],
                         ids=["missing", "not-json", "not-utf8", "list", "latest-text"])
def test_failure_without_usable_cache_gives_the_empty_record(make_client, service, cache_content):
    updater = make_client()
    if cache_content is not None:
        updater.data_dir.mkdir(parents=True)
        cache_of(updater).write_bytes(cache_content)
    updater._last_info = UpdateInfo(update_available=True)
    service.inject(Fault.http_status(500), match="check")
    assert updater.check() == UpdateInfo()
    assert updater._last_info == UpdateInfo() and updater.last_error == "HTTP 500"


def test_unwritable_data_directory_counts_as_a_failed_check(make_client, offer, data_dir):
    data_dir.parent.mkdir(parents=True, exist_ok=True)
    data_dir.write_text("a file where the data directory belongs", encoding="utf-8")
    updater = make_client()
    assert updater.check() == UpdateInfo()
    assert updater.last_error.startswith("FileExistsError: [Errno 17] File exists: ")


def test_full_disk_keeps_the_older_answer(make_client, offer, releases, signing_key, catalogue, monkeypatch):
    updater = make_client()
    older = updater.check()
    cache_before = cache_of(updater).read_bytes()
    catalogue.publish(releases.pack(signing_key, "1.5"))

    class FullDisk:
        @staticmethod
        def mkstemp(**_):
            raise OSError(28, "No space left on device")

    monkeypatch.setattr(tavo_updater, "tempfile", FullDisk)
    info = updater.check()
    assert updater.last_error == "OSError: [Errno 28] No space left on device"
    assert info.latest_version == older.latest_version == "1.4" and info.update_available is False
    assert cache_of(updater).read_bytes() == cache_before


def test_cache_that_cannot_be_replaced_leaves_no_partial_file(make_client, offer):
    updater = make_client()
    (cache_of(updater) / "inner").mkdir(parents=True)  # a directory where the cache belongs
    assert updater.check() == UpdateInfo()
    assert updater.last_error.startswith("IsADirectoryError: [Errno 21] Is a directory: ")
    assert [path.name for path in updater.data_dir.iterdir()] == ["update_state.json"]


def test_other_failures_reach_the_caller_and_keep_the_state(make_client, offer, monkeypatch):
    updater = make_client()
    good = updater.check()

    def broken_info(body):
        raise KeyError("a fault of the app's own code")

    monkeypatch.setattr(updater, "_info", broken_info, raising=False)
    with pytest.raises(KeyError):
        updater.check()
    assert updater._last_info is good and updater.last_error is None


def test_runtime_is_sent_as_decimal_text(make_client, offer, service):
    updater = make_client()
    updater.runtime = RUNTIME
    updater.check()
    assert service.requests[0].query == {"platform": ["linux"], "version": ["1.3"], "runtime": ["3"]}
