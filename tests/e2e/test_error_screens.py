"""Start-up failures shown on the boot screen's error view."""

from programs import COUNTER_PAGE, PAGE_FUNCTION_RAISES, RAISES_BEFORE_READY


def test_a_program_that_raises_shows_its_traceback_and_copy_puts_it_on_the_clipboard(packaged_app):
    app = packaged_app()
    app.install_program(RAISES_BEFORE_READY)
    running = app.start("program_raises")

    screen = running.wait_for(lambda screen: screen.named("boot-error-view"), "the error view")
    assert screen.with_text("Error running app") is not None
    message = screen.containing("ValueError: boom from the program")
    assert message is not None and message["selectable"]
    assert message["text"].startswith("about to fail\n")
    assert "Traceback (most recent call last):" in message["text"]
    assert screen.with_text("Copied to clipboard") is None
    running.screenshot("error-view")

    running.click(screen.with_text("Copy"))
    copied = running.wait_for(lambda screen: screen.with_text("Copied to clipboard"), "the copy note")
    assert running.clipboard() == message["text"]
    assert copied.containing("ValueError: boom from the program") is not None
    # The note goes after 4 seconds; the error stays.
    running.wait_for(lambda screen: screen.with_text("Copied to clipboard") is None, "the note gone", timeout=15)
    assert running.screen().with_text("Error running app") is not None
    assert running.running(), "an error keeps the app open for the user to read"


def test_a_failed_preparation_shows_its_error_and_starts_no_python(packaged_app, tmp_path):
    app = packaged_app()
    app.install_program(COUNTER_PAGE)
    marker = tmp_path / "python-ran"
    # The data directory cannot be made inside a file.
    blocked = tmp_path / "not-a-folder"
    blocked.write_text("", encoding="utf-8")
    running = app.start("prepare_fails", XDG_DATA_HOME=str(blocked), E2E_MARKER=str(marker))

    screen = running.wait_for(lambda screen: screen.named("boot-error-view"), "the error view")
    assert screen.with_text("Error starting app") is not None
    assert screen.containing("Not a directory") is not None
    running.screenshot("prepare-error")
    assert running.screen().named("boot-error-view") is not None, "the error stays until the app is closed"
    # Once the process has ended, nothing it started can still write.
    running.quit()
    assert running.wait_exit() == 0
    assert not marker.exists(), "no Python program starts after a failed preparation"
    assert not app.console_file.exists()


def test_a_page_function_that_raises_shows_its_traceback_on_the_page(packaged_app):
    app = packaged_app()
    app.install_program(PAGE_FUNCTION_RAISES)
    running = app.start("page_function_raises")

    screen = running.wait_for(lambda screen: screen.with_text("Error building the page"), "the failure on the page")
    report = screen.containing("LookupError: no such page")
    assert report is not None and report["text"].startswith("Traceback (most recent call last):")
    assert screen.with_text("half a page") is None
    assert screen.named("boot-error-view") is None, "the app started; its page shows the failure"
    running.screenshot("page-failure")
    # Still printed, so the console file has it too.
    console = app.console_file.read_text(encoding="utf-8")
    assert "tavo: main failed:" in console and "LookupError: no such page" in console
