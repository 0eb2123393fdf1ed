"""What the client knows of one page, and the patch that brings it up to date."""

from __future__ import annotations

import json
import json.encoder
import threading
from typing import Any, NamedTuple

from .control import Control, ControlBase, ControlHost

PAGE_ID = 0


class Patch(NamedTuple):
    """What brings the client up to date: whole descriptions (UTF-8 JSON), ids that left
    the page, and edits of child lists (UTF-8 JSON) for controls that changed no other way."""

    changed: list[bytes]
    removed: list[int]
    edits: list[bytes]


class PageTree:
    """Assigns control ids and remembers what was last sent for each control.

    `changes` runs on the page's event loop thread only; `mark_changed` may be called
    from any thread (a worker changing a control).
    """

    def __init__(self) -> None:
        # Next id to hand out; ids are never reused within a session.
        self._next_id = PAGE_ID + 1
        # id(control) -> control id, for every control the client knows.
        self._ids: dict[int, int] = {}
        # control id -> control (keeps the control alive, so id(control) stays unique).
        self._controls: dict[int, ControlBase] = {}
        # control id -> its props as last sent (UTF-8 JSON).
        self._sent: dict[int, bytes] = {}
        # control id -> its child ids per non-empty slot, as last sent.
        self._children: dict[int, dict[str, list[int]]] = {}
        # control id -> the child controls of the same slots, so that a long list's
        # unchanged start and end are found by comparing them at C speed.
        self._child_objects: dict[int, dict[str, list[ControlBase]]] = {}
        # id(control) -> control, for the controls changed since the last `changes`.
        self._dirty: dict[int, ControlBase] = {}
        self._dirty_lock = threading.Lock()

    def control(self, control_id: int) -> ControlBase | None:
        return self._controls.get(control_id)

    def id_of(self, control: ControlBase) -> int | None:
        found = self._ids.get(id(control))
        return found if found is not None and self._controls.get(found) is control else None

    def mark_changed(self, control: ControlBase) -> None:
        with self._dirty_lock:
            self._dirty[id(control)] = control

    def changes(self, page: ControlHost) -> Patch:
        """What changed since the last call, on the page whose root `page` is a control too.

        Only the controls marked changed since the last call are encoded, with the
        controls newly placed under them; the whole tree is walked only the first time
        and when a known control moved to another parent.

        Raises TypeError/ValueError, changing nothing, when the tree cannot be sent
        (a control placed twice, something that is not a control, a property JSON cannot carry).
        """
        with self._dirty_lock:
            dirty, self._dirty = self._dirty, {}
        try:
            found = None
            if self._controls.get(PAGE_ID) is page:
                found = self._changed_parts(page, dirty)
            return self._everything(page) if found is None else found
        except BaseException:
            # Nothing was taken over: the same controls are still to be sent.
            with self._dirty_lock:
                dirty.update(self._dirty)
                self._dirty = dirty
            raise

    def _changed_parts(self, page: ControlHost, dirty: dict[int, ControlBase]) -> Patch | None:
        """The patch for the marked controls alone; None when a known control changed
        parents (or is placed twice), which only a walk of the whole tree sorts out."""
        # control id -> (control, encoded props, child ids, child controls) for what is to be compared or sent.
        found: dict[int, tuple[ControlBase, bytes, dict[str, list[int]], dict[str, list]]] = {}
        # Controls placed for the first time, by their new ids, and id(control) -> new id.
        added: dict[int, ControlBase] = {}
        added_ids: dict[int, int] = {}
        next_id = self._next_id
        dropped: list[int] = []
        # Known controls whose child slots changed, for the check against removals below.
        restructured: list[int] = []
        marked = []
        for node in dirty.values():
            node_id = self.id_of(node)
            if node_id is not None:
                marked.append((node_id, node))
        for node_id, node in marked:
            old_children = self._children.get(node_id, {})
            old_objects = self._child_objects.get(node_id, {})
            slots = node.child_slots()
            # Per slot, the stretch that differs from what was sent, and the ids it held.
            stretches: dict[str, tuple[int, int]] = {}
            leaving: set[int] = set()
            for slot, members in slots.items():
                start, end = _common_ends(old_objects.get(slot, []), members)
                stretches[slot] = (start, end)
                before_ids = old_children.get(slot, [])
                leaving.update(before_ids[start : len(before_ids) - end])
            children, objects, pending = {}, {}, []
            kept: set[int] = set()
            for slot, members in slots.items():
                start, end = stretches[slot]
                before_ids = old_children.get(slot, [])
                child_ids = []
                for index in range(start, len(members) - end):
                    child = members[index]
                    if not isinstance(child, Control):
                        raise TypeError(f"item {index} of {_name(node, node_id)}.{slot} is not a control: {child!r}")
                    child_id = self.id_of(child)
                    if child_id is None:
                        if id(child) in added_ids:
                            return None
                        child_id = next_id
                        next_id += 1
                        added_ids[id(child)] = child_id
                        added[child_id] = child
                        pending.append(child)
                    elif child_id in kept or child_id not in leaving:
                        return None
                    else:
                        kept.add(child_id)
                    child_ids.append(child_id)
                child_ids = before_ids[:start] + child_ids + before_ids[len(before_ids) - end :]
                if child_ids:
                    children[slot] = child_ids
                    objects[slot] = members
            if children != old_children:
                restructured.append(node_id)
                dropped.extend(leaving - kept)
            found[node_id] = (node, _encoded_props(node, node_id), children, objects)
            # The controls placed under this one for the first time, and theirs.
            while pending:
                child = pending.pop()
                child_id = added_ids[id(child)]
                # Before the control is read: a change a worker makes from now on is marked.
                child.tracked_by(self, True)
                grandchildren, grandchild_objects = {}, {}
                for slot, members in child.child_slots().items():
                    child_ids = []
                    for index, grandchild in enumerate(members):
                        if not isinstance(grandchild, Control):
                            raise TypeError(
                                f"item {index} of {_name(child, child_id)}.{slot} is not a control: {grandchild!r}"
                            )
                        if id(grandchild) in added_ids or self.id_of(grandchild) is not None:
                            return None
                        added_ids[id(grandchild)] = next_id
                        added[next_id] = grandchild
                        child_ids.append(next_id)
                        next_id += 1
                        pending.append(grandchild)
                    if child_ids:
                        grandchildren[slot] = child_ids
                        grandchild_objects[slot] = members
                found[child_id] = (child, _encoded_props(child, child_id), grandchildren, grandchild_objects)

        removed = self._subtrees(dropped)
        if any(node_id in removed for node_id in restructured):
            # A control taken off the page had its children changed too: the new ones
            # given ids above are not on the page.
            return None
        changed, edits = [], []
        for control_id, (node, props, children, _) in sorted(found.items()):
            if control_id in removed:
                continue
            if control_id in added:
                changed.append(_description(node, control_id, props, children))
                continue
            old_children = self._children.get(control_id, {})
            same_props = self._sent[control_id] == props
            if same_props and children == old_children:
                continue
            edit = _edit(control_id, old_children, children) if same_props else None
            if edit is None:
                changed.append(_description(node, control_id, props, children))
            else:
                edits.append(edit)
        removed_ids = sorted(removed)

        self._next_id = next_id
        for control_id in removed_ids:
            left = self._controls.pop(control_id)
            del self._ids[id(left)]
            del self._sent[control_id]
            self._children.pop(control_id, None)
            self._child_objects.pop(control_id, None)
            left.tracked_by(self, False)
            if isinstance(left, Control):
                left.removed_from(page)
        for control_id, control in added.items():
            self._ids[id(control)] = control_id
            self._controls[control_id] = control
        for control_id, (_, props, children, objects) in found.items():
            if control_id not in removed:
                self._sent[control_id] = props
                self._children[control_id] = children
                if objects:
                    self._child_objects[control_id] = objects
                else:
                    self._child_objects.pop(control_id, None)
        for control in added.values():
            if isinstance(control, Control):
                control.placed_on(page)
        return Patch(changed, removed_ids, edits)

    def _subtrees(self, roots: list[int]) -> set[int]:
        """The ids of `roots` and of everything under them, as last sent."""
        found: set[int] = set()
        pending = list(roots)
        while pending:
            control_id = pending.pop()
            found.add(control_id)
            for ids in self._children.get(control_id, {}).values():
                pending.extend(ids)
        return found

    def _everything(self, page: ControlHost) -> Patch:
        """The patch from a walk of the whole tree."""
        ids: dict[int, int] = {id(page): PAGE_ID}
        reachable: dict[int, ControlBase] = {PAGE_ID: page}
        encoded: dict[int, bytes] = {}
        all_children: dict[int, dict[str, list[int]]] = {}
        all_objects: dict[int, dict[str, list[ControlBase]]] = {}
        pending: list[ControlBase] = [page]
        next_id = self._next_id
        while pending:
            node = pending.pop()
            node_id = ids[id(node)]
            # Before the node is read: a change a worker makes from now on is marked.
            node.tracked_by(self, True)
            children: dict[str, list[int]] = {}
            for slot, members in node.child_slots().items():
                child_ids = []
                for index, child in enumerate(members):
                    if not isinstance(child, Control):
                        raise TypeError(
                            f"item {index} of {_name(node, node_id)}.{slot} is not a control: {child!r}"
                        )
                    if id(child) in ids:
                        raise ValueError(f"{child!r} is placed on the page twice; a control has one place only")
                    child_id = self._ids.get(id(child))
                    if child_id is None or self._controls.get(child_id) is not child:
                        child_id = next_id
                        next_id += 1
                    ids[id(child)] = child_id
                    reachable[child_id] = child
                    child_ids.append(child_id)
                    pending.append(child)
                if child_ids:
                    children[slot] = child_ids
                    all_objects.setdefault(node_id, {})[slot] = members
            all_children[node_id] = children
            encoded[node_id] = _encoded_props(node, node_id)

        changed = [
            _description(reachable[control_id], control_id, props, all_children[control_id])
            for control_id, props in sorted(encoded.items())
            if self._sent.get(control_id) != props or self._children.get(control_id) != all_children[control_id]
        ]
        removed = sorted(control_id for control_id in self._sent if control_id not in reachable)
        self._next_id = next_id
        for control_id in removed:
            left = self._controls.get(control_id)
            if left is not None:
                left.tracked_by(self, False)
            if isinstance(left, Control):
                left.removed_from(page)
        for control_id, control in reachable.items():
            if isinstance(control, Control):
                control.placed_on(page)
        self._ids = ids
        self._controls = reachable
        self._sent = encoded
        self._children = all_children
        self._child_objects = all_objects
        return Patch(changed, removed, [])

    def note_client_change(self, control: ControlBase, name: str) -> None:
        """Records property `name` of `control` as it is now in what the client was sent:
        the client changed it itself (the user typed), so it must not come back as a
        patch that would overwrite what the user typed since."""
        control_id = self.id_of(control)
        sent = None if control_id is None else self._sent.get(control_id)
        if sent is None:
            return
        props = json.loads(sent)
        # As the description of the control would carry it now.
        wire = control.wire_props()
        if name in wire:
            props[name] = wire[name]
        else:
            props.pop(name, None)
        try:
            self._sent[control_id] = _encode(props)
        except (TypeError, ValueError):
            # Not something JSON carries: leave the record as it was, so it is sent again.
            pass


def _name(node: ControlBase, node_id: int) -> str:
    return f"{type(node).__name__} #{node_id}"


def _encoded_props(node: ControlBase, node_id: int) -> bytes:
    props = node.wire_props()
    try:
        return _encode(props)
    except (TypeError, ValueError, RecursionError):
        for name, value in props.items():
            try:
                _encode(value)
            except (TypeError, ValueError, RecursionError) as error:
                raise TypeError(f"property {name!r} of {_name(node, node_id)} cannot be sent to the client: {error}") from None
        raise


def _description(node: ControlBase, node_id: int, props: bytes, children: dict[str, list[int]]) -> bytes:
    # The keys in sorted order, as _encode would put them.
    type_name = node.type_name
    encoded_type = _encoded_types.get(type_name)
    if encoded_type is None:
        encoded_type = _encoded_types[type_name] = _encode(type_name)
    return b'{"children":%s,"id":%d,"props":%s,"type":%s}' % (
        _encode(children) if children else b"{}",
        node_id,
        props,
        encoded_type,
    )


# Type name -> its JSON text: a page of many rows has few types.
_encoded_types: dict[str, bytes] = {}


def _edit(node_id: int, old: dict[str, list[int]], new: dict[str, list[int]]) -> bytes | None:
    """The edit that turns child list `old` into `new` when one slot changed by one
    stretch and the edit is shorter than the whole list; None otherwise."""
    slots = [slot for slot in old.keys() | new.keys() if old.get(slot) != new.get(slot)]
    if len(slots) != 1:
        return None
    (slot,) = slots
    before, after = old.get(slot, []), new.get(slot, [])
    start, end = _common_ends(before, after)
    inserted = after[start : len(after) - end]
    if len(inserted) >= len(after):
        return None
    return _encode({"id": node_id, "slot": slot, "at": start, "remove": len(before) - start - end, "insert": inserted})


def _common_ends(before: list, after: list) -> tuple[int, int]:
    """How many items `before` and `after` share at their start, and then at their end.

    Compared by list equality, which is identity for controls (no control defines
    equality), in stretches that double while they match, so a long list costs C
    speed rather than a Python loop."""
    shorter = min(len(before), len(after))
    start = _common_start(before, after, shorter)
    end = _common_start(before[start:][::-1], after[start:][::-1], shorter - start)
    return start, end


def _common_start(before: list, after: list, limit: int) -> int:
    start, step = 0, 16
    while step and start < limit:
        stop = min(start + step, limit)
        if before[start:stop] == after[start:stop]:
            start = stop
            step *= 2
        else:
            step //= 2
    return start


# Keys sorted, so an unchanged description encodes to the same bytes every time.
_encoder = json.JSONEncoder(ensure_ascii=False, separators=(",", ":"), allow_nan=False, sort_keys=True)


def _not_json(value: Any) -> Any:
    raise TypeError(f"Object of type {type(value).__name__} is not JSON serializable")


# The same encoder's C core, made once: JSONEncoder makes it again on every call,
# which is half the cost of a small description, and a page of long lists has
# thousands. Without circular-reference markers a value that holds itself ends in
# RecursionError, which the callers treat as a value JSON cannot carry.
_c_encoder = (
    None
    if json.encoder.c_make_encoder is None
    else json.encoder.c_make_encoder(None, _not_json, json.encoder.encode_basestring, None, ":", ",", True, False, False)
)


def _encode(value: Any) -> bytes:
    # Lone surrogates (undecodable file names) fail the UTF-8 step with a ValueError.
    if _c_encoder is None:
        return _encoder.encode(value).encode("utf-8")
    return "".join(_c_encoder(value, 0)).encode("utf-8")
