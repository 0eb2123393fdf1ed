"""The in-app update flow as a user meets it: a packaged app in a window, the
local HTTPS update service serving releases signed by the maker's release
tool, real downloads, real restarts into the installed version, and the
rollback of a release that cannot start."""

from __future__ import annotations

import os
import socket

import pytest

from corvane_testing.running_app import WAIT_SECONDS
from corvane_testing.signed_releases import SignedReleases
from corvane_testing.waiting import wait_until
from programs import UPDATING_APP, broken_release_page, release_page, release_page_failing_its_first_start
from update_service.testing import Fault, TestingUpdateService

APP = "e2eupdates"
RUNTIME = 1
SHIPPED = "1.0"
INSTALLER_URL = "https://downloads.example.test/e2eupdates-setup"
CONNECTION_FAILED = "Pembaruan tidak dapat diunduh. Periksa koneksi internet."


@pytest.fixture
def releases(tmp_path):
    return SignedReleases(tmp_path / "maker", APP, RUNTIME)


@pytest.fixture
def service(releases, tmp_path):
    with TestingUpdateService(releases.folder, state_dir=tmp_path / "service") as running:
        yield running


def updating_app(packaged_app, releases, api_base, ca_file=None):
    app = packaged_app()
    app.install_program(UPDATING_APP, modules={"release_page.py": release_page(SHIPPED)})
    trust = {"ca_file": str(ca_file)} if ca_file is not None else {}
    app.configure_updates(app_slug=APP, bundled_version=SHIPPED, runtime=RUNTIME,
                          public_key_b64=releases.public_key_b64, platform="linux", api_base=api_base, **trust)
    return app


def installed(app, version):
    return app.home / ".local" / "share" / APP / "updates" / version


def without_the_app_page(condition):
    """`condition`, on screens that must never show the shipped version's page."""
    def check(screen):
        assert screen.with_text("Release " + SHIPPED) is None, f"the app's page appeared: {screen.texts()}"
        return condition(screen)
    return check


def progress_fractions(screen):
    return [node["fraction"] for node in screen.shown() if "fraction" in node]


def restart_into(running, name, version):
    """Clicks "Mulai ulang" and returns the new instance once it shows `version`."""
    running.click(running.screen().with_text("Mulai ulang"))
    relaunched = running.follow_relaunch(name)
    assert relaunched.pid != running.process.pid
    screen = relaunched.wait_for(lambda screen: screen.with_text("Release " + version), f"release {version}")
    assert screen.visible and screen.with_text("Active bundle " + version) is not None
    return relaunched


def test_an_optional_update_is_offered_installed_and_restarted_into(packaged_app, releases, service):
    releases.publish("1.1", {"release_page.py": release_page("1.1")})
    app = updating_app(packaged_app, releases, service.base_url, service.ca_path)
    running = app.start("optional_update")

    offer = running.wait_for(lambda screen: screen.with_text("Versi 1.1 tersedia"), "the offer")
    assert offer.with_text("Release 1.0") is not None
    running.screenshot("offer")
    running.click(running.screen().with_text("Perbarui"))

    done = running.wait_for(lambda screen: screen.with_text("Mulai ulang"), "the final dialog")
    assert done.with_text("Pembaruan siap digunakan.") is not None
    assert done.with_text("Release 1.0") is not None, "the page stays usable while the update installs"
    running.screenshot("final-dialog")
    assert (installed(app, "1.1") / ".verified").is_file()

    relaunched = restart_into(running, "optional_update_relaunched", "1.1")
    relaunched.screenshot("new-version")


def test_a_mandatory_update_installs_in_place_with_progress_and_restarts_into_it(packaged_app, releases, service):
    releases.channel(min_version="1.1")
    # Incompressible, so the archive takes a dozen reads, each held back by the service.
    releases.publish("1.1", {"release_page.py": release_page("1.1"), "payload.bin": os.urandom(700 * 1024)})
    service.inject(Fault.chunk_delay(0.4), match="bundle")
    app = updating_app(packaged_app, releases, service.base_url, service.ca_path)
    running = app.start("mandatory_update")

    downloading = running.wait_for(
        without_the_app_page(lambda screen: screen.with_text("Mengunduh pembaruan\u2026")
                             and any(0 < fraction < 1 for fraction in progress_fractions(screen))),
        "the progress bar moving",
    )
    assert downloading.with_text("Pembaruan wajib") is not None
    running.screenshot("downloading")

    done = running.wait_for(without_the_app_page(lambda screen: screen.with_text("Mulai ulang")), "the restart button")
    assert done.with_text("Pembaruan siap digunakan.") is not None
    assert progress_fractions(done) == [1.0]
    running.screenshot("ready")
    restart_into(running, "mandatory_update_relaunched", "1.1")


def test_a_mandatory_update_without_a_bundle_hands_the_installer_to_the_url_launcher(packaged_app, releases,
                                                                                     service):
    releases.channel(min_version="1.1", hot_update=False, installer_url=INSTALLER_URL)
    releases.publish("1.1", {"release_page.py": release_page("1.1")})
    app = updating_app(packaged_app, releases, service.base_url, service.ca_path)
    launched = app.record_url_launches()
    running = app.start("mandatory_installer")

    notice = running.wait_for(
        without_the_app_page(lambda screen: screen.with_text("Unduh versi terbaru")), "the installer notice"
    )
    assert notice.with_text("Pembaruan wajib") is not None
    assert notice.with_text("Silakan unduh versi terbaru untuk melanjutkan.") is not None
    running.screenshot("notice")
    for clicks in (1, 2):
        running.click(running.screen().with_text("Unduh versi terbaru"))
        wait_until(lambda: launched.exists() and launched.read_text(encoding="utf-8") == f"{INSTALLER_URL}\n" * clicks,
                   f"the URL launcher handed {INSTALLER_URL} (click {clicks})", WAIT_SECONDS)
    assert running.wait_for(without_the_app_page(lambda screen: screen.with_text("Unduh versi terbaru")), "the notice")


def test_a_failed_mandatory_download_shows_its_message_and_the_retry_succeeds(packaged_app, releases, service):
    releases.channel(min_version="1.1")
    releases.publish("1.1", {"release_page.py": release_page("1.1")})
    service.inject(Fault.http_status(503), match="bundle")
    app = updating_app(packaged_app, releases, service.base_url, service.ca_path)
    running = app.start("mandatory_retry")

    failed = running.wait_for(without_the_app_page(lambda screen: screen.with_text("Coba lagi")), "the retry button")
    assert failed.with_text(CONNECTION_FAILED) is not None
    assert failed.with_text("Pembaruan wajib") is not None
    running.screenshot("failed")
    running.click(failed.with_text("Coba lagi"))

    done = running.wait_for(without_the_app_page(lambda screen: screen.with_text("Mulai ulang")), "the restart button")
    assert done.with_text("Pembaruan siap digunakan.") is not None
    assert done.with_text("Coba lagi") is None and done.with_text(CONNECTION_FAILED) is None
    assert [request.kind for request in service.requests].count("bundle") == 2


def test_a_cached_mandatory_answer_still_blocks_the_app_when_the_service_is_down(packaged_app, releases, tmp_path):
    releases.channel(min_version="1.1", hot_update=False, installer_url=INSTALLER_URL)
    releases.publish("1.1", {"release_page.py": release_page("1.1")})
    with TestingUpdateService(releases.folder, state_dir=tmp_path / "service") as service:
        app = updating_app(packaged_app, releases, service.base_url, service.ca_path)
        online = app.start("cached_mandatory_online")
        online.wait_for(without_the_app_page(lambda screen: screen.with_text("Unduh versi terbaru")), "the notice")
        online.quit()
        assert online.wait_exit() == 0

    offline = app.start("cached_mandatory_offline")
    notice = offline.wait_for(
        without_the_app_page(lambda screen: screen.with_text("Unduh versi terbaru")), "the notice, offline"
    )
    assert notice.with_text("Pembaruan wajib") is not None
    offline.screenshot("notice")


def test_without_service_or_cache_the_app_page_appears(packaged_app, releases):
    with socket.socket() as unused:
        unused.bind(("127.0.0.1", 0))
        closed_port = unused.getsockname()[1]
    app = updating_app(packaged_app, releases, f"https://127.0.0.1:{closed_port}")
    running = app.start("no_service")
    screen = running.wait_for(lambda screen: screen.with_text("Release 1.0"), "the app's page")
    assert screen.with_text("Pembaruan wajib") is None
    assert not (app.home / ".local" / "share" / APP / "update_state.json").exists()


def test_a_release_that_fails_to_start_shows_its_error_and_the_next_start_rolls_back(packaged_app, releases,
                                                                                     service):
    releases.publish("1.2", {"release_page.py": broken_release_page("1.2")})
    app = updating_app(packaged_app, releases, service.base_url, service.ca_path)
    running = app.start("rollback")
    running.wait_for(lambda screen: screen.with_text("Versi 1.2 tersedia"), "the offer")
    running.click(running.screen().with_text("Perbarui"))
    running.wait_for(lambda screen: screen.with_text("Mulai ulang"), "the final dialog")
    running.click(running.screen().with_text("Mulai ulang"))

    broken = running.follow_relaunch("rollback_broken_start")
    error = broken.wait_for(lambda screen: screen.named("boot-error-view"), "the error screen")
    assert error.with_text("Error running app") is not None
    assert error.containing("RuntimeError: release 1.2 cannot start") is not None
    broken.screenshot("error")
    assert (installed(app, "1.2") / ".booting").is_file()
    broken.quit()
    wait_until(lambda: not broken.running(), "the broken start has ended", WAIT_SECONDS)

    again = app.start("rollback_next_start")
    screen = again.wait_for(lambda screen: screen.with_text("Release 1.0"), "the last good version")
    assert screen.with_text("Active bundle 1.0") is not None
    assert (installed(app, "1.2") / ".bad").read_text(encoding="utf-8") == "startup failed\n"
    assert not (installed(app, "1.2") / ".booting").exists()
    # The service still offers 1.2, and so does the app: "Perbarui" would
    # install it afresh, and its next failed start would be rolled back again.
    again.wait_for(lambda screen: screen.with_text("Versi 1.2 tersedia"), "the offer, after the rollback")


def install_through_the_offer(running, version):
    running.wait_for(lambda screen: screen.with_text(f"Versi {version} tersedia"), f"the offer of {version}")
    running.click(running.screen().with_text("Perbarui"))
    done = running.wait_for(lambda screen: screen.with_text("Mulai ulang"), "the final dialog")
    assert done.with_text("Pembaruan siap digunakan.") is not None


def test_a_release_whose_start_failed_once_is_offered_again_and_the_restart_runs_it(packaged_app, releases, service):
    releases.publish("1.2", {"release_page.py": release_page_failing_its_first_start("1.2")})
    app = updating_app(packaged_app, releases, service.base_url, service.ca_path)
    running = app.start("failed_once")
    install_through_the_offer(running, "1.2")
    running.click(running.screen().with_text("Mulai ulang"))

    failed = running.follow_relaunch("failed_once_first_start")
    error = failed.wait_for(lambda screen: screen.named("boot-error-view"), "the error screen")
    assert error.containing("RuntimeError: release 1.2 cannot start yet") is not None
    failed.quit()
    wait_until(lambda: not failed.running(), "the failed start has ended", WAIT_SECONDS)

    # Rolled back; the same version is offered again, and this time the
    # dialog's promise holds: the restart comes back as 1.2.
    again = app.start("failed_once_rolled_back")
    again.wait_for(lambda screen: screen.with_text("Release 1.0"), "the last good version")
    assert (installed(app, "1.2") / ".bad").is_file()
    install_through_the_offer(again, "1.2")
    relaunched = restart_into(again, "failed_once_relaunched", "1.2")
    relaunched.screenshot("second-chance")
    assert [request.kind for request in service.requests].count("bundle") == 2
