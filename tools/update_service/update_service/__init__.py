"""The update service: answers update checks from a releases folder.

    with UpdateService(releases_dir, certificate=(chain, key)) as service:
        ...

The tests' service (throw-away CA, fault injection) is in the subpackage
`update_service.testing`.
"""

from .service import UpdateService
from .versions import is_newer, version_tuple

__all__ = ["UpdateService", "is_newer", "version_tuple"]
