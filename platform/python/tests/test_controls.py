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
    changed, removed = tree.changes(page)
    assert [d["id"] for d in _descriptions(changed)] == [0, 1, 2] and removed == []
    assert tree.changes(page) == ([], [])

    page.controls.remove(first)
    third = tavo.Text("c")
    page.controls.append(third)
    changed, removed = tree.changes(page)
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
    assert tree.changes(page) == ([], [])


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
