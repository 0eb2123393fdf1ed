"""Whether WebKit's process sandbox can run on this machine."""

from __future__ import annotations

import subprocess
import warnings
from functools import cache


@cache
def web_sandbox_environment() -> dict:
    """WebKit's process sandbox stays on. Where the kernel refuses the
    namespaces it is built on (some containers), its web processes cannot
    start at all; only then do the tests switch it off, with WebKit's one
    switch for that, and say so."""
    try:
        trial = subprocess.run(
            ["bwrap", "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/", "/bin/true"],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            timeout=30,
        )
        refused = trial.returncode != 0
        reason = trial.stderr.decode(errors="replace").strip()
    except FileNotFoundError:
        refused, reason = True, "bwrap is not installed"
    if not refused:
        return {}
    warnings.warn(f"WebKit's sandbox cannot run here ({reason}): the tests run web content without it")
    return {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"}
