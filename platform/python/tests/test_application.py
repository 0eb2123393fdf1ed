"""How the program starts, picks its transport and ends."""

import sys
import threading
import types

import pytest

import tavo
from corvane_testing.fake_client import BridgeClient, FakeKestBridge, SocketClient
from tavo.app import default_transport
from tavo.transports.kest_bridge_transport import KestBridgeTransport
from tavo.transports.socket_server import SocketServerTransport


def _run_in_thread(application):
    outcome = {}

    def run():
        try:
            application.run()
            outcome["returned"] = True
        except BaseException as error:  # noqa: BLE001 - the test looks at what run() raised
            outcome["raised"] = error

    thread = threading.Thread(target=run)
    thread.start()
    return thread, outcome


def _address_once_serving(transport):
    # run() starts the transport on its own thread; wait until the socket is bound.
    for _ in range(1000):
        if transport.address is not None:
            return transport.address
        threading.Event().wait(0.01)
    raise AssertionError("the server did not start")


def test_closing_the_page_calls_on_close_ends_the_session_and_the_program():
    closed = []

    def main(page):
        page.on_close = lambda event: closed.append(event.name)

    transport = SocketServerTransport()
    thread, outcome = _run_in_thread(tavo.Application(main, transport))
    client = SocketClient(_address_once_serving(transport))
    client.register()
    client.wait_until(lambda: 0 in client.tree)
    client.event(0, "close")
    assert client.wait_for(lambda m: m["type"] == "session_end") == {
        "type": "session_end",
        "reason": "The page was closed.",
    }
    thread.join(10)
    client.close()
    assert outcome == {"returned": True} and closed == ["close"]


def test_system_exit_in_a_handler_ends_the_program_with_that_code():
    def main(page):
        def restart_or_hint(_=None):
            raise SystemExit(3)

        page.add(tavo.FilledButton("Mulai ulang", on_click=restart_or_hint))

    transport = SocketServerTransport()
    thread, outcome = _run_in_thread(tavo.Application(main, transport))
    client = SocketClient(_address_once_serving(transport))
    client.register()
    client.wait_until(lambda: client.find("FilledButton"))
    client.click("Mulai ulang")
    assert client.wait_for(lambda m: m["type"] == "session_end")["reason"] == "The program has ended."
    thread.join(10)
    client.close()
    assert isinstance(outcome.get("raised"), SystemExit) and outcome["raised"].code == 3


def test_system_exit_in_a_task_ends_the_program_too(start_app):
    async def leave():
        raise SystemExit(0)

    application, client = start_app(lambda page: page.run_task(leave))
    client.register()
    assert application.wait(10)


def test_a_lost_connection_ends_its_session_but_the_server_keeps_serving(capsys):
    pages = []
    transport = SocketServerTransport()
    application = tavo.Application(pages.append, transport)
    application.start()
    try:
        first = SocketClient(transport.address)
        first.register()
        first.wait_until(lambda: pages)
        # A frame promising more than it brings, then the connection ends.
        first.send_bytes(b"\x00\x00\x00\x10{}")
        first.close()
        second = SocketClient(transport.address)
        second.register()
        second.wait_until(lambda: len(pages) == 2)
        second.wait_until(lambda: pages[0].ended)
        second.close()
        assert not application.wait(0)
    finally:
        application.stop()
    assert "the client's connection ended inside a packet" in capsys.readouterr().err


def test_a_bad_frame_length_closes_that_connection_only():
    pages = []
    transport = SocketServerTransport()
    application = tavo.Application(pages.append, transport)
    application.start()
    try:
        bad = SocketClient(transport.address)
        bad.send_bytes(b"\xff\xff\xff\xff")
        error = bad.receive()
        assert error["type"] == "error" and "frame length 4294967295" in error["message"]
        assert bad.closed.wait(10)
        bad.close()
        good = SocketClient(transport.address)
        assert good.register()["type"] == "register_accepted"
        good.close()
    finally:
        application.stop()


def test_the_developer_address_is_printed_and_written_whole(tmp_path, capsys):
    address_file = tmp_path / "address"
    transport = SocketServerTransport(address_file=str(address_file))
    application = tavo.Application(lambda page: None, transport)
    application.start()
    try:
        address = address_file.read_text(encoding="utf-8")
        assert address == transport.address and address.startswith("tcp://127.0.0.1:")
        assert f"tavo: serving on {address}\n" in capsys.readouterr().out
        assert [path.name for path in tmp_path.iterdir()] == ["address"]
    finally:
        application.stop()


def test_stopping_tells_every_client_that_the_program_ended(start_app):
    application, client = start_app(lambda page: None)
    client.register()
    application.stop()
    assert client.wait_for(lambda m: m["type"] == "session_end")["reason"] == "The program has ended."


def test_a_bridge_session_announcement_moves_the_program_to_the_new_port():
    bridge = FakeKestBridge({41})
    pages = []
    application = tavo.Application(pages.append, KestBridgeTransport(bridge, 41))
    application.start()
    try:
        old = BridgeClient(bridge, 41)
        old.register()
        old.wait_until(lambda: pages)
        bridge.announce({"protocol": 77, "exit": 78})
        new = BridgeClient(bridge, 77)
        new.wait_until(lambda: 41 not in bridge.handlers and 77 in bridge.handlers)
        assert new.register()["type"] == "register_accepted"
        new.wait_until(lambda: len(pages) == 2)
        assert pages[0].ended and not pages[1].ended
    finally:
        application.stop()
    assert bridge.handlers == {}


def test_a_packet_the_bridge_cannot_deliver_is_reported(capsys):
    bridge = FakeKestBridge({41})
    application = tavo.Application(lambda page: None, KestBridgeTransport(bridge, 41))
    application.start()
    try:
        client = BridgeClient(bridge, 41)
        bridge.open_ports.clear()
        # The UI side closed its port: the answer cannot be sent.
        client.send({"type": "register", "protocol": 1})
        client.wait_until(lambda: "the bridge took no packet for port 41" in capsys.readouterr().err)
    finally:
        application.stop()


@pytest.mark.parametrize(
    ("environment", "error", "message"),
    [
        ({"TAVO_KEST_BRIDGE_PORT": "12"}, RuntimeError, "kest_bridge module is missing"),
        ({"TAVO_KEST_BRIDGE_PORT": "twelve"}, ValueError, "TAVO_KEST_BRIDGE_PORT must be a port number"),
        ({"TAVO_DEV_PORT": "http"}, ValueError, "TAVO_DEV_PORT must be a port number"),
        ({"TAVO_DEV_PORT": "70000"}, ValueError, "TAVO_DEV_PORT must be a port number"),
    ],
)
def test_a_wrong_environment_is_a_clear_error(monkeypatch, environment, error, message):
    monkeypatch.delitem(sys.modules, "kest_bridge", raising=False)
    with pytest.raises(error, match=message):
        default_transport(environment)


def test_the_transport_follows_the_environment(monkeypatch, tmp_path):
    bridge = types.ModuleType("kest_bridge")
    monkeypatch.setitem(sys.modules, "kest_bridge", bridge)
    packaged = default_transport({"TAVO_KEST_BRIDGE_PORT": "12"})
    assert isinstance(packaged, KestBridgeTransport) and packaged.port == 12
    developer = default_transport({"TAVO_DEV_PORT": "0", "TAVO_DEV_ADDRESS_FILE": str(tmp_path / "a")})
    assert isinstance(developer, SocketServerTransport)


def test_a_busy_developer_port_fails_the_start_and_leaves_nothing_running():
    first = SocketServerTransport()
    application = tavo.Application(lambda page: None, first)
    application.start()
    try:
        port = int(first.address.rsplit(":", 1)[1])
        threads = threading.active_count()
        with pytest.raises(OSError):
            tavo.Application(lambda page: None, SocketServerTransport(port=port)).start()
        assert threading.active_count() == threads
    finally:
        application.stop()
