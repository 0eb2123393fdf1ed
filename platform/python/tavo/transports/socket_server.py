"""Developer mode: the program serves the client on a local TCP socket."""

from __future__ import annotations

import asyncio
import os
import sys
import tempfile

from ..framing import frame, read_frame
from ..protocol import ProtocolError
from .connection import AcceptConnection, Connection, Transport


# Bytes written but not yet taken by the client beyond which it counts as stuck.
_MAX_UNSENT_BYTES = 64 * 1024 * 1024


class _SocketConnection(Connection):
    def __init__(self, writer: asyncio.StreamWriter) -> None:
        self._writer = writer

    def send(self, packet: bytes) -> None:
        if self._writer.is_closing():
            raise ConnectionError("the client's connection is closed")
        # Sends never wait for the client; one that stops reading is cut off
        # rather than letting the program's memory grow without end.
        if self._writer.transport.get_write_buffer_size() > _MAX_UNSENT_BYTES:
            self._writer.close()
            raise ConnectionError("the client stopped reading; closing its connection")
        self._writer.write(frame(packet))

    def close(self) -> None:
        self._writer.close()


class SocketServerTransport(Transport):
    """Listens on 127.0.0.1 only: the program is driven by whoever connects."""

    def __init__(self, port: int = 0, address_file: str | None = None) -> None:
        self._port = port
        self._address_file = address_file
        self._server: asyncio.Server | None = None
        self._connections: set[_SocketConnection] = set()
        self.address: str | None = None

    async def start(self, loop: asyncio.AbstractEventLoop, accept: AcceptConnection) -> None:
        async def serve(reader: asyncio.StreamReader, writer: asyncio.StreamWriter) -> None:
            await self._serve_connection(reader, writer, accept)

        self._server = await asyncio.start_server(serve, host="127.0.0.1", port=self._port)
        port = self._server.sockets[0].getsockname()[1]
        self.address = f"tcp://127.0.0.1:{port}"
        print(f"tavo: serving on {self.address}", flush=True)
        if self._address_file:
            _write_whole_file(self._address_file, self.address)

    async def stop(self) -> None:
        if self._server is not None:
            self._server.close()
            await self._server.wait_closed()
            self._server = None
        for connection in list(self._connections):
            connection.close()

    async def _serve_connection(
        self, reader: asyncio.StreamReader, writer: asyncio.StreamWriter, accept: AcceptConnection
    ) -> None:
        connection = _SocketConnection(writer)
        self._connections.add(connection)
        listener = accept(connection)
        try:
            while True:
                packet = await read_frame(reader)
                if packet is None:
                    break
                listener.packet_received(packet)
        except ProtocolError as error:
            listener.packet_rejected(f"{error}; closing the connection")
        except asyncio.IncompleteReadError:
            print("tavo: the client's connection ended inside a packet", file=sys.stderr)
        except ConnectionError as error:
            print(f"tavo: the client's connection failed: {error}", file=sys.stderr)
        finally:
            self._connections.discard(connection)
            connection.close()
            listener.connection_lost()


def _write_whole_file(path: str, text: str) -> None:
    # Written aside and renamed, so a tool polling for the file never reads half an address.
    folder = os.path.dirname(os.path.abspath(path))
    descriptor, temporary = tempfile.mkstemp(dir=folder, prefix=".tavo-address-")
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8") as file:
            file.write(text)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise
