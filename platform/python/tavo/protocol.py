"""Messages of the client/program protocol (docs/protocol.md).

Client packets are turned into small records here, after every field has been
checked, so the rest of the package never looks at raw JSON. Program packets
are built here too, so their shape lives in one place.
"""

from __future__ import annotations

import json
import math
from dataclasses import dataclass
from typing import Any

PROTOCOL_VERSION = 1


class ProtocolError(ValueError):
    """A packet that breaks the protocol; the text says what is wrong with it."""


@dataclass(frozen=True)
class Register:
    protocol: int
    platform: str | None
    theme: str
    width: float | None
    height: float | None


@dataclass(frozen=True)
class Event:
    control_id: int
    name: str
    data: Any


@dataclass(frozen=True)
class MethodResult:
    call_id: int
    result: Any
    error: str | None


ClientMessage = Register | Event | MethodResult


def version_mismatch_text(client_version: object) -> str:
    return (
        f"Protocol version mismatch: the client speaks version {client_version}, "
        f"this program speaks version {PROTOCOL_VERSION}."
    )


def decode_client_message(packet: bytes) -> ClientMessage:
    """Turns one client packet into a record, or raises ProtocolError."""
    try:
        text = bytes(packet).decode("utf-8")
    except UnicodeDecodeError as error:
        raise ProtocolError(f"packet is not UTF-8 text ({error.reason} at byte {error.start})") from None
    try:
        message = json.loads(text)
    except json.JSONDecodeError as error:
        raise ProtocolError(f"packet is not JSON ({error.msg} at character {error.pos})") from None
    except RecursionError:
        raise ProtocolError("packet is not JSON (nested too deeply)") from None
    if not isinstance(message, dict):
        raise ProtocolError(f"packet must be a JSON object, got {type(message).__name__}")
    kind = message.get("type")
    if kind == "register":
        return _register(message)
    if kind == "event":
        return Event(
            control_id=_id_field(message, "id"),
            name=_text_field(message, "name"),
            data=message.get("data"),
        )
    if kind == "method_result":
        return _method_result(message)
    if isinstance(kind, str):
        raise ProtocolError(f"unknown message type {kind!r}")
    raise ProtocolError('the message has no text field "type"')


def _register(message: dict) -> Register:
    protocol = message.get("protocol")
    if not _is_integer(protocol):
        raise ProtocolError('register needs an integer "protocol"')
    platform = message.get("platform")
    if platform is not None and not isinstance(platform, str):
        raise ProtocolError('register field "platform" must be text')
    theme = message.get("theme", "light")
    if theme not in ("light", "dark"):
        raise ProtocolError('register field "theme" must be "light" or "dark"')
    window = message.get("window")
    width = height = None
    if window is not None:
        if not isinstance(window, dict):
            raise ProtocolError('register field "window" must be an object')
        width = _size(window, "width")
        height = _size(window, "height")
    return Register(protocol=protocol, platform=platform, theme=theme, width=width, height=height)


def _method_result(message: dict) -> MethodResult:
    call_id = _id_field(message, "call_id")
    error = message.get("error")
    if error is not None:
        if not isinstance(error, str):
            raise ProtocolError('method_result field "error" must be text')
        return MethodResult(call_id=call_id, result=None, error=error)
    return MethodResult(call_id=call_id, result=message.get("result"), error=None)


def _is_integer(value: object) -> bool:
    # JSON true/false arrive as bool, which Python counts as int.
    return isinstance(value, int) and not isinstance(value, bool)


def _id_field(message: dict, name: str) -> int:
    value = message.get(name)
    if not _is_integer(value) or value < 0:
        raise ProtocolError(f'{message["type"]} needs a non-negative integer "{name}"')
    return value


def _text_field(message: dict, name: str) -> str:
    value = message.get(name)
    if not isinstance(value, str) or not value:
        raise ProtocolError(f'{message["type"]} needs a non-empty text "{name}"')
    return value


def _size(window: dict, name: str) -> float | None:
    value = window.get(name)
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value) or value < 0:
        raise ProtocolError(f'register field "window.{name}" must be a non-negative number')
    return value


def encode(message: dict) -> bytes:
    """One program packet. Raises ValueError/TypeError for values JSON cannot carry."""
    return json.dumps(message, ensure_ascii=False, separators=(",", ":"), allow_nan=False).encode("utf-8")


def register_accepted() -> bytes:
    return encode({"type": "register_accepted", "protocol": PROTOCOL_VERSION})


def register_rejected(error: str) -> bytes:
    return encode({"type": "register_rejected", "protocol": PROTOCOL_VERSION, "error": error})


def patch(descriptions: list[bytes], removed: list[int], edits: list[bytes] = ()) -> bytes:
    """A patch from descriptions and child list edits that are encoded already (the page tree makes them so)."""
    packet = b'{"type":"patch","controls":[%s],"removed":%s' % (b",".join(descriptions), json.dumps(removed).encode())
    if edits:
        packet += b',"edits":[%s]' % b",".join(edits)
    return packet + b"}"


def invoke_method(call_id: int, control_id: int, method: str, args: dict) -> bytes:
    return encode({"type": "invoke_method", "call_id": call_id, "id": control_id, "method": method, "args": args})


def error(message: str) -> bytes:
    return encode({"type": "error", "message": message})


def session_end(reason: str) -> bytes:
    return encode({"type": "session_end", "reason": reason})
