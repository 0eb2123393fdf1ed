"""Each fault as the client sees it, and which requests a fault applies to."""

from __future__ import annotations

import hashlib
import http.client
import json
import socket
import ssl
import time
import urllib.request

import pytest

from corvane_testing.file_trees import random_bytes
from update_service.testing import Fault


@pytest.fixture
def bundle(maker):
    """A release of about 300 KiB (several 64 KiB chunks); returns its bytes."""
    maker.make("notes", "1.2.0", files={"blob.bin": random_bytes(300_000)})
    return (maker.releases / "notes" / "1.2.0" / "bundle.zip").read_bytes()


def read_in_chunks(client, url, timeout=10.0):
    """Reads like the updater: 64 KiB at a time until an empty read.
    Returns (announced length, bytes received)."""
    with urllib.request.urlopen(url, context=client.context, timeout=timeout) as response:
        received = bytearray()
        while chunk := response.read(65536):
            received += chunk
        return response.headers["Content-Length"], bytes(received)


def read_wire_body(service, client, path):
    """Everything the service sends after the headers, up to the end of the
    connection, whatever Content-Length says."""
    with socket.create_connection(("127.0.0.1", service.port), timeout=10) as plain:
        with client.context.wrap_socket(plain, server_hostname="127.0.0.1") as tls:
            tls.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n".encode())
            data = bytearray()
            while chunk := tls.recv(65536):
                data += chunk
    head, _, body = bytes(data).partition(b"\r\n\r\n")
    headers = dict(line.split(": ", 1) for line in head.decode("latin-1").split("\r\n")[1:])
    return headers, body


BUNDLE = "/bundles/notes/1.2.0/bundle.zip"


@pytest.mark.parametrize("code", [404, 503])
def test_status_fault_answers_that_status_once(client, service, bundle, code):
    service.inject(Fault.http_status(code), match="check")

    assert client.check("notes", "1.0").status == code
    assert client.check("notes", "1.0").status == 200


def test_invalid_json_fault_gives_a_body_json_cannot_read(client, service, bundle):
    service.inject("invalid_json", match="check")

    answer = client.check("notes", "1.0")

    assert answer.status == 200
    with pytest.raises(json.JSONDecodeError):
        json.loads(answer.body.decode("utf-8"))


def test_non_utf8_fault_gives_a_body_that_does_not_decode(client, service, bundle):
    service.inject("non_utf8", match="check")

    answer = client.check("notes", "1.0")

    assert answer.status == 200
    with pytest.raises(UnicodeDecodeError):
        answer.body.decode("utf-8")


def test_close_mid_body_cuts_the_body_after_the_given_bytes(client, service, bundle):
    service.inject(Fault.close_mid_body(after_bytes=100_000), match="bundle")

    announced, received = read_in_chunks(client, service.base_url + BUNDLE)

    assert int(announced) == len(bundle)
    assert received == bundle[:100_000]


def test_close_mid_body_makes_a_whole_read_incomplete(client, service, bundle):
    service.inject(Fault.close_mid_body(), match="bundle")

    with pytest.raises(http.client.IncompleteRead) as raised:
        client.get(BUNDLE)

    assert len(raised.value.partial) == len(bundle) // 2


def raw_tls_exchange(service, client, path):
    """Sends a GET for `path` over TLS and returns every byte that came back
    on the wire (TLS records, undecrypted) and the decrypted body, up to the
    end of the connection."""
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = client.context.wrap_bio(incoming, outgoing, server_hostname="127.0.0.1")
    wire = bytearray()
    plain = bytearray()
    request = f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n".encode()
    with socket.create_connection(("127.0.0.1", service.port), timeout=10) as connection:
        while True:
            try:
                if request is not None:
                    tls.do_handshake()
                    tls.write(request)
                    request = None
                while chunk := tls.read(65536):
                    plain += chunk
            except (ssl.SSLWantReadError, ssl.SSLZeroReturnError, ssl.SSLEOFError):
                pass
            connection.sendall(outgoing.read())
            data = connection.recv(65536)
            if not data:
                break
            wire += data
            incoming.write(data)
    return bytes(wire), bytes(plain)


def record_framing_ends(wire):
    """Whether the bytes end exactly at the end of a TLS record."""
    offset = 0
    while offset + 5 <= len(wire):
        offset += 5 + int.from_bytes(wire[offset + 3:offset + 5], "big")
    return offset == len(wire)


@pytest.mark.parametrize(("fault", "torn"), [(Fault.cut_in_record, True), (Fault.close_mid_body, False)])
def test_cut_in_record_ends_the_connection_inside_a_tls_record(client, service, bundle, fault, torn):
    service.inject(fault(after_bytes=100_000), match="bundle")

    wire, plain = raw_tls_exchange(service, client, BUNDLE)

    assert plain.partition(b"\r\n\r\n")[2] == bundle[:100_000]
    assert record_framing_ends(wire) is not torn


def test_redirect_fault_sends_the_client_to_the_location(client, service, bundle):
    service.inject(Fault.redirect("http://127.0.0.1:9/elsewhere", status=307), match="check")

    connection = http.client.HTTPSConnection("127.0.0.1", service.port, context=client.context, timeout=10)
    try:
        connection.request("GET", "/api/apps/notes/update/?platform=m&version=1&runtime=3")
        response = connection.getresponse()
        assert (response.status, response.headers["Location"], response.read()) == (
            307, "http://127.0.0.1:9/elsewhere", b"")
    finally:
        connection.close()


def test_stall_before_the_answer_times_the_client_out(client, service, bundle):
    service.inject(Fault.stall(seconds=5), match="check")

    with pytest.raises(TimeoutError):
        client.get("/api/apps/notes/update/?platform=m&version=1&runtime=3", timeout=0.3)


def test_stall_mid_body_times_the_client_out_after_part_of_it(client, service, bundle):
    service.inject(Fault.stall(seconds=5, after_bytes=65536), match="bundle")
    received = bytearray()

    with pytest.raises(TimeoutError):
        with urllib.request.urlopen(service.base_url + BUNDLE, context=client.context, timeout=0.3) as response:
            while chunk := response.read(65536):
                received += chunk

    assert bytes(received) == bundle[:65536]


def test_more_than_announced_sends_bytes_beyond_content_length(client, service, bundle):
    service.inject(Fault.more_than_announced(extra=5000), match="bundle", times=2)

    headers, wire = read_wire_body(service, client, BUNDLE)
    _, received = read_in_chunks(client, service.base_url + BUNDLE)

    assert int(headers["Content-Length"]) == len(bundle)
    assert wire == bundle + b"\0" * 5000
    assert received == bundle  # a client that trusts Content-Length stops in time


def test_larger_than_size_sends_a_longer_body_honestly_announced(client, service, bundle):
    service.inject(Fault.larger_than_size(extra=2 * 1024 * 1024), match="bundle")

    announced, received = read_in_chunks(client, service.base_url + BUNDLE)

    assert int(announced) == len(received) == len(bundle) + 2 * 1024 * 1024
    assert received.startswith(bundle)


def test_substitute_sends_another_archive_than_announced(client, service, maker, bundle):
    other = maker.make("notes", "1.3.0")
    other_bytes = (maker.releases / "notes" / "1.3.0" / "bundle.zip").read_bytes()
    service.inject(Fault.substitute(other_bytes), match="bundle")

    announced, received = read_in_chunks(client, service.base_url + BUNDLE)

    assert received == other_bytes
    assert int(announced) == other["size"]
    assert hashlib.sha256(received).hexdigest() != hashlib.sha256(bundle).hexdigest()


def test_tampered_copy_differs_in_exactly_one_byte(client, service, bundle):
    service.inject("tampered", match="bundle")

    _, received = read_in_chunks(client, service.base_url + BUNDLE)

    assert len(received) == len(bundle)
    assert [i for i in range(len(bundle)) if received[i] != bundle[i]] == [len(bundle) // 2]


def test_chunk_delay_spreads_the_body_over_time(client, service, bundle):
    chunk_size, delay = 32768, 0.02
    service.inject(Fault.chunk_delay(delay, chunk_size=chunk_size), match="bundle")

    started = time.monotonic()
    _, received = read_in_chunks(client, service.base_url + BUNDLE)
    elapsed = time.monotonic() - started

    assert received == bundle
    # Only a lower bound: a busy machine may be slower, never faster.
    pauses = (len(bundle) + chunk_size - 1) // chunk_size - 1
    assert elapsed >= pauses * delay


def test_omitted_content_length_ends_the_body_with_the_connection(client, service, bundle):
    service.inject("omit_content_length", match="bundle")

    answer = client.get(BUNDLE)

    assert "Content-Length" not in answer.headers
    assert answer.body == bundle


def test_faults_combine(client, service, bundle):
    service.inject(Fault.omit_content_length() | Fault.larger_than_size(extra=10), match="bundle")

    answer = client.get(BUNDLE)

    assert "Content-Length" not in answer.headers
    assert answer.body == bundle + b"\0" * 10


def test_fault_waits_for_a_matching_request(client, service, bundle):
    service.inject(Fault.http_status(503), match="bundle")

    assert client.check("notes", "1.0").status == 200
    assert client.get(BUNDLE).status == 503
    assert client.get(BUNDLE).status == 200


def test_path_prefix_match_and_queue_order(client, service, maker, bundle):
    maker.make("other", "1.0.0")
    service.inject(Fault.http_status(410), match="/api/apps/other/")
    service.inject(Fault.http_status(503), match="any")

    assert client.check("notes", "1.0").status == 503  # the first entry does not match
    assert client.check("other", "0.1").status == 410
    assert client.check("other", "0.1").status == 200
    assert service.pending_faults == 0


def test_times_counts_matching_requests_and_none_lasts_until_cleared(client, service, bundle):
    service.inject(Fault.http_status(503), match="check", times=2)
    assert [client.check("notes", "1.0").status for _ in range(3)] == [503, 503, 200]

    service.inject(Fault.http_status(503), match="check", times=None)
    assert [client.check("notes", "1.0").status for _ in range(3)] == [503, 503, 503]
    service.clear_faults()
    assert client.check("notes", "1.0").status == 200


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda s: s.inject("no_such_fault"), "unknown fault"),
        (lambda s: s.inject(Fault.http_status(503), match="checks"), "match must be"),
        (lambda s: s.inject(Fault.http_status(503), times=0), "times must be"),
        (lambda s: s.inject(Fault.http_status(99)), "not an HTTP status"),
        (lambda s: s.inject(Fault.stall(seconds=-1)), "duration"),
        (lambda s: s.inject(Fault.close_mid_body(after_bytes=-5)), "byte count"),
        (lambda s: s.inject(Fault.redirect("http://x.test/", status=200)), "not a redirect status"),
        (lambda s: s.inject(Fault.named("stall", minutes=3)), "bad parameters"),
    ],
)
def test_bad_fault_requests_fail_clearly(service, call, message):
    with pytest.raises(ValueError, match=message):
        call(service)
    assert service.pending_faults == 0
