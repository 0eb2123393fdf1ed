"""What the client knows of one page, and the patch that brings it up to date."""

from __future__ import annotations

import json
from typing import Any

from .control import Control, ControlBase, ControlHost

PAGE_ID = 0


class PageTree:
    """Assigns control ids and remembers the description last sent for each.

    Lives on the page's event loop thread; only that thread calls it.
    """

    def __init__(self) -> None:
        # Next id to hand out; ids are never reused within a session.
        self._next_id = PAGE_ID + 1
        # id(control) -> control id, for every control the client knows.
        self._ids: dict[int, int] = {}
        # control id -> control (keeps the control alive, so id(control) stays unique).
        self._controls: dict[int, ControlBase] = {}
        # control id -> its description as last sent (UTF-8 JSON).
        self._sent: dict[int, bytes] = {}

    def control(self, control_id: int) -> ControlBase | None:
        return self._controls.get(control_id)

    def id_of(self, control: ControlBase) -> int | None:
        found = self._ids.get(id(control))
        return found if found is not None and self._controls.get(found) is control else None

    def changes(self, page: ControlHost) -> tuple[list[bytes], list[int]]:
        """Descriptions (UTF-8 JSON) that differ from what was sent, and the ids that left the page,
        whose root `page` is a control too.

        Raises TypeError/ValueError, changing nothing, when the tree cannot be sent
        (a control placed twice, something that is not a control, a property JSON cannot carry).
        """
        ids: dict[int, int] = {id(page): PAGE_ID}
        reachable: dict[int, ControlBase] = {PAGE_ID: page}
        encoded: dict[int, bytes] = {}
        pending: list[ControlBase] = [page]
        next_id = self._next_id
        while pending:
            node = pending.pop()
            node_id = ids[id(node)]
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
            encoded[node_id] = _encoded_description(node, node_id, children)

        changed = [text for control_id, text in sorted(encoded.items()) if self._sent.get(control_id) != text]
        removed = sorted(control_id for control_id in self._sent if control_id not in reachable)
        self._next_id = next_id
        for control_id in removed:
            left = self._controls.get(control_id)
            if isinstance(left, Control):
                left.removed_from(page)
        for control_id, control in reachable.items():
            if isinstance(control, Control):
                control.placed_on(page)
        self._ids = ids
        self._controls = reachable
        self._sent = encoded
        return changed, removed


    def note_client_change(self, control: ControlBase, name: str) -> None:
        """Records property `name` of `control` as it is now in what the client was sent:
        the client changed it itself (the user typed), so it must not come back as a
        patch that would overwrite what the user typed since."""
        control_id = self.id_of(control)
        sent = None if control_id is None else self._sent.get(control_id)
        if sent is None:
            return
        description = json.loads(sent)
        # As the description of the control would carry it now.
        wire = control.wire_props()
        if name in wire:
            description["props"][name] = wire[name]
        else:
            description["props"].pop(name, None)
        try:
            self._sent[control_id] = _encode(description)
        except (TypeError, ValueError):
            # Not something JSON carries: leave the record as it was, so it is sent again.
            pass


def _name(node: ControlBase, node_id: int) -> str:
    return f"{type(node).__name__} #{node_id}"


def _encoded_description(node: ControlBase, node_id: int, children: dict[str, list[int]]) -> bytes:
    props = node.wire_props()
    description: dict[str, Any] = {"id": node_id, "type": node.type_name, "props": props, "children": children}
    try:
        return _encode(description)
    except (TypeError, ValueError, RecursionError):
        for name, value in props.items():
            try:
                _encode(value)
            except (TypeError, ValueError, RecursionError) as error:
                raise TypeError(f"property {name!r} of {_name(node, node_id)} cannot be sent to the client: {error}") from None
        raise


def _encode(value: Any) -> bytes:
    # Keys sorted, so an unchanged description encodes to the same bytes every time.
    # Lone surrogates (undecodable file names) fail the UTF-8 step with a ValueError.
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"), allow_nan=False, sort_keys=True).encode("utf-8")
