"""The update service's test mode: the parts that only tests, benchmarks and
the demo plug in (a throw-away CA, request records, fault injection and its
control endpoint). The service for real imports none of this.

    with TestingUpdateService(releases_dir, state_dir=tmp) as service:
        context = ssl.create_default_context(cafile=service.ca_path)
        service.inject(Fault.http_status(503), match="check")
        ...
"""

from .faults import Fault
from .handler import RequestRecord
from .service import TestingUpdateService

__all__ = ["Fault", "RequestRecord", "TestingUpdateService"]
