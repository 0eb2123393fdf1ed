import asyncio
import json
import struct

import pytest

from tavo import protocol
from tavo.framing import MAX_FRAME_LENGTH, frame, read_frame


@pytest.mark.parametrize(
    ("packet", "reason"),
    [
        (b"\xff\xfe{}", "not UTF-8"),
        (b"{\"type\": ", "not JSON"),
        (b"[1, 2]", "must be a JSON object, got list"),
        (b"{}", 'no text field "type"'),
        (b'{"type": 3}', 'no text field "type"'),
        (b'{"type": "hello"}', "unknown message type 'hello'"),
        (b'{"type": "register"}', 'integer "protocol"'),
        (b'{"type": "register", "protocol": true}', 'integer "protocol"'),
        (b'{"type": "register", "protocol": 1, "theme": "blue"}', '"theme"'),
        (b'{"type": "register", "protocol": 1, "window": {"width": -5}}', "window.width"),
        (b'{"type": "register", "protocol": 1, "window": [800, 600]}', '"window" must be an object'),
        (b'{"type": "event", "id": "3", "name": "click"}', 'non-negative integer "id"'),
        (b'{"type": "event", "id": -1, "name": "click"}', 'non-negative integer "id"'),
        (b'{"type": "event", "id": 3, "name": ""}', 'non-empty text "name"'),
        (b'{"type": "method_result", "result": 1}', '"call_id"'),
        (b'{"type": "method_result", "call_id": 1, "error": 7}', '"error" must be text'),
        (b"[" * 100000 + b"]" * 100000, "not JSON"),
    ],
)
def test_malformed_client_packets_are_refused_with_the_reason(packet, reason):
    with pytest.raises(protocol.ProtocolError) as raised:
        protocol.decode_client_message(packet)
    assert reason in str(raised.value)


def test_client_messages_become_records():
    register = protocol.decode_client_message(
        b'{"type": "register", "protocol": 1, "platform": "linux", "theme": "dark",'
        b' "window": {"width": 800, "height": 600.5}, "extra": "ignored"}'
    )
    assert register == protocol.Register(protocol=1, platform="linux", theme="dark", width=800, height=600.5)
    assert protocol.decode_client_message(b'{"type": "register", "protocol": 7}') == protocol.Register(
        protocol=7, platform=None, theme="light", width=None, height=None
    )
    assert protocol.decode_client_message(
        '{"type": "event", "id": 0, "name": "resize", "data": {"width": 1}}'.encode()
    ) == protocol.Event(control_id=0, name="resize", data={"width": 1})
    assert protocol.decode_client_message(b'{"type": "method_result", "call_id": 4}') == protocol.MethodResult(
        call_id=4, result=None, error=None
    )
    assert protocol.decode_client_message(
        b'{"type": "method_result", "call_id": 4, "error": "Unknown WebView method: x"}'
    ) == protocol.MethodResult(call_id=4, result=None, error="Unknown WebView method: x")


def test_program_packets_are_compact_utf8_json():
    packet = protocol.patch(['{"id":0,"type":"Page","props":{"title":"Café"},"children":{}}'.encode()], [3, 4])
    assert json.loads(packet.decode("utf-8")) == {
        "type": "patch",
        "controls": [{"id": 0, "type": "Page", "props": {"title": "Café"}, "children": {}}],
        "removed": [3, 4],
    }
    assert "Café".encode() in protocol.error("Café")
    with pytest.raises(ValueError):
        protocol.invoke_method(1, 2, "scroll_to", {"x": float("nan")})


def _read_all(data: bytes):
    async def read():
        reader = asyncio.StreamReader()
        reader.feed_data(data)
        reader.feed_eof()
        packets = []
        while (packet := await read_frame(reader)) is not None:
            packets.append(packet)
        return packets

    return asyncio.run(read())


def test_frames_round_trip_and_end_cleanly_between_frames():
    assert _read_all(frame(b"one") + frame(b"two")) == [b"one", b"two"]
    assert _read_all(b"") == []


@pytest.mark.parametrize("length", [0, MAX_FRAME_LENGTH + 1, 0xFFFFFFFF])
def test_a_frame_length_out_of_range_is_a_protocol_error(length):
    with pytest.raises(protocol.ProtocolError, match=f"frame length {length}"):
        _read_all(struct.pack(">I", length) + b"x")


@pytest.mark.parametrize("data", [b"\x00\x00", struct.pack(">I", 10) + b"short"])
def test_a_connection_ending_inside_a_frame_is_reported(data):
    with pytest.raises(asyncio.IncompleteReadError):
        _read_all(data)


def test_frame_refuses_empty_and_oversized_packets():
    with pytest.raises(ValueError):
        frame(b"")
    with pytest.raises(ValueError):
        frame(b"x" * (MAX_FRAME_LENGTH + 1))
