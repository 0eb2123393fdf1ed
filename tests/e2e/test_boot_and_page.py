"""A packaged start: the boot screen covers start-up, then the program's page shows."""

from programs import COUNTER_PAGE

PLUGIN_ORDER = [
    "BatteryStatusPlugin",
    "NetworkConnectivityPlugin",
    "DeviceInformationPlugin",
    "FilePickerPlugin",
    "PackageInformationPlugin",
    "PasteboardPlugin",
    "ScreenBrightnessPlugin",
    "ScreenInformationPlugin",
    "PythonEmbeddingPlugin",
    "SharingPlugin",
    "KeyValuePreferencesPlugin",
    "UrlLauncherPlugin",
    "WakeLockPlugin",
    "WebViewPlugin",
    "WindowManagerPlugin",
]


def test_boot_screen_then_the_programs_page(packaged_app, tmp_path):
    app = packaged_app()
    app.install_program(COUNTER_PAGE)
    gate = tmp_path / "gate"
    running = app.start("boot_then_page", E2E_GATE=str(gate))

    # This build's options are empty: the loading view is blank.
    booting = running.wait_for(
        lambda screen: screen.visible and screen.named("boot-screen") and screen.has("boot-loading-view"),
        "the boot screen",
    )
    assert booting.texts() == []
    assert booting.window["plugins"] == PLUGIN_ORDER
    # The frame of the interface description, not the size of the engine's view.
    assert (booting.window["width"], booting.window["height"]) == (960, 640)
    assert booting.named("boot-overlay")["drawn_opacity"] == 1.0
    assert booting.with_text("Hello from Python") is None
    running.screenshot("boot-screen")

    gate.touch()
    page = running.wait_for(lambda screen: screen.with_text("Hello from Python"), "the page")
    # Without "fade_out_duration" the overlay goes at once when the app is ready.
    assert page.named("boot-overlay") is None
    assert page.window["title"] == "E2E counter"
    assert (page.window["width"], page.window["height"]) == (960, 640)
    running.screenshot("page")

    running.click(page.with_text("Add one"))
    running.wait_for(lambda screen: screen.with_text("Count: 1"), "the count after a click")
    assert running.running()
    # A page without a web view never maps WebKit (it comes with the first one).
    with open(f"/proc/{running.probe('tree')['pid']}/maps") as maps:
        mapped = maps.read()
    assert "libcorvane_windowed_app.so" in mapped
    assert "libwebkitgtk" not in mapped and "libApp_webview.so" not in mapped


def test_the_window_stays_hidden_when_the_environment_asks(packaged_app, tmp_path):
    app = packaged_app()
    app.install_program(COUNTER_PAGE)
    main_ran = tmp_path / "main-ran"
    running = app.start("hidden_window", TAVO_HIDE_WINDOW_ON_START="", E2E_MAIN_MARKER=str(main_ran))
    # The program still runs and serves: the page exists, only the window is hidden.
    running.wait_for_file(main_ran, "the program's page function")
    for _ in range(10):
        assert not running.screen().visible
    assert running.running()
