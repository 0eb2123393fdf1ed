"""What every control is made of: properties, event handlers and child slots.

A control is described to the client by its type name, the properties that
are set, an "on_<event>": true entry per handled event and its child slots
(docs/protocol.md). The descriptors below declare those parts once; the page
tree reads them through `wire_props` and `child_slots`.
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Callable, ClassVar, Iterable, Protocol

from .property_values import check_bool, check_expand, check_size


class ControlHost(Protocol):
    """What a control and its handlers reach of the page it is on (the page is one)."""

    def update(self) -> None:
        """Sends what changed on the page since the last update."""

    def close_dialog(self, dialog: Control) -> None: ...

    def client_changed(self, control: ControlBase, name: str) -> None:
        """The user changed property `name` of `control` in the client: the
        client shows it already, so the next update must not send it back."""

    async def invoke_method(self, control: ControlBase, method: str, args: dict[str, Any]) -> Any:
        """Calls a method of `control` in the client and returns its answer."""


class ChangeTracker(Protocol):
    """Whoever sent a control to a client and needs to hear when it changes (a page's tree)."""

    def mark_changed(self, control: ControlBase) -> None: ...


class OwnedList(list):
    """A list held by a control (a child slot, a list property): changing it in place
    marks the control changed, as assigning it would."""

    __slots__ = ("_owner",)

    def __init__(self, owner: ControlBase, items: Iterable = ()) -> None:
        super().__init__(items)
        self._owner = owner

    def __reduce_ex__(self, protocol: Any) -> Any:
        # A copy is a plain list: it belongs to no control.
        return (list, (list(self),))


def _marking(name: str) -> Callable:
    change = getattr(list, name)

    def changed_in_place(self: OwnedList, *args: Any, **kwargs: Any) -> Any:
        result = change(self, *args, **kwargs)
        self._owner.mark_changed()
        return result

    changed_in_place.__name__ = name
    return changed_in_place


for _name in (
    "append", "extend", "insert", "remove", "pop", "clear", "sort", "reverse",
    "__setitem__", "__delitem__", "__iadd__", "__imul__",
):  # fmt: skip
    setattr(OwnedList, _name, _marking(_name))
del _name


class Prop:
    """A property sent to the client under its attribute name."""

    def __init__(self, default: Any = None, convert: Callable[[str, Any], Any] | None = None):
        self.default = default
        self.convert = convert
        self.name = ""

    def __set_name__(self, owner: type, name: str) -> None:
        self.name = name

    def __get__(self, obj: Any, objtype: type | None = None) -> Any:
        if obj is None:
            return self
        return obj._props.get(self.name, self.default)

    def __set__(self, obj: Any, value: Any) -> None:
        if value is not None and self.convert is not None:
            value = self.convert(f"{type(obj).__name__}.{self.name}", value)
        if type(value) is list:
            value = OwnedList(obj, value)
        obj._props[self.name] = value
        obj.mark_changed()


class Handler:
    """An event handler `on_<event>`; the client sends the event only while one is set."""

    def __init__(self) -> None:
        self.name = ""

    @property
    def event(self) -> str:
        return self.name.removeprefix("on_")

    def __set_name__(self, owner: type, name: str) -> None:
        assert name.startswith("on_"), name
        self.name = name

    def __get__(self, obj: Any, objtype: type | None = None) -> Any:
        if obj is None:
            return self
        return obj._handlers.get(self.name)

    def __set__(self, obj: Any, value: Any) -> None:
        if value is not None and not callable(value):
            raise TypeError(f"{type(obj).__name__}.{self.name} must be callable or None, got {type(value).__name__}")
        obj._handlers[self.name] = value
        obj.mark_changed()


class Child:
    """A slot holding at most one control."""

    def __init__(self) -> None:
        self.name = ""

    def __set_name__(self, owner: type, name: str) -> None:
        self.name = name

    def __get__(self, obj: Any, objtype: type | None = None) -> Any:
        if obj is None:
            return self
        return obj._slots.get(self.name)

    def __set__(self, obj: Any, value: Any) -> None:
        if value is not None and not isinstance(value, Control):
            raise TypeError(f"{type(obj).__name__}.{self.name} must be a control or None, got {type(value).__name__}")
        obj._slots[self.name] = value
        obj.mark_changed()

    def children(self, obj: Any) -> list:
        child = obj._slots.get(self.name)
        return [] if child is None else [child]


class Children:
    """A slot holding a list of controls; the list itself is the attribute, so it can be changed in place."""

    def __init__(self) -> None:
        self.name = ""

    def __set_name__(self, owner: type, name: str) -> None:
        self.name = name

    def __get__(self, obj: Any, objtype: type | None = None) -> Any:
        if obj is None:
            return self
        members = obj._slots.get(self.name)
        if members is None:
            members = obj._slots[self.name] = OwnedList(obj)
        return members

    def __set__(self, obj: Any, value: Any) -> None:
        if value is None:
            value = []
        if isinstance(value, (str, bytes, Control)) or not hasattr(value, "__iter__"):
            raise TypeError(f"{type(obj).__name__}.{self.name} must be a list of controls, got {type(value).__name__}")
        obj._slots[self.name] = OwnedList(obj, value)
        obj.mark_changed()

    def children(self, obj: Any) -> list:
        # A copy: a worker thread may change the list while the loop walks the tree.
        return list(obj._slots.get(self.name, ()))


@dataclass(frozen=True)
class ControlEvent:
    """What an event handler receives."""

    control: Any
    name: str
    data: Any
    page: ControlHost


class ControlBase:
    """Anything the client draws from a description: the page and the controls."""

    # The type name the client knows the control by.
    type_name: ClassVar[str] = ""
    # Events the program always needs to hear about, whether or not a handler is set.
    always_handled: ClassVar[tuple[str, ...]] = ()
    _handlers_by_name: ClassVar[dict[str, Handler]]
    _slot_descriptors: ClassVar[tuple[Child | Children, ...]]

    def __init_subclass__(cls, **kwargs: Any) -> None:
        super().__init_subclass__(**kwargs)
        handlers: dict[str, Handler] = {}
        slots: dict[str, Child | Children] = {}
        for klass in reversed(cls.__mro__):
            for value in vars(klass).values():
                if isinstance(value, Handler):
                    handlers[value.event] = value
                elif isinstance(value, (Child, Children)):
                    slots[value.name] = value
        cls._handlers_by_name = handlers
        cls._slot_descriptors = tuple(slots.values())

    def __init__(self) -> None:
        self._props: dict[str, Any] = {}
        self._handlers: dict[str, Callable | None] = {}
        self._slots: dict[str, Any] = {}
        # The page trees that sent this control to a client; told of every change so
        # that an update encodes only what changed. A tuple, replaced whole, so that a
        # worker thread changing the control reads it safely while the loop replaces it.
        self._trackers: tuple[ChangeTracker, ...] = ()

    def tracked_by(self, tracker: ChangeTracker, tracked: bool) -> None:
        """Starts (`tracked`) or stops telling `tracker` of this control's changes."""
        if tracked and not self._trackers:
            # The usual case, and the one a long list's rows take by the thousand.
            self._trackers = (tracker,)
            return
        if tracked and any(known is tracker for known in self._trackers):
            return
        others = tuple(known for known in self._trackers if known is not tracker)
        self._trackers = (*others, tracker) if tracked else others

    def mark_changed(self) -> None:
        """A property, handler or child slot changed: the next update sends this
        control's description. Called after the change is stored, so an update that
        runs meanwhile either sees the change or is followed by one that does."""
        for tracker in self._trackers:
            tracker.mark_changed(self)

    def wire_props(self) -> dict[str, Any]:
        props = {name: value for name, value in dict(self._props).items() if value is not None}
        for event in self.always_handled:
            props["on_" + event] = True
        for handler_name, handler in dict(self._handlers).items():
            if handler is not None:
                props[handler_name] = True
        return props

    def child_slots(self) -> dict[str, list]:
        return {slot.name: slot.children(self) for slot in self._slot_descriptors}

    def handler_for(self, event: str) -> Callable | None:
        descriptor = self._handlers_by_name.get(event)
        return None if descriptor is None else descriptor.__get__(self)

    def client_event(self, name: str, data: Any, page: ControlHost) -> None:
        """Bookkeeping for an event before the program's handler sees it."""

    def __repr__(self) -> str:
        return f"{type(self).__name__}()"


class Control(ControlBase):
    """A control placed on the page. Every control has these properties."""

    # Shown over the page with `page.show_dialog` while its `open` property is true,
    # rather than placed in a slot.
    shown_as_dialog: ClassVar[bool] = False
    visible = Prop(True, check_bool)
    disabled = Prop(False, check_bool)
    expand = Prop(False, check_expand)
    width = Prop(None, check_size)
    height = Prop(None, check_size)

    def __init__(
        self,
        *,
        visible: bool | None = None,
        disabled: bool | None = None,
        expand: bool | int | None = None,
        width: float | None = None,
        height: float | None = None,
    ) -> None:
        super().__init__()
        self.visible = visible
        self.disabled = disabled
        self.expand = expand
        self.width = width
        self.height = height
        # The page that last sent this control to the client; see placed_on and removed_from.
        self._page: ControlHost | None = None

    def placed_on(self, page: ControlHost) -> None:
        """The page has sent this control to the client: the control's methods go there."""
        self._page = page

    def take_client_value(self, name: str, value: Any, page: ControlHost) -> bool:
        """Sets property `name` to what the user made of it in the client, checked as a
        program's value would be; False (nothing changed) when the client's value does not fit."""
        descriptor = getattr(type(self), name, None)
        if not isinstance(descriptor, Prop):
            return False
        try:
            descriptor.__set__(self, value)
        except (TypeError, ValueError):
            return False
        page.client_changed(self, name)
        return True

    def removed_from(self, page: ControlHost) -> None:
        """The page has told the client this control is gone. A control moved to
        another page meanwhile keeps that one."""
        if self._page is page:
            self._page = None
