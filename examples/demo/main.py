"""The demo app: a counter with a background job, drawn by the corvane client.

Run it by hand (developer mode) with `/usr/bin/python3 main.py`: it prints the
address to give `corvane_app`. Inside the packaged app the host starts it.

When `update.json` sits next to this file (the app maker puts it there: the
`tavo_updater.Updater` arguments as a JSON object), the app keeps itself
current: it activates the newest installed bundle before importing the page
and confirms the start once the page is built. Where the updater module has
an in-app update flow (`attach`), the page is handed to it. An optional
member "ca_file" names a CA certificate that this updater trusts besides its
usual roots (a local update service's test CA); nothing else trusts it.
"""

import json
import sys
from pathlib import Path

import tavo

try:
    import tavo_updater
except ImportError:  # the demo also runs where the updater module is not built
    tavo_updater = None


def _make_updater():
    config_file = Path(__file__).with_name("update.json")
    if tavo_updater is None or not config_file.exists():
        return None
    config = json.loads(config_file.read_text(encoding="utf-8"))
    ca_file = config.pop("ca_file", None)
    updater = tavo_updater.Updater(**config)
    if ca_file:
        updater._ssl_context.load_verify_locations(cafile=ca_file)
    updater.activate()
    return updater


updater = _make_updater()

# Imported only now: an installed bundle put first on the module path by
# `activate` brings its own version of the page.
import counter_page  # noqa: E402
import help_page  # noqa: E402


def main(page: tavo.Page) -> None:
    about = counter_page.About(
        python=sys.version.split()[0],
        updater=getattr(tavo_updater, "__version__", None),
        active_version=updater.active_version if updater is not None else None,
    )

    def build() -> None:
        counter_page.build(page, about)
        help_page.add_to(page)

    if updater is None:
        build()
        return
    updater.mark_healthy()
    attach = getattr(tavo_updater, "attach", None)
    if attach is None:
        build()
        return
    attach(page, updater, build)


if __name__ == "__main__":
    tavo.app(main)
