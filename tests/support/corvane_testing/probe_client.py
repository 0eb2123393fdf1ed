"""Asks a running corvane_app through its test probe (docs/test_probe.md).

Used by the end-to-end tests and the scripted update demo; the probe is built
into test builds only.
"""

import json
import pathlib
import socket


def ask_probe(probe: pathlib.Path, command: str, timeout: float, **arguments) -> dict:
    """Sends one request and returns the answer, whatever it says.

    Raises FileNotFoundError or ConnectionRefusedError while the app is not
    listening yet, and ConnectionResetError when it closes the connection
    before answering."""
    with socket.socket(socket.AF_UNIX) as connection:
        connection.settimeout(timeout)
        connection.connect(str(probe))
        connection.sendall((json.dumps({"command": command, **arguments}) + "\n").encode())
        data = b""
        while not data.endswith(b"\n"):
            chunk = connection.recv(1 << 16)
            if not chunk:
                raise ConnectionResetError("the app closed the probe's connection")
            data += chunk
    return json.loads(data)
