"""A client written from docs/protocol.md, for tests: it keeps the page tree that the
patches describe and checks the protocol's rules on every patch."""

from __future__ import annotations

import json
import queue
import socket
import struct
import threading
import time
from typing import Any, Callable

WAIT_SECONDS = 10.0


class ProtocolViolation(AssertionError):
    pass


class FakeClient:
    def __init__(self, send_packet: Callable[[bytes], None], incoming: queue.Queue) -> None:
        self._send_packet = send_packet
        self._incoming = incoming
        self.tree: dict[int, dict] = {}
        self.received: list[dict] = []

    # Sending.

    def send(self, message: dict | bytes) -> None:
        packet = message if isinstance(message, bytes) else json.dumps(message).encode("utf-8")
        self._send_packet(packet)

    def register(self, protocol: int = 1, **fields: Any) -> dict:
        self.send({"type": "register", "protocol": protocol, "platform": "linux", "theme": "light",
                   "window": {"width": 800, "height": 600}, **fields})
        return self.wait_for(lambda message: message["type"] in ("register_accepted", "register_rejected"))

    def event(self, control_id: int, name: str, data: Any = None) -> None:
        self.send({"type": "event", "id": control_id, "name": name, "data": data})

    def click(self, text: str) -> None:
        (button,) = self.find("FilledButton", text=text)
        self.event(button["id"], "click")

    # Receiving.

    def receive(self, timeout: float = WAIT_SECONDS) -> dict:
        try:
            packet = self._incoming.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"no packet from the program within {timeout} s; got so far: {self.received}") from None
        message = json.loads(packet.decode("utf-8"))
        self.received.append(message)
        if message["type"] == "patch":
            self._apply(message)
        return message

    def wait_for(self, predicate: Callable[[dict], bool], timeout: float = WAIT_SECONDS) -> dict:
        while True:
            message = self.receive(timeout)
            if predicate(message):
                return message

    def wait_until(self, condition: Callable[[], bool], timeout: float = WAIT_SECONDS) -> None:
        """Takes packets in until `condition` holds; it may depend on the page or on the program."""
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError(f"condition not met within {timeout} s; got so far: {self.received}")
            try:
                self.receive(timeout=0.02)
            except AssertionError:
                pass

    def pending(self) -> list[dict]:
        """Packets that have arrived already, without waiting."""
        messages = []
        while True:
            try:
                packet = self._incoming.get_nowait()
            except queue.Empty:
                return messages
            message = json.loads(packet.decode("utf-8"))
            self.received.append(message)
            if message["type"] == "patch":
                self._apply(message)
            messages.append(message)

    # The page as the client sees it.

    def find(self, type_name: str, **props: Any) -> list[dict]:
        return [
            description
            for description in self.reachable()
            if description["type"] == type_name
            and all(description["props"].get(name) == value for name, value in props.items())
        ]

    def reachable(self) -> list[dict]:
        """Descriptions in page order (depth first from the page)."""
        order: list[dict] = []
        pending = [0] if 0 in self.tree else []
        while pending:
            description = self.tree[pending.pop(0)]
            order.append(description)
            pending[:0] = [child for slot in description["children"].values() for child in slot]
        return order

    def texts(self) -> list[str]:
        return [description["props"].get("value", "") for description in self.find("Text")]

    def _apply(self, patch: dict) -> None:
        for description in patch["controls"]:
            if set(description) != {"id", "type", "props", "children"}:
                raise ProtocolViolation(f"description with wrong fields: {description}")
            self.tree[description["id"]] = description
        for edit in patch.get("edits", []):
            if set(edit) != {"id", "slot", "at", "remove", "insert"}:
                raise ProtocolViolation(f"edit with wrong fields: {edit}")
            if edit["id"] not in self.tree:
                raise ProtocolViolation(f"edit of id {edit['id']} that was never described")
            edited = self.tree[edit["id"]]
            ids = list(edited["children"].get(edit["slot"], []))
            if edit["at"] + edit["remove"] > len(ids):
                raise ProtocolViolation(f"edit beyond the end of {edit['slot']} ({len(ids)} ids): {edit}")
            ids[edit["at"] : edit["at"] + edit["remove"]] = edit["insert"]
            children = {**edited["children"], edit["slot"]: ids}
            if not ids:
                del children[edit["slot"]]
            self.tree[edit["id"]] = {**edited, "children": children}
        for control_id in patch["removed"]:
            if control_id not in self.tree:
                raise ProtocolViolation(f"removed id {control_id} was never described")
            del self.tree[control_id]
        for description in self.tree.values():
            for slot, children in description["children"].items():
                for child in children:
                    if child not in self.tree:
                        raise ProtocolViolation(f"{description['type']} #{description['id']}.{slot} names unknown id {child}")


class SocketClient(FakeClient):
    """Speaks the framed protocol over the developer-mode socket."""

    def __init__(self, address: str) -> None:
        host, port = address.removeprefix("tcp://").rsplit(":", 1)
        self.socket = socket.create_connection((host, int(port)), timeout=WAIT_SECONDS)
        self.closed = threading.Event()
        incoming: queue.Queue = queue.Queue()
        super().__init__(self.send_frame, incoming)
        self._reader = threading.Thread(target=self._read, args=(incoming,), daemon=True)
        self._reader.start()

    def send_frame(self, packet: bytes) -> None:
        self.socket.sendall(struct.pack(">I", len(packet)) + packet)

    def send_bytes(self, data: bytes) -> None:
        self.socket.sendall(data)

    def close(self) -> None:
        try:
            self.socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.socket.close()
        self._reader.join(WAIT_SECONDS)

    def _read(self, incoming: queue.Queue) -> None:
        try:
            while True:
                header = self._exactly(4)
                if header is None:
                    break
                (length,) = struct.unpack(">I", header)
                body = self._exactly(length)
                if body is None:
                    break
                incoming.put(body)
        except OSError:
            pass
        self.closed.set()

    def _exactly(self, count: int) -> bytes | None:
        data = b""
        while len(data) < count:
            try:
                chunk = self.socket.recv(count - len(data))
            except socket.timeout:
                continue
            if not chunk:
                return None
            data += chunk
        return data


class FakeKestBridge:
    """The bridge module's Python surface, with the UI side played by the test."""

    def __init__(self, open_ports: set[int]) -> None:
        self._lock = threading.Lock()
        self.open_ports = set(open_ports)
        self.handlers: dict[int, Callable[[bytes], Any]] = {}
        self.restart_handlers: list[Callable[[dict], Any]] = []
        self.outgoing: dict[int, queue.Queue] = {}

    # What Python calls.

    def set_port_handler(self, port: int, handler: Callable[[bytes], Any]) -> None:
        with self._lock:
            self.handlers[port] = handler

    def remove_port_handler(self, port: int) -> None:
        with self._lock:
            self.handlers.pop(port, None)

    def send_bytes(self, port: int, data: bytes) -> bool:
        if port not in self.open_ports:
            return False
        self.queue_for(port).put(bytes(data))
        return True

    def add_session_restart_handler(self, handler: Callable[[dict], Any]) -> None:
        self.restart_handlers.append(handler)

    # What the UI side does.

    def queue_for(self, port: int) -> queue.Queue:
        with self._lock:
            return self.outgoing.setdefault(port, queue.Queue())

    def deliver(self, port: int, packet: bytes) -> bool:
        with self._lock:
            handler = self.handlers.get(port)
        if handler is None:
            return False
        handler(packet)
        return True

    def announce(self, port_map: dict) -> None:
        self.open_ports.update(port_map.values())
        for handler in self.restart_handlers:
            handler(dict(port_map))


class BridgeClient(FakeClient):
    def __init__(self, bridge: FakeKestBridge, port: int) -> None:
        self.bridge = bridge
        self.port = port
        super().__init__(self._deliver, bridge.queue_for(port))

    def _deliver(self, packet: bytes) -> None:
        if not self.bridge.deliver(self.port, packet):
            raise AssertionError(f"no Python handler on bridge port {self.port}")

    def close(self) -> None:
        pass
