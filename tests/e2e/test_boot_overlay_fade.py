"""The boot overlay's fade, with App libraries built with other boot screen options."""

from programs import COUNTER_PAGE


def test_a_fade_of_300_ms_ends_with_the_overlay_gone_and_the_options_colour_the_boot_screen(packaged_app, tmp_path):
    app = packaged_app("fade300")
    app.install_program(COUNTER_PAGE)
    gate = tmp_path / "gate"
    running = app.start("fade300", E2E_GATE=str(gate))

    booting = running.wait_for(lambda screen: screen.visible and screen.named("boot-loading-view"), "the boot screen")
    # "spinner_size" 40 and the start-up stage's "startup_message".
    spinner = next(node for node in booting.shown() if "spinning" in node)
    assert spinner["spinning"] and (spinner["allocated_width"], spinner["allocated_height"]) == (40, 40)
    assert booting.with_text("Starting the app") is not None
    running.screenshot("dark-boot-screen")

    gate.touch()
    running.wait_for(lambda screen: screen.with_text("Hello from Python"), "the page")
    # 300 ms is too short to be sure of a reading mid-fade; the long fade below
    # is where the fade itself is seen.
    running.wait_for(lambda screen: screen.named("boot-overlay") is None, "the overlay gone", timeout=10)


def test_clicks_reach_the_app_through_the_fading_overlay(packaged_app):
    app = packaged_app("long_fade")
    app.install_program(COUNTER_PAGE)
    running = app.start("long_fade")

    # Without a fade the overlay would go at once and this would never be seen.
    fading = running.wait_for(
        lambda screen: screen.with_text("Hello from Python")
        and screen.named("boot-overlay")
        and 0.0 < screen.named("boot-overlay")["drawn_opacity"] < 1.0,
        "the page under the fading overlay",
    )
    overlay = fading.named("boot-overlay")
    assert not overlay["targetable"], "pointer events pass through while the overlay fades"
    # The overlay covers the whole window, the button included.
    button = fading.with_text("Add one")
    assert overlay["x"] <= button["x"] and overlay["y"] <= button["y"]
    assert overlay["x"] + overlay["width"] >= button["x"] + button["width"]
    running.click(button)
    during = running.wait_for(lambda screen: screen.with_text("Count: 1"), "the click's effect", timeout=10)
    assert during.named("boot-overlay") is not None, "the click landed while the overlay was still there"
    # Last: drawing the window while the overlay fades can take seconds under
    # load, which the click must not wait for.
    running.screenshot("clicked-through")
