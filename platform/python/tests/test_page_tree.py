"""The page tree sends what changed, found from the controls that say they changed,
and what the client builds from its patches is always the page as it is."""

import json
import random
import threading
import types

import pytest

import tavo
from tavo.page_tree import PageTree


def _page():
    session = types.SimpleNamespace(ended=False, loop_thread_id=None)
    return tavo.Page(session, loop=None, platform="linux", theme="light", width=800, height=600)


class Client:
    """What a client keeps of the page: id -> description, patched as the protocol says."""

    def __init__(self):
        self.descriptions = {}

    def apply(self, patch):
        changed, removed, edits = patch
        for text in changed:
            description = json.loads(text)
            self.descriptions[description["id"]] = description
        for text in edits:
            edit = json.loads(text)
            children = self.descriptions[edit["id"]]["children"]
            ids = children.get(edit["slot"], [])
            assert edit["at"] + edit["remove"] <= len(ids)
            ids[edit["at"] : edit["at"] + edit["remove"]] = edit["insert"]
            children[edit["slot"]] = ids
            if not ids:
                del children[edit["slot"]]
        for control_id in removed:
            del self.descriptions[control_id]
        return patch

    def shape(self, control_id=0):
        """The tree under `control_id` without its ids, so it compares with a fresh encoding."""
        description = self.descriptions[control_id]
        return (
            description["type"],
            description["props"],
            {slot: [self.shape(child) for child in ids] for slot, ids in description["children"].items()},
        )

    def reachable(self, control_id=0):
        found = {control_id}
        for ids in self.descriptions[control_id]["children"].values():
            for child in ids:
                found |= self.reachable(child)
        return found


def _fresh_shape(page):
    """The page as a client that registers now would see it."""
    client = Client()
    client.apply(PageTree().changes(page))
    return client.shape()


def _assert_client_shows(client, page, tree):
    assert client.shape() == _fresh_shape(page)
    # Nothing left over that the client keeps but can no longer reach.
    assert client.reachable() == set(client.descriptions)
    # And the ids the program knows are the ones the client has.
    for control_id in client.descriptions:
        assert tree.id_of(tree.control(control_id)) == control_id


class CountingText(tavo.Text):
    """A Text that counts how often its description is read."""

    type_name = "Text"
    reads = 0

    def wire_props(self):
        CountingText.reads += 1
        return super().wire_props()


def test_one_changed_row_of_a_long_list_is_the_only_control_read():
    page, tree = _page(), PageTree()
    rows = [CountingText(f"row {index}") for index in range(10_000)]
    page.controls.append(tavo.ListView(rows))
    tree.changes(page)
    CountingText.reads = 0
    rows[5000].value = "changed"
    changed, removed, _ = tree.changes(page)
    assert CountingText.reads == 1
    assert [json.loads(text)["props"]["value"] for text in changed] == ["changed"] and removed == []
    assert tree.changes(page) == ([], [], []) and CountingText.reads == 1


def test_changes_between_two_updates_send_the_last_value_once_or_nothing_when_undone():
    page, tree, client = _page(), PageTree(), Client()
    text = tavo.Text("a")
    page.controls.append(text)
    client.apply(tree.changes(page))
    text.value = "b"
    text.value = "c"
    (changed,) = client.apply(tree.changes(page))[0]
    assert json.loads(changed)["props"]["value"] == "c"
    text.value = "d"
    text.value = "c"
    assert tree.changes(page) == ([], [], [])


def test_a_change_inside_a_row_of_a_list_is_sent():
    page, tree, client = _page(), PageTree(), Client()
    label = tavo.Text("inside")
    rows = [tavo.Row([tavo.Text(f"row {index}")]) for index in range(50)]
    rows[10] = tavo.Row([tavo.Container(content=label)])
    page.controls.append(tavo.ListView(rows))
    client.apply(tree.changes(page))
    label.value = "changed"
    changed, removed, edits = client.apply(tree.changes(page))
    assert [json.loads(text)["id"] for text in changed] == [tree.id_of(label)] and removed == []
    # A new control put inside a row, two levels down.
    rows[20].controls[0] = tavo.Container(content=tavo.Text("new"))
    client.apply(tree.changes(page))
    _assert_client_shows(client, page, tree)


def test_a_control_moved_between_parents_keeps_its_id_and_the_old_parent_lets_it_go():
    page, tree, client = _page(), PageTree(), Client()
    moving = tavo.Text("moving")
    left, right = tavo.Column([moving]), tavo.Column()
    page.controls.extend([left, right])
    client.apply(tree.changes(page))
    moving_id = tree.id_of(moving)
    left.controls.remove(moving)
    right.controls.append(moving)
    changed, removed, edits = client.apply(tree.changes(page))
    assert removed == [] and tree.id_of(moving) == moving_id
    assert {json.loads(text)["id"] for text in changed} == {tree.id_of(left), tree.id_of(right)}
    # Into a column that is new itself, out of a row that goes away.
    right_id = tree.id_of(right)
    page.controls.remove(right)
    page.controls.append(tavo.Column([tavo.Container(content=moving)]))
    changed, removed, edits = client.apply(tree.changes(page))
    assert removed == [right_id] and tree.id_of(moving) == moving_id
    _assert_client_shows(client, page, tree)


def test_a_control_removed_and_placed_again_comes_back_with_a_new_id_and_its_changes():
    page, tree, client = _page(), PageTree(), Client()
    text = tavo.Text("a")
    column = tavo.Column([text])
    page.controls.append(column)
    client.apply(tree.changes(page))
    first_id = tree.id_of(text)
    column.controls.clear()
    assert client.apply(tree.changes(page))[1] == [first_id]
    # Changed while off the page: nobody is told, and the change arrives with it.
    text.value = "changed while away"
    assert tree.changes(page) == ([], [], [])
    column.controls.append(text)
    client.apply(tree.changes(page))
    assert tree.id_of(text) not in (None, first_id)
    assert client.descriptions[tree.id_of(text)]["props"]["value"] == "changed while away"
    # Removed and placed again between two updates: it stays what it was.
    column.controls.remove(text)
    column.controls.insert(0, text)
    second_id = tree.id_of(text)
    assert tree.changes(page) == ([], [], []) and tree.id_of(text) == second_id


def test_a_row_changed_and_removed_in_one_update_is_only_removed():
    page, tree, client = _page(), PageTree(), Client()
    rows = [tavo.Text(f"row {index}") for index in range(5)]
    view = tavo.ListView(rows)
    page.controls.append(view)
    client.apply(tree.changes(page))
    gone = tree.id_of(rows[2])
    rows[2].value = "changed"
    del view.controls[2]
    changed, removed, edits = client.apply(tree.changes(page))
    assert removed == [gone] and changed == []
    assert [json.loads(text) for text in edits] == [
        {"id": tree.id_of(view), "slot": "controls", "at": 2, "remove": 1, "insert": []}
    ]
    _assert_client_shows(client, page, tree)


def test_a_failed_update_keeps_the_change_for_the_next_one():
    page, tree, client = _page(), PageTree(), Client()
    column, title = tavo.Column(), tavo.Text("title")
    page.controls.extend([title, column])
    client.apply(tree.changes(page))
    title.value = "changed with the failed update"
    text = tavo.Text("a")
    column.controls.extend([text, text])
    with pytest.raises(ValueError, match="placed on the page twice"):
        tree.changes(page)
    column.controls.pop()
    client.apply(tree.changes(page))
    _assert_client_shows(client, page, tree)


def _random_control(chance, depth=0):
    kind = chance.choice(["text", "text", "column", "container", "list"] if depth < 3 else ["text"])
    if kind == "text":
        return tavo.Text(f"t{chance.randrange(1000)}")
    if kind == "container":
        return tavo.Container(content=_random_control(chance, depth + 1))
    members = [_random_control(chance, depth + 1) for _ in range(chance.randrange(4))]
    return tavo.Column(members) if kind == "column" else tavo.ListView(members)


def _everything_under(control):
    found = [control]
    for members in control.child_slots().values():
        for child in members:
            found.extend(_everything_under(child))
    return found


def _random_edit(chance, page):
    placed = _everything_under(page)
    lists = [(control, members) for control in placed for members in control.child_slots().values()]
    lists = [(control, getattr(control, "controls", None)) for control, _ in lists]
    lists = [(control, members) for control, members in lists if members is not None]
    texts = [control for control in placed if isinstance(control, tavo.Text)]
    edit = chance.randrange(7)
    owner, members = chance.choice(lists)
    if edit == 0 and texts:
        chance.choice(texts).value = f"v{chance.randrange(1000)}"
    elif edit == 1:
        members.insert(chance.randrange(len(members) + 1), _random_control(chance))
    elif edit == 2 and members:
        members.pop(chance.randrange(len(members)))
    elif edit == 3 and len(members) > 1:
        chance.shuffle(members)
    elif edit == 4 and members:
        # Moved to another list, unless that would put it inside itself.
        moving = members.pop(chance.randrange(len(members)))
        targets = [
            (target, target_members)
            for target, target_members in lists
            if not any(inner is target for inner in _everything_under(moving))
        ]
        target_members = chance.choice(targets)[1]
        target_members.insert(chance.randrange(len(target_members) + 1), moving)
    elif edit == 5:
        containers = [control for control in placed if isinstance(control, tavo.Container)]
        if containers:
            chance.choice(containers).content = _random_control(chance)
    elif edit == 6 and texts:
        chance.choice(texts).visible = chance.random() < 0.5


@pytest.mark.parametrize("seed", range(20))
def test_random_edits_leave_the_client_with_the_page_as_it_is(seed):
    chance = random.Random(seed)
    page, tree, client = _page(), PageTree(), Client()
    page.controls.extend(_random_control(chance) for _ in range(3))
    client.apply(tree.changes(page))
    for _ in range(40):
        for _ in range(chance.randrange(1, 4)):
            _random_edit(chance, page)
        client.apply(tree.changes(page))
        _assert_client_shows(client, page, tree)


def test_rows_a_worker_changes_while_updates_run_all_arrive():
    page, tree, client = _page(), PageTree(), Client()
    rows = [tavo.Text("0") for _ in range(200)]
    page.controls.append(tavo.ListView(rows))
    client.apply(tree.changes(page))
    done = threading.Event()

    def work():
        for step in range(1, 3000):
            rows[step % len(rows)].value = str(step)
        done.set()

    worker = threading.Thread(target=work)
    worker.start()
    while not done.is_set():
        client.apply(tree.changes(page))
    worker.join()
    client.apply(tree.changes(page))
    _assert_client_shows(client, page, tree)


def test_a_row_added_to_a_long_list_is_sent_with_an_edit_unless_the_list_changed_too():
    page, tree, client = _page(), PageTree(), Client()
    view = tavo.ListView([tavo.Text(f"row {index}") for index in range(1000)])
    page.controls.append(view)
    client.apply(tree.changes(page))
    view.controls.insert(500, tavo.Text("new"))
    changed, removed, edits = client.apply(tree.changes(page))
    new_id = tree.id_of(view.controls[500])
    assert [json.loads(text)["id"] for text in changed] == [new_id] and removed == []
    assert [json.loads(text) for text in edits] == [
        {"id": tree.id_of(view), "slot": "controls", "at": 500, "remove": 0, "insert": [new_id]}
    ]
    # A property of the list changed as well: its description goes whole.
    view.controls.append(tavo.Text("last"))
    view.spacing = 4
    changed, removed, edits = client.apply(tree.changes(page))
    assert edits == [] and json.loads(changed[0])["id"] == tree.id_of(view)
    _assert_client_shows(client, page, tree)
