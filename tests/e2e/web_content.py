"""Web content for the web view tests: a local HTTP server that records every
request it gets (method and path), and the pages it serves."""

from __future__ import annotations

import http.server
import threading

PAGES = {
    "/start.html": "<!DOCTYPE html><title>Start</title><p>Start page</p>",
    "/second.html": "<!DOCTYPE html><title>Second</title><p>Second page</p>",
    "/allowed.html": "<!DOCTYPE html><title>Allowed</title><p>Allowed</p>",
    "/blocked/page.html": "<!DOCTYPE html><title>Blocked</title><p>Should not load</p>",
    "/tall.html": (
        "<!DOCTYPE html><title>Tall</title>"
        "<body style='margin:0'><div style='width:5000px;height:5000px'>Tall</div></body>"
    ),
    "/zoom.html": "<!DOCTYPE html><title>Zoom</title><p>Zoom me</p>",
    "/script.html": (
        "<!DOCTYPE html><title>Script page</title>"
        "<script>document.title = 'ran'; console.log('script ran');</script><p>Script</p>"
    ),
    "/alert.html": (
        "<!DOCTYPE html><title>Alert</title>"
        "<script>alert('hello from the page'); console.log('after the alert');</script>"
    ),
    # Three pages with one style sheet: each page is visited once, so what
    # serves the sheet is the cache of the sheet itself, never something
    # WebKit learnt about a page from an earlier visit to it.
    **{
        f"/{name}.html": f"<!DOCTYPE html><title>{name}</title><link rel=stylesheet href=/cached.css><p>{name}</p>"
        for name in ("cached", "cached-again", "cached-after-clearing")
    },
    # The console of the top frame at every level, and a frame of another
    # origin (localhost, not 127.0.0.1) that tries to pass its messages off
    # as the page's.
    "/console.html": (
        "<!DOCTYPE html><title>Console</title><script>"
        "console.debug('a debug line'); console.error('an error line'); console.info('an info line');"
        "console.log('a log line', 2, {\"k\": [1]}); console.warn('a warning line');"
        "try { window.webkit.messageHandlers.corvaneConsole.postMessage("
        "{secret: 'x', method: 'log', message: 'spoofed by the page'}); } catch (e) {}"
        "</script><iframe src='http://localhost:{port}/frame.html'></iframe>"
    ),
    "/frame.html": (
        "<!DOCTYPE html><script>"
        "console.log('from the frame');"
        "for (const secret of ['', '00000000000000000000000000000000']) {"
        "  try { window.webkit.messageHandlers.corvaneConsole.postMessage("
        "  {secret, method: 'error', message: 'spoofed by the frame'}); } catch (e) {}"
        "}</script>"
    ),
    "/form-target": "<!DOCTYPE html><title>Form target</title><p>Got it</p>",
}


class RecordingServer:
    """Serves PAGES on 127.0.0.1 and records (method, path) of every request."""

    def __init__(self) -> None:
        self.requests: list[tuple[str, str]] = []
        self._lock = threading.Lock()
        recorder = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def _answer(self) -> None:
                length = int(self.headers.get("Content-Length") or 0)
                if length:
                    self.rfile.read(length)
                with recorder._lock:
                    recorder.requests.append((self.command, self.path))
                path = self.path.split("?", 1)[0]
                if path == "/cached.css":
                    body, kind, extra = b"p { color: teal }", "text/css", {"Cache-Control": "max-age=3600"}
                elif path in PAGES or path.startswith("/base/"):
                    text = PAGES.get(path, "")
                    body, kind, extra = text.replace("{port}", str(recorder.port)).encode(), "text/html", {}
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", kind + "; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                for name, value in extra.items():
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(body)

            do_GET = _answer
            do_POST = _answer

            def log_message(self, *args) -> None:
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self._server.server_address[1]
        self.base = f"http://127.0.0.1:{self.port}"
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def seen(self, path: str) -> list[str]:
        """The methods of the requests for `path` (with its query), in order."""
        with self._lock:
            return [method for method, requested in self.requests if requested == path]

    def close(self) -> None:
        self._server.shutdown()
        self._server.server_close()
