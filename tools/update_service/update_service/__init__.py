"""A local HTTPS update service for tests, benchmarks and the demo.

    with UpdateService(releases_dir, state_dir=tmp) as service:
        context = ssl.create_default_context(cafile=service.ca_path)
        service.inject(Fault.http_status(503), match="check")
        ...
"""

from .faults import Fault
from .handler import RequestRecord
from .service import UpdateService
from .versions import is_newer, version_tuple

__all__ = ["Fault", "RequestRecord", "UpdateService", "is_newer", "version_tuple"]
