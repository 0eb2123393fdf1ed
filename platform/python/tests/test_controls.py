"""Controls check what they are given, and the page tree turns them into descriptions."""

import asyncio
import json
import types

import pytest

import tavo
from tavo.control import Prop
from tavo.page_tree import PageTree


@pytest.mark.parametrize(
    ("make", "error", "message"),
    [
        (lambda: tavo.Text(5), TypeError, "Text.value must be text"),
        (lambda: tavo.Text("x", weight="heavy"), ValueError, "Text.weight must be one of"),
        (lambda: tavo.Text("x", size=float("inf")), TypeError, "Text.size must be a finite number"),
        (lambda: tavo.ProgressBar(value=1.5), ValueError, "ProgressBar.value must be between 0 and 1"),
        (lambda: tavo.ProgressBar(value=True), TypeError, "ProgressBar.value must be a finite number"),
        (lambda: tavo.Column("abc"), TypeError, "Column.controls must be a list of controls"),
        (lambda: tavo.Column(horizontal_alignment="middle"), ValueError, "Column.horizontal_alignment must be one of"),
        (lambda: tavo.Container(content="text"), TypeError, "Container.content must be a control"),
        (lambda: tavo.Container(alignment="centre"), ValueError, "Container.alignment must be one of"),
        (lambda: tavo.Container(expand=0), TypeError, "Container.expand must be True, False or a positive integer"),
        (lambda: tavo.Text("x", width=-1), ValueError, "Text.width must not be negative"),
        (lambda: tavo.FilledButton("x", on_click="handler"), TypeError, "FilledButton.on_click must be callable"),
        (lambda: tavo.SnackBar(open="yes"), TypeError, "SnackBar.open must be True or False"),
        (lambda: tavo.WebView(prevent_links="https://"), TypeError, "WebView.prevent_links must be a list"),
        (lambda: tavo.WebView(prevent_links=["https://", 3]), TypeError, "an item of WebView.prevent_links"),
        (lambda: tavo.Text("x", colour="red"), TypeError, "unexpected keyword argument 'colour'"),
    ],
)
def test_wrong_values_fail_where_they_are_given(make, error, message):
    with pytest.raises(error, match=message):
        make()


def test_named_values_and_their_texts_are_the_same_on_the_wire():
    assert tavo.Column(horizontal_alignment=tavo.CrossAxisAlignment.CENTER).horizontal_alignment == "center"
    assert tavo.Column(horizontal_alignment="center").wire_props() == {"horizontal_alignment": "center"}
    assert type(tavo.Container(alignment=tavo.Alignment.CENTER).wire_props()["alignment"]) is str


def _page():
    session = types.SimpleNamespace(ended=False, loop_thread_id=None)
    return tavo.Page(session, loop=None, platform="linux", theme="light", width=800, height=600)


def _descriptions(texts):
    return [json.loads(text) for text in texts]


def test_an_unchanged_page_sends_nothing_and_ids_are_never_reused():
    page, tree = _page(), PageTree()
    first, second = tavo.Text("a"), tavo.Text("b")
    page.controls.extend([first, second])
    changed, removed, _ = tree.changes(page)
    assert [d["id"] for d in _descriptions(changed)] == [0, 1, 2] and removed == []
    assert tree.changes(page) == ([], [], [])

    page.controls.remove(first)
    third = tavo.Text("c")
    page.controls.append(third)
    changed, removed, _ = tree.changes(page)
    assert removed == [1]
    assert [(d["id"], d["type"]) for d in _descriptions(changed)] == [(0, "Page"), (3, "Text")]
    assert tree.id_of(second) == 2 and tree.id_of(first) is None and tree.control(3) is third


def test_a_changed_list_property_is_seen_even_when_changed_in_place():
    page, tree = _page(), PageTree()
    web_view = tavo.WebView("https://example.org", prevent_links=["https://ads."])
    page.controls.append(web_view)
    tree.changes(page)
    web_view.prevent_links.append("https://tracker.")
    (changed,) = _descriptions(tree.changes(page)[0])
    assert changed["props"]["prevent_links"] == ["https://ads.", "https://tracker."]


@pytest.mark.parametrize("arrangement", ["twice in a column", "inside itself", "twice on the page"])
def test_a_control_with_two_places_is_refused_and_nothing_changes(arrangement):
    page, tree = _page(), PageTree()
    text, column = tavo.Text("x"), tavo.Column()
    page.controls.append(column)
    tree.changes(page)
    if arrangement == "twice in a column":
        column.controls.extend([text, text])
    elif arrangement == "inside itself":
        column.controls.append(column)
    else:
        column.controls.append(text)
        page.controls.append(text)
    with pytest.raises(ValueError, match="is placed on the page twice"):
        tree.changes(page)
    column.controls.clear()
    if text in page.controls:
        page.controls.remove(text)
    # The failed walk kept nothing: what the client has is still the page as it is now.
    assert tree.changes(page) == ([], [], [])


class Gauge(tavo.Control):
    type_name = "Gauge"
    reading = Prop()


@pytest.mark.parametrize("reading", [{1, 2}, float("nan"), "undecodable \udcff name"])
def test_a_property_the_client_cannot_take_is_named(reading):
    page, tree = _page(), PageTree()
    gauge = Gauge()
    gauge.reading = reading
    page.controls.append(gauge)
    with pytest.raises(TypeError, match="property 'reading' of Gauge #1 cannot be sent"):
        tree.changes(page)


def test_methods_need_the_control_on_a_page_the_client_knows():
    page, tree = _page(), PageTree()
    web_view = tavo.WebView()
    page.controls.append(web_view)
    with pytest.raises(RuntimeError, match="needs the web view on a page"):
        asyncio.run(web_view.reload())
    tree.changes(page)
    page.controls.clear()
    tree.changes(page)
    with pytest.raises(RuntimeError, match="needs the web view on a page"):
        asyncio.run(web_view.reload())


@pytest.mark.parametrize(
    ("make", "error", "message"),
    [
        (lambda: tavo.TextField(5), TypeError, "TextField.value must be text"),
        (lambda: tavo.TextField(max_length=0), ValueError, "TextField.max_length must be at least 1"),
        (lambda: tavo.TextField(min_lines=1.5), TypeError, "TextField.min_lines must be a whole number"),
        (lambda: tavo.TextField(password="yes"), TypeError, "TextField.password must be True or False"),
        (lambda: tavo.TextField(on_submit=1), TypeError, "TextField.on_submit must be callable"),
        (lambda: tavo.Checkbox("x", value=None), ValueError, "Checkbox.value may be None only when tristate"),
        (lambda: tavo.Checkbox("x", value=1), TypeError, "Checkbox.value must be True or False"),
        (lambda: tavo.Switch(value="on"), TypeError, "Switch.value must be True or False"),
        (lambda: tavo.Dropdown(["a"]), TypeError, "an item of Dropdown.options is not a DropdownOption"),
        (lambda: tavo.Dropdown([tavo.DropdownOption("a"), tavo.DropdownOption("a")]), ValueError, "holds the key 'a' twice"),
        (lambda: tavo.DropdownOption(3), TypeError, "DropdownOption.key must be text"),
        (lambda: tavo.Slider(min=2, max=1), ValueError, "Slider.min must be below Slider.max"),
        (lambda: tavo.Slider(divisions=0), ValueError, "Slider.divisions must be at least 1"),
        (lambda: tavo.Slider(value=float("nan")), TypeError, "Slider.value must be a finite number"),
        (lambda: tavo.ListView("rows"), TypeError, "ListView.controls must be a list of controls"),
        (lambda: tavo.ListView(spacing=-1), ValueError, "ListView.spacing must not be negative"),
        (lambda: tavo.IconButton(5), TypeError, "IconButton.icon must be text"),
        (lambda: tavo.Icon("x", size=-2), ValueError, "Icon.size must not be negative"),
        (lambda: tavo.Divider(vertical=1), TypeError, "Divider.vertical must be True or False"),
        (lambda: tavo.OutlinedButton(on_click="x"), TypeError, "OutlinedButton.on_click must be callable"),
        (lambda: tavo.Radio(1), TypeError, "Radio.value must be text"),
        (lambda: tavo.RadioGroup("a"), TypeError, "RadioGroup.content must be a control"),
        (lambda: tavo.Tabs([tavo.Tab("a")], selected_index=-1), ValueError, "Tabs.selected_index must not be negative"),
        (lambda: tavo.Tab("a", content="x"), TypeError, "Tab.content must be a control"),
        (lambda: tavo.Image("../secret.png"), ValueError, "Image.src must be a path inside the app's assets folder"),
        (lambda: tavo.Image("/etc/passwd"), ValueError, "Image.src must be a path inside the app's assets folder"),
        (lambda: tavo.Image(src_base64="not base64!"), ValueError, "Image.src_base64 must be standard Base64"),
        (lambda: tavo.Image("a.png", src_base64="YQ=="), ValueError, "Image takes src or src_base64, not both"),
        (lambda: tavo.Image("a.png", fit="stretch"), ValueError, "Image.fit must be one of"),
        (lambda: tavo.Image.from_bytes("text"), TypeError, "Image.from_bytes\\(\\) takes bytes"),
    ],
)
def test_input_controls_refuse_wrong_values_where_they_are_given(make, error, message):
    with pytest.raises(error, match=message):
        make()


def _sending_page():
    sent = []
    session = types.SimpleNamespace(ended=False, loop_thread_id=None,
                                    send_patch=lambda changed, removed, edits: sent.append((_descriptions(changed), removed)))
    page = tavo.Page(session, loop=None, platform="linux", theme="light", width=800, height=600)
    return page, sent


def test_the_users_value_is_there_before_the_handler_and_is_not_sent_back():
    page, sent = _sending_page()
    seen = []
    field = tavo.TextField("", on_change=lambda event: seen.append((event.control.value, event.data)))
    box = tavo.Checkbox("tick", tristate=True)
    plain = tavo.TextField()  # no handler: its value follows the user all the same
    page.controls.extend([field, box, plain])
    page.flush()
    ids = {d["type"] + str(d["id"]): d["id"] for d in sent[-1][0]}
    assert all(d["props"].get("on_change") is True for d in sent[-1][0] if d["id"] != 0)
    field_id, box_id, plain_id = 1, 2, 3
    assert ids == {"Page0": 0, "TextField1": 1, "Checkbox2": 2, "TextField3": 3}

    page.dispatch_event(field_id, "change", "Ada")
    page.dispatch_event(box_id, "change", None)
    page.dispatch_event(plain_id, "change", "typed")
    assert seen == [("Ada", "Ada")]
    assert (field.value, box.value, plain.value) == ("Ada", None, "typed")
    page.flush()
    assert len(sent) == 1, "what the user changed is not sent back to the client"

    # A value the client cannot mean is ignored; the program's own change is sent.
    page.dispatch_event(field_id, "change", 42)
    assert field.value == "Ada"
    field.value = "from python"
    page.flush()
    assert [(d["id"], d["props"]["value"]) for d in sent[-1][0]] == [(field_id, "from python")]


def test_choices_take_only_values_they_can_hold_from_the_client():
    page, sent = _sending_page()
    choice = tavo.Dropdown([tavo.DropdownOption("r", "Red"), tavo.DropdownOption("g")], value="r")
    level = tavo.Slider(min=0, max=10, divisions=5)
    toggle = tavo.Switch("on")
    plain_box = tavo.Checkbox("two states")
    tabs = tavo.Tabs([tavo.Tab("a"), tavo.Tab("b")])
    page.controls.extend([choice, level, toggle, plain_box, tabs])
    page.flush()
    assert sent[0][0][1]["props"]["options"] == [{"key": "r", "text": "Red"}, {"key": "g", "text": "g"}]
    assert sent[0][0][2]["props"]["value"] == 0
    for control_id, data in [(1, "blue"), (2, "4"), (3, "yes"), (4, None), (5, 2)]:
        page.dispatch_event(control_id, "change", data)
    assert (choice.value, level.value, toggle.value, plain_box.value, tabs.selected_index) == ("r", 0, False, False, 0)
    for control_id, name, data in [(1, "change", "g"), (2, "change_end", 6), (3, "change", True), (4, "change", True),
                                   (5, "change", 1)]:
        page.dispatch_event(control_id, name, data)
    assert (choice.value, level.value, toggle.value, plain_box.value, tabs.selected_index) == ("g", 6, True, True, 1)
    page.flush()
    assert len(sent) == 1


@pytest.mark.parametrize("rows", [100, 10_000])
def test_one_row_of_a_long_list_is_sent_alone(rows):
    page, tree = _page(), PageTree()
    texts = [tavo.Text(f"row {index}") for index in range(rows)]
    page.controls.append(tavo.ListView(texts))
    tree.changes(page)
    texts[rows // 2].value = "changed"
    changed, removed, _ = tree.changes(page)
    assert [json.loads(text)["props"]["value"] for text in changed] == ["changed"] and removed == []


def test_an_image_from_bytes_carries_them_as_base64_and_its_failure_is_said(capsys):
    picture = tavo.Image.from_bytes(b"\x89PNG", width=10, fit=tavo.ImageFit.COVER)
    assert picture.wire_props() == {"src_base64": "iVBORw==", "width": 10, "fit": "cover", "on_error": True}
    page, _sent = _sending_page()
    page.controls.append(picture)
    page.flush()
    page.dispatch_event(1, "error", "the picture cannot be decoded")
    assert "Image(<bytes>) cannot be shown: the picture cannot be decoded" in capsys.readouterr().err
