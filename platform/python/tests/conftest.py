from __future__ import annotations

import pytest
from corvane_testing.fake_client import BridgeClient, FakeKestBridge, SocketClient

from tavo import Application
from tavo.transports.kest_bridge_transport import KestBridgeTransport
from tavo.transports.socket_server import SocketServerTransport

BRIDGE_PORT = 41


@pytest.fixture(params=["socket", "bridge"])
def start_app(request):
    """start_app(main, **options) -> (Application, registered-but-not-yet FakeClient), over each transport."""
    started = []

    def start(main, **options):
        if request.param == "socket":
            transport = SocketServerTransport(port=0)
            application = Application(main, transport, **options)
            application.start()
            client = SocketClient(transport.address)
        else:
            bridge = FakeKestBridge({BRIDGE_PORT})
            application = Application(main, KestBridgeTransport(bridge, BRIDGE_PORT), **options)
            application.start()
            client = BridgeClient(bridge, BRIDGE_PORT)
        started.append((application, client))
        return application, client

    yield start
    for application, client in started:
        client.close()
        application.stop()
