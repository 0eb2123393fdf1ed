"""What a release of the demo shows of itself: its version and its accent colour.

A newer release of the demo (a signed bundle, see scripts/update_demo.py)
brings its own copy of this module."""

VERSION = "1.0.0"
ACCENT = "#1565c0"
