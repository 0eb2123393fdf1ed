"""The input controls and the long list, used as a user would: real clicks and
key presses under Xvfb, the program printing what it received.

Per control: what the user does reaches Python (the control's value is already
up to date when the handler runs), what Python sets reaches the screen, and a
disabled control takes no input."""

from __future__ import annotations

import base64
import re

import pytest

CONTROLS_PAGE = """
    import tavo

    ROWS = 2000


    def main(page):
        page.title = "Input controls"

        def report(event):
            # The handler reads the control, not the event: the value must already be there.
            print(f"EVENT {type(event.control).__name__} {event.name} value={event.control.value!r} data={event.data!r}", flush=True)

        name = tavo.TextField(label="Name", hint_text="Your name", on_change=report, on_submit=report,
                              on_focus=report, on_blur=report)
        secret = tavo.TextField(label="Secret", password=True, max_length=3, on_change=report)
        story = tavo.TextField(label="Story", multiline=True, min_lines=2, max_lines=4, max_length=12, on_change=report)
        locked = tavo.TextField(label="Locked", value="keep", disabled=True, on_change=report)
        tick = tavo.Checkbox("Tick", tristate=True, on_change=report)
        locked_tick = tavo.Checkbox("Locked tick", disabled=True, on_change=report)

        def report_locked(event):
            print(f"LOCKED {type(event.control).__name__} {event.name} {event.data!r}", flush=True)

        disabled_controls = [
            tavo.Switch("Locked switch", disabled=True, on_change=report_locked),
            tavo.Dropdown([tavo.DropdownOption("a", "Locked option")], label="Locked colour", disabled=True,
                          on_change=report_locked),
            tavo.RadioGroup(tavo.Row([tavo.Radio("x", label="Locked radio")]), disabled=True, on_change=report_locked),
            tavo.Container(tavo.Slider(value=0.5, disabled=True, on_change=report_locked), width=120),
            tavo.OutlinedButton("Locked button", disabled=True, on_click=report_locked),
        ]
        power = tavo.Switch("Power", on_change=report)
        colour = tavo.Dropdown([tavo.DropdownOption("r", "Red"), tavo.DropdownOption("g", "Green")], label="Colour",
                               on_change=report)
        level = tavo.Slider(min=0, max=10, divisions=10, value=5, on_change=report, on_change_end=report)
        size = tavo.RadioGroup(tavo.Row([tavo.Radio("s", label="Small"), tavo.Radio("m", label="Medium"),
                                         tavo.Radio("l", label="Large")]), value="m", on_change=report)
        def report_tab(event):
            print(f"EVENT Tabs change selected_index={event.control.selected_index!r} data={event.data!r}", flush=True)

        tabs = tavo.Tabs([tavo.Tab("First", tavo.Text("first content")), tavo.Tab("Second", tavo.Text("second content"))],
                         on_change=report_tab)
        def report_image(event):
            print(f"IMAGE ERROR {event.control.width} {event.data}", flush=True)

        pictures = [
            tavo.Image("pixel.png", width=40, height=30, fit="cover", on_error=report_image),
            tavo.Image("missing.png", width=31, height=20, on_error=report_image),
            tavo.Image.from_bytes(b"not a picture", width=32, height=20, on_error=report_image),
            tavo.Image("escape.png", width=33, height=20, on_error=report_image),
        ]
        rows = [tavo.Text(f"Row {index}") for index in range(ROWS)]
        listing = tavo.ListView(rows, spacing=2, height=200, auto_scroll=True)

        def from_python(_event):
            name.value = "from python"
            tick.value = True
            power.value = True
            colour.value = "g"
            level.value = 8
            size.value = "s"
            tabs.selected_index = 0
            pictures[1].height = 21  # the same source again: not reported again
            rows[1].value = "Row one changed"
            page.update()

        async def focus_name(_event):
            await name.focus()

        added = [ROWS]

        def add_row(_event):
            listing.controls.append(tavo.Text(f"Row {added[0]}"))
            added[0] += 1
            page.update()

        def remove_first(_event):
            listing.controls.pop(0)
            page.update()

        def drop_list(_event):
            page.controls.remove(listing)
            page.update()

        def read_values(_event):
            print(f"VALUES name={name.value!r} secret={secret.value!r} story={story.value!r} tick={tick.value!r}"
                  f" power={power.value!r} colour={colour.value!r} level={level.value!r}", flush=True)

        page.add(
            tavo.Row([name, secret, story, locked]),
            tavo.Row([tick, locked_tick, power, colour, tavo.Container(level, width=200), size]),
            tavo.Row([
                tavo.FilledButton("From Python", on_click=from_python),
                tavo.OutlinedButton("Focus name", on_click=focus_name),
                tavo.TextButton("Add row", on_click=add_row),
                tavo.TextButton("Remove first", on_click=remove_first),
                tavo.TextButton("Drop list", on_click=drop_list),
                tavo.IconButton("document-save-symbolic", tooltip="Read values", on_click=read_values),
                tabs,
            ]),
            tavo.Row(pictures + disabled_controls),
            tavo.Divider(),
            listing,
        )


    tavo.app(main)
"""


# A 2 by 2 red PNG.
PIXEL_PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg=="
)


@pytest.fixture(scope="module")
def controls_app(module_packaged_app, tmp_path_factory):
    app = module_packaged_app()
    app.install_program(CONTROLS_PAGE)
    assets = app.app_directory / "assets"
    (assets / "pixel.png").write_bytes(PIXEL_PNG)
    outside = tmp_path_factory.mktemp("outside") / "secret.png"
    outside.write_bytes(PIXEL_PNG)
    # A link inside the assets folder to a file outside it.
    (assets / "escape.png").symlink_to(outside)
    running = app.start("input_controls")
    running.wait_for(lambda screen: screen.with_text("Row 0"), "the page")
    return running


def events(running, control: str, name: str) -> list[str]:
    pattern = re.compile(rf"^EVENT {control} {name} (.*)$", re.M)
    return pattern.findall(running.output(whole=True))


def field(screen, label: str) -> dict:
    """The text entry (or text view) of the field labelled `label`."""
    caption = screen.with_text(label)
    assert caption is not None, label
    entries = [node for node in screen.shown() if "entry_text" in node and node["y"] > caption["y"]]
    return min(entries, key=lambda node: (node["y"] - caption["y"]) + abs(node["x"] - caption["x"]))


def widget_of(screen, gtk_type: str, near: dict) -> dict:
    """The widget of that GTK type nearest to `near` (a subclass made in C++ counts)."""
    found = [node for node in screen.shown() if node["type"].removeprefix("gtkmm__") == gtk_type]
    return min(found, key=lambda node: abs(node["x"] - near["x"]) + abs(node["y"] - near["y"]))


def test_typing_reaches_python_before_the_handler_and_enter_submits(controls_app):
    running = controls_app
    running.click(field(running.screen(), "Name"))
    running.type_text("Ada")
    running.wait_for_output(lambda out: "EVENT TextField change value='Ada'" in out, "the typed name")
    changes = events(running, "TextField", "change")
    # One change per key press, each with the text so far, already in `value`.
    assert changes[-3:] == [f"value={text!r} data={text!r}" for text in ("A", "Ad", "Ada")]
    assert events(running, "TextField", "focus")
    running.press("Return")
    running.wait_for_output(lambda out: "EVENT TextField submit value='Ada'" in out, "the submit on Enter")

    running.click(field(running.screen(), "Secret"))
    running.type_text("pw1")
    running.wait_for_output(lambda out: "EVENT TextField change value='pw1'" in out, "the password")
    # Its length stops at 3 characters.
    running.type_text("9")
    before = running.output(whole=True)
    running.click(running.screen().named("IconButton#" + icon_button_id(running)))
    running.wait_for_output(lambda out: "VALUES" in out[len(before):], "the values read")
    assert "secret='pw1'" in running.output(whole=True)[len(before):]
    assert "pw19" not in running.output(whole=True)
    running.click(field(running.screen(), "Secret"))
    assert events(running, "TextField", "blur"), "leaving the name field sends blur"

    # Several lines: Enter starts a line, and the length stops at 12 characters.
    running.click(field(running.screen(), "Story"))
    running.type_text("one")
    running.press("Return")
    running.type_text("two three four")
    running.wait_for_output(lambda out: "EVENT TextField change value='one\\ntwo thre'" in out, "the story")
    assert field(running.screen(), "Story")["entry_text"] == "one\ntwo thre"
    assert not events(running, "TextField", "submit")[1:], "Enter in several lines is a line, not a submit"


def test_a_disabled_field_and_checkbox_take_no_input(controls_app):
    running = controls_app
    before = running.output(whole=True)
    locked = field(running.screen(), "Locked")
    running.click(locked)
    running.type_text("xyz")
    running.click(running.screen().with_text("Locked tick"))
    running.click(running.screen().named("IconButton#" + icon_button_id(running)))
    running.wait_for_output(lambda out: "VALUES" in out[len(before):], "the values read")
    assert field(running.screen(), "Locked")["entry_text"] == "keep"
    assert "EVENT TextField change value='keepxyz'" not in running.output(whole=True)
    assert "EVENT Checkbox change" not in running.output(whole=True)[len(before):]


@pytest.mark.parametrize(
    ("gtk_type", "label"),
    [("GtkSwitch", "Locked switch"), ("GtkDropDown", "Locked colour"), ("GtkCheckButton", "Locked radio"),
     ("GtkScale", "Locked button"), ("GtkButton", "Locked button")],
)
def test_disabled_controls_take_no_clicks_nor_keys(controls_app, gtk_type, label):
    running = controls_app
    screen = running.screen()
    target = widget_of(screen, gtk_type, screen.with_text(label))
    assert target["sensitive"] is False
    running.click(target)
    running.press("space", "Right")
    # Something the program hears after the clicks, so they have been handled by then.
    before = running.output(whole=True)
    running.click(running.screen().named("IconButton#" + icon_button_id(running)))
    running.wait_for_output(lambda out: "VALUES" in out[len(before):], "the values read")
    assert "LOCKED" not in running.output(whole=True)


def icon_button_id(running) -> str:
    node = next(node for node in running.screen().shown() if node.get("name", "").startswith("IconButton#"))
    return node["name"].split("#")[1]


def test_choices_reach_python_in_their_order(controls_app):
    running = controls_app
    screen = running.screen()
    tick = widget_of(screen, "GtkCheckButton", screen.with_text("Tick"))
    for _ in range(3):
        running.click(tick)
    running.wait_for_output(lambda out: len(events(running, "Checkbox", "change")) >= 3, "three clicks on the checkbox")
    # A checkbox with a third state goes false, true, neither, false.
    assert events(running, "Checkbox", "change")[:3] == ["value=True data=True", "value=None data=None",
                                                          "value=False data=False"]

    screen = running.screen()
    running.click(widget_of(screen, "GtkSwitch", screen.with_text("Power")))
    running.wait_for_output(lambda out: "EVENT Switch change value=True" in out, "the switch")

    screen = running.screen()
    running.click(widget_of(screen, "GtkDropDown", screen.with_text("Colour")))
    running.wait_for(lambda s: s.with_text("Green"), "the open drop-down")
    running.click(running.screen().with_text("Green"))
    running.wait_for_output(lambda out: events(running, "Dropdown", "change"), "the chosen colour")
    # What Python holds is the key of the option the drop-down shows (a popover's
    # place on screen is its own surface's, so which row the click hit is not fixed).
    screen = running.wait_for(lambda s: widget_of(s, "GtkDropDown", s.with_text("Colour"))["selected"] is not None,
                              "the chosen option shown")
    selected = widget_of(screen, "GtkDropDown", screen.with_text("Colour"))["selected"]
    key = ["r", "g"][selected]
    assert events(running, "Dropdown", "change")[-1] == f"value={key!r} data={key!r}"

    screen = running.screen()
    assert widget_of(screen, "GtkCheckButton", screen.with_text("Medium"))["active"] is True
    running.click(widget_of(screen, "GtkCheckButton", screen.with_text("Large")))
    running.wait_for_output(lambda out: "EVENT RadioGroup change value='l'" in out, "the picked radio")
    screen = running.wait_for(lambda s: not widget_of(s, "GtkCheckButton", s.with_text("Medium"))["active"],
                              "the other radio unpicked")
    assert widget_of(screen, "GtkCheckButton", screen.with_text("Large"))["active"] is True

    screen = running.screen()
    scale = next(node for node in screen.shown() if node["type"].removeprefix("gtkmm__") == "GtkScale")
    running.click(scale)
    running.press("Right")
    running.wait_for_output(lambda out: events(running, "Slider", "change_end"), "the end of the slider's move")
    change_end = events(running, "Slider", "change_end")[-1]
    # Steps of one between 0 and 10: the value is a whole step.
    value = float(change_end.split()[0].removeprefix("value="))
    assert value == round(value) and 0 <= value <= 10
    assert events(running, "Slider", "change")[-1].startswith(f"value={value!r}")


def test_what_python_sets_reaches_the_screen_and_focus_moves(controls_app):
    running = controls_app
    screen = running.screen()
    assert screen.with_text("first content") and not screen.with_text("second content")
    running.click(screen.with_text("Second"))
    running.wait_for_output(lambda out: "EVENT Tabs change selected_index=1 data=1" in out, "the tab switch")
    running.wait_for(lambda s: s.with_text("second content") and not s.with_text("first content"), "the second tab")

    running.click(running.screen().with_text("From Python"))
    screen = running.wait_for(lambda s: s.with_text("Row one changed"), "the changed row")
    assert field(screen, "Name")["entry_text"] == "from python"
    assert widget_of(screen, "GtkCheckButton", screen.with_text("Tick"))["active"] is True
    assert widget_of(screen, "GtkSwitch", screen.with_text("Power"))["active"] is True
    assert widget_of(screen, "GtkDropDown", screen.with_text("Colour"))["selected"] == 1
    assert next(node for node in screen.shown() if node["type"].removeprefix("gtkmm__") == "GtkScale")["value"] == 8
    assert widget_of(screen, "GtkCheckButton", screen.with_text("Small"))["active"] is True
    assert widget_of(screen, "GtkCheckButton", screen.with_text("Large"))["active"] is False
    running.wait_for(lambda s: s.with_text("first content") and not s.with_text("second content"), "the first tab again")
    # A value the program sets is not reported back as the user's change.
    assert "value='from python' data='from python'" not in running.output(whole=True)

    running.click(screen.with_text("Focus name"))
    running.wait_for(lambda s: field(s, "Name")["has_focus"], "the focus in the name field")
    running.press("End")
    running.type_text("!")
    running.wait_for_output(lambda out: "EVENT TextField change value='from python!'" in out, "typing after focus()")


def test_the_long_list_builds_only_the_rows_on_screen(controls_app):
    running = controls_app
    screen = running.screen()
    row_labels = [text for text in screen.texts() if text.startswith("Row ")]
    # 2000 rows in 200 pixels: a few dozen at most have widgets.
    assert 3 < len(row_labels) < 100, row_labels
    assert "Row 1999" not in row_labels

    running.click(screen.with_text("Remove first"))
    running.wait_for(lambda s: s.with_text("Row 0") is None, "the first row removed")
    running.click(running.screen().with_text("Add row"))
    # The view follows the end as rows are added only once it is there; scroll there with the keyboard.
    listing = next(node for node in running.screen().shown() if node["type"].removeprefix("gtkmm__") == "GtkListView")
    running.click({**listing, "height": 20})
    running.press("ctrl+End")
    running.wait_for(lambda s: s.with_text("Row 2000"), "the end of the list")
    running.click(running.screen().with_text("Add row"))
    running.wait_for(lambda s: s.with_text("Row 2001"), "the added row, in view by itself")
    texts = [text for text in running.screen().texts() if text.startswith("Row ")]
    assert len(texts) < 100

    # The list and the rows it built go; the app carries on.
    running.click(running.screen().with_text("Drop list"))
    running.wait_for(lambda s: not any(text.startswith("Row ") for text in s.texts()), "the list gone")
    assert running.running()


def test_images_show_or_leave_an_empty_box_and_say_why_once(controls_app):
    running = controls_app
    screen = running.screen()
    pictures = sorted((node for node in screen.shown() if node["type"].removeprefix("gtkmm__") == "GtkPicture"),
                      key=lambda node: node["x"])
    # Every box has the size asked for, shown or not.
    assert [(node["width"], node["height"], node["has_picture"]) for node in pictures] == [
        (40, 30, True), (31, 21, False), (32, 20, False), (33, 20, False)]
    reasons = sorted(re.findall(r"^IMAGE ERROR (\d+) (.*)$", running.output(whole=True), re.M))
    # One report each, though the missing picture's description changed since.
    assert [width for width, _ in reasons] == ["31", "32", "33"], reasons
    assert reasons[0][1] == 'no file "missing.png" in the app\'s assets folder'
    assert reasons[1][1].startswith("the picture cannot be decoded: ")
    assert reasons[2][1] == '"escape.png" leads out of the app\'s assets folder'
