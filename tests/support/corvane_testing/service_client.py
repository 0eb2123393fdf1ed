"""A client of the local update service (tools/update_service) that trusts only
the service's own CA, as the updater does in the tests."""

from __future__ import annotations

import http.client
import json
import ssl
import urllib.error
import urllib.parse
import urllib.request
from dataclasses import dataclass

from update_service.testing import TestingUpdateService


@dataclass
class Answer:
    status: int
    headers: http.client.HTTPMessage
    body: bytes

    def json(self) -> object:
        return json.loads(self.body.decode("utf-8"))


def fetch(url: str, context: ssl.SSLContext | None = None, timeout: float = 10,
          headers: dict[str, str] | None = None) -> Answer:
    """A GET whose HTTP error statuses are answers too, not exceptions."""
    request = urllib.request.Request(url, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=timeout, context=context) as response:
            return Answer(response.status, response.headers, response.read())
    except urllib.error.HTTPError as error:
        with error:
            return Answer(error.code, error.headers, error.read())


class ServiceClient:
    """urllib with the service's CA as its only trust, like the updater."""

    def __init__(self, service: TestingUpdateService) -> None:
        self.service = service
        self.context = ssl.create_default_context(cafile=str(service.ca_path))

    def get(self, path_or_url: str, timeout: float = 10, headers: dict[str, str] | None = None) -> Answer:
        url = path_or_url if path_or_url.startswith("https://") else self.service.base_url + path_or_url
        return fetch(url, self.context, timeout, headers)

    def raw_get(self, target: str) -> Answer:
        """Sends `target` exactly as given, with no client-side clean-up."""
        connection = http.client.HTTPSConnection("127.0.0.1", self.service.port, context=self.context, timeout=10)
        try:
            connection.putrequest("GET", target, skip_accept_encoding=True)
            connection.endheaders()
            response = connection.getresponse()
            return Answer(response.status, response.headers, response.read())
        finally:
            connection.close()

    def check(self, app: str, version: str, runtime: int | str = 3, platform: str = "macos") -> Answer:
        query = urllib.parse.urlencode({"platform": platform, "version": version, "runtime": runtime})
        return self.get(f"/api/apps/{urllib.parse.quote(app, safe='')}/update/?{query}")
