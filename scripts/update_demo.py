"""Runs the demo app against a local update service that offers a newer release of it.

    update_demo.py DEMO_APP TAVO_RELEASE WORK_DIR [ARGUMENTS...]

Used by `run-demo.sh --updates`. In WORK_DIR (made afresh) it copies the
packaged demo, makes a signing key with the release tool, packs and signs a
newer release of the demo (its page shows the new version number in another
colour), starts the local update service (tools/update_service) with it and
writes the demo's `update.json`: the Updater's arguments, the service's
address, the public key, and the service's test CA as "ca_file", which only
this updater trusts. Then it starts the demo.

With a display the user takes it from there: the offer, "Perbarui",
"Mulai ulang", the new version's window. Without one it runs under Xvfb,
plays those steps itself through the test probe and saves a screenshot of
each (offer, final dialog, new version) in WORK_DIR.
"""

from __future__ import annotations

import json
import os
import pathlib
import shutil
import subprocess
import sys
import time
from typing import Iterator

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]
DEMO_SOURCE = SOURCE_DIR / "examples" / "demo"
# Run isolated (python3 -I): the demo's release helper comes from its folder.
sys.path.insert(0, str(DEMO_SOURCE))
# The walk-through reads the window through the test probe, whose client is
# the tests' own.
sys.path.insert(0, str(SOURCE_DIR / "tests" / "support"))
import demo_release  # noqa: E402
from corvane_testing.probe_client import ask_probe  # noqa: E402
from corvane_testing.x_server import display_environment, window_picture, x_server  # noqa: E402

WAIT_SECONDS = 120
# Once the web content has loaded, WebKit delivers its first frame.
WEB_FRAME_SECONDS = 1.0
# The update offer shows for four seconds.
OFFER_WEB_SECONDS = 1.5
APP_SLUG = "demo"
RUNTIME = 1
NEW_ACCENT = "#2e7d32"


def ask(probe: pathlib.Path, command: str, **arguments) -> dict:
    return ask_probe(probe, command, WAIT_SECONDS, **arguments)


def nodes(node: dict | None) -> Iterator[dict]:
    """Every node of the probe's window tree below `node`, depth first."""
    if node is None:
        return
    yield node
    for child in node.get("children", []):
        yield from nodes(child)


def names(node: dict | None) -> set[str]:
    return {found.get("name", "") for found in nodes(node)}


def newer_version(version: str) -> str:
    major, minor, *_ = (int(piece) for piece in version.split("."))
    return f"{major}.{minor + 1}.0"


def release_tool(tool: pathlib.Path, *arguments: str) -> str:
    completed = subprocess.run([str(tool), *arguments], capture_output=True, text=True, timeout=120)
    if completed.returncode != 0:
        raise SystemExit(f"tavo_release {arguments[0]} failed: {completed.stderr.strip()}")
    return completed.stdout


def publish_newer_release(tool: pathlib.Path, work: pathlib.Path, version: str) -> str:
    """Packs and signs the demo's program as `version`; returns the public key."""
    key = work / "signing-key.pem"
    public_key = release_tool(tool, "keygen", str(key)).strip()
    source = work / f"release-{version}"
    source.mkdir()
    for module in ("counter_page.py", "controls_panel.py"):
        shutil.copy2(DEMO_SOURCE / module, source / module)
    (source / "demo_release.py").write_text(
        f'"""Release {version} of the demo, made by run-demo.sh --updates."""\n\n'
        f"VERSION = {version!r}\nACCENT = {NEW_ACCENT!r}\n",
        encoding="utf-8",
    )
    release_tool(tool, "pack", "--key", str(key), "--app", APP_SLUG, "--runtime", str(RUNTIME),
                 "--version", version, "--notes", "A newer demo, in another colour.",
                 str(source), str(work / "releases" / APP_SLUG / version))
    return public_key


def keep_shipped_archive(tool: pathlib.Path, work: pathlib.Path, version: str, app_dir: pathlib.Path) -> None:
    """The shipped demo's program packed as its release would be, beside the
    program as `tavo_maker package` leaves it: the update then downloads only
    what changed. The key is a throw-away one; only the bytes count."""
    source = work / f"shipped-{version}"
    source.mkdir()
    for name in ("counter_page.py", "demo_release.py"):
        shutil.copy2(DEMO_SOURCE / name, source / name)
    release_tool(tool, "keygen", str(work / "shipped-key.pem"))
    release_tool(tool, "pack", "--key", str(work / "shipped-key.pem"), "--app", APP_SLUG, "--runtime", str(RUNTIME),
                 "--version", version, str(source), str(work / "shipped-bundle"))
    shutil.copyfile(work / "shipped-bundle" / "bundle.zip", app_dir / ".shipped-bundle.zip")


def fetched_bundle_bytes(work: pathlib.Path) -> int:
    """Body bytes the service sent for bundle requests (index and ranges
    included), from its log: client "GET path" status bytes time."""
    total = 0
    for line in (work / "update-service.log").read_text(encoding="utf-8", errors="replace").splitlines():
        request, _, rest = line.partition('" ')
        if " /bundles/" in request and rest.split()[:1] != ["404"]:
            total += int(rest.split()[1])
    return total


def report_fetched(work: pathlib.Path, version: str) -> None:
    size = (work / "releases" / APP_SLUG / version / "bundle.zip").stat().st_size
    fetched = fetched_bundle_bytes(work)
    print(f"The update fetched {fetched} bytes (index and ranges) of its {size}-byte bundle "
          f"({100 * fetched / size:.0f}%): the rest came from the shipped version's archive.")


def start_update_service(work: pathlib.Path) -> tuple[subprocess.Popen, dict]:
    env = {**os.environ, "PYTHONPATH": str(SOURCE_DIR / "tools" / "update_service")}
    service = subprocess.Popen(
        ["/usr/bin/python3", "-m", "update_service", "--test-mode", "--releases", str(work / "releases"),
         "--state-dir", str(work / "service")],
        env=env, stdout=subprocess.PIPE, stderr=open(work / "update-service.log", "wb"), text=True,
    )
    line = service.stdout.readline()
    if not line:
        service.wait(WAIT_SECONDS)
        raise SystemExit(f"The update service did not start; see {work / 'update-service.log'}")
    return service, json.loads(line)


def texts(node: dict | None) -> list[tuple[str, dict]]:
    """(text, node) of every label on screen, depth first."""
    return [(found["text"], found) for found in nodes(node) if "text" in found and found.get("width", 0) > 0]


def wait_for_text(probe: pathlib.Path, text: str, what: str, not_pid: int | None = None,
                  process: subprocess.Popen | None = None) -> dict:
    """The probe's answer once a label reads `text` (from another process than
    `not_pid`); gives up when `process` ends first."""
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        if process is not None and process.poll() is not None:
            raise SystemExit(f"The demo ended with status {process.returncode} before it showed {what}.")
        try:
            answer = ask(probe, "tree")
        except OSError:
            answer = {}
        window = answer.get("window") or {}
        if answer.get("pid") != not_pid and any(found == text for found, _ in texts(window.get("root"))):
            return answer
        if "boot-error-view" in names(window.get("root")):
            raise SystemExit(f"The demo shows an error instead of {what}.")
        if time.monotonic() > deadline:
            raise SystemExit(f"The demo did not show {what} in time.")
        time.sleep(0.1)


def click(display: str, answer: dict, text: str) -> None:
    window = answer["window"]
    node = next(node for found, node in texts(window["root"]) if found == text)
    x, y = int(node["x"] + node["width"] / 2), int(node["y"] + node["height"] / 2)
    subprocess.run(["xdotool", "mousemove", "--window", str(window["x11_window"]), str(x), str(y), "click", "1"],
                   env={**os.environ, "DISPLAY": display}, check=True, timeout=30)


def screenshot(display: str, probe: pathlib.Path, path: pathlib.Path, web_seconds: float = WAIT_SECONDS) -> None:
    """The window as the X server shows it: the probe's own drawing of the
    window leaves out what WebKit draws, the demo's help. Waits at most
    `web_seconds` for the web content."""
    deadline = time.monotonic() + web_seconds
    while True:
        window = ask(probe, "tree").get("window") or {}
        loading = any("web-view-loading" in found.get("classes", []) for found in nodes(window.get("root")))
        if not loading or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    time.sleep(max(0.0, min(WEB_FRAME_SECONDS, deadline - time.monotonic())))
    path.write_bytes(window_picture(display, str(window["x11_window"])))
    print(f"  {path}")


def play_headless(app: pathlib.Path, arguments: list[str], work: pathlib.Path, versions: tuple[str, str]) -> int:
    with x_server(work / "xvfb.log") as display:
        return walk_through(app, arguments, work, versions, display)


def walk_through(app: pathlib.Path, arguments: list[str], work: pathlib.Path, versions: tuple[str, str],
                 display: str) -> int:
    shipped, newer = versions
    probe = work / "probe.sock"
    env = {**os.environ, **display_environment(display), "CORVANE_TEST_PROBE": str(probe)}
    first = subprocess.Popen([str(app), *arguments], env=env)
    relaunched_pid = None
    try:
        print("No display here: the update demo runs under Xvfb. Screenshots:")
        offer = wait_for_text(probe, f"Versi {newer} tersedia", "the update offer", process=first)
        # The offer leaves after a few seconds, and "Perbarui" is clicked on it.
        screenshot(display, probe, work / "demo-update-1-offer.png", OFFER_WEB_SECONDS)
        click(display, ask(probe, "tree"), "Perbarui")
        ready = wait_for_text(probe, "Mulai ulang", "the final dialog", process=first)
        screenshot(display, probe, work / "demo-update-2-ready.png")
        click(display, ready, "Mulai ulang")
        if first.wait(WAIT_SECONDS) != 0:
            raise SystemExit(f"The demo ended with status {first.returncode} instead of restarting.")
        restarted = wait_for_text(probe, f"Version {newer}", f"version {newer}", not_pid=offer["pid"])
        relaunched_pid = restarted["pid"]
        screenshot(display, probe, work / "demo-update-3-new-version.png")
        print(f"The demo updated itself from {shipped} to {newer} and restarted into it.")
        report_fetched(work, newer)
        ask(probe, "quit")
        return 0
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()
        if relaunched_pid is not None:
            try:
                os.kill(relaunched_pid, 9)
            except ProcessLookupError:
                pass  # it quit as asked


def main(demo_app: str, tool: str, work_dir: str, arguments: list[str]) -> int:
    work = pathlib.Path(work_dir).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    app_folder = work / "demo_app"
    shutil.copytree(demo_app, app_folder, symlinks=True)
    shipped, newer = demo_release.VERSION, newer_version(demo_release.VERSION)
    public_key = publish_newer_release(pathlib.Path(tool).resolve(), work, newer)
    keep_shipped_archive(pathlib.Path(tool).resolve(), work, shipped, app_folder / "app")
    service, endpoints = start_update_service(work)
    try:
        (app_folder / "app" / "update.json").write_text(json.dumps({
            "app_slug": APP_SLUG,
            "bundled_version": shipped,
            "runtime": RUNTIME,
            "public_key_b64": public_key,
            "api_base": endpoints["base_url"],
            "data_dir": str(work / "updater-data"),
            "ca_file": endpoints["ca_path"],
        }, indent=2), encoding="utf-8")
        print(f"The update service at {endpoints['base_url']} offers demo {newer}; the demo runs {shipped}.")
        app = app_folder / "corvane_app"
        if not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")):
            return play_headless(app, arguments, work, (shipped, newer))
        status = subprocess.run([str(app), *arguments]).returncode
        if fetched_bundle_bytes(work):
            report_fetched(work, newer)
        print("The update service keeps serving the restarted demo; press Ctrl+C to stop it.")
        try:
            service.wait()
        except KeyboardInterrupt:
            pass
        return status
    finally:
        if service.poll() is None:
            service.terminate()
            service.wait(30)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]))
