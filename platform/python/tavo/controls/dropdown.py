from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Callable, Iterable

from ..control import Control, ControlHost, Handler, Prop
from ..property_values import check_text


@dataclass(frozen=True)
class DropdownOption:
    """One choice of a Dropdown: `key` is what `value` holds, `text` what the user reads
    (the key when not given)."""

    key: str
    text: str | None = None

    def __post_init__(self) -> None:
        check_text("DropdownOption.key", self.key)
        if self.text is not None:
            check_text("DropdownOption.text", self.text)


def _check_options(name: str, value: Any) -> list[dict[str, str]]:
    if isinstance(value, (str, bytes)) or not hasattr(value, "__iter__"):
        raise TypeError(f"{name} must be a list of DropdownOption, got {type(value).__name__}")
    options, keys = [], set()
    for option in value:
        if not isinstance(option, DropdownOption):
            raise TypeError(f"an item of {name} is not a DropdownOption: {option!r}")
        if option.key in keys:
            raise ValueError(f"{name} holds the key {option.key!r} twice")
        keys.add(option.key)
        options.append({"key": option.key, "text": option.key if option.text is None else option.text})
    return options


class Dropdown(Control):
    """A button that opens a list of options; `value` is the key of the chosen one
    (None: none chosen). `value` follows the user and is up to date before `on_change` runs."""

    type_name = "Dropdown"
    # The client reports every choice, handler or not, so `value` is what the user sees.
    always_handled = ("change",)
    value = Prop(None, check_text)
    label = Prop(None, check_text)
    on_change = Handler()

    def __init__(
        self,
        options: Iterable[DropdownOption] | None = None,
        *,
        value: str | None = None,
        label: str | None = None,
        on_change: Callable | None = None,
        **common: Any,
    ) -> None:
        super().__init__(**common)
        self.options = [] if options is None else options
        self.value = value
        self.label = label
        self.on_change = on_change

    @property
    def options(self) -> list[DropdownOption]:
        return [DropdownOption(option["key"], option["text"]) for option in self._props.get("options", [])]

    @options.setter
    def options(self, value: Iterable[DropdownOption]) -> None:
        self._props["options"] = _check_options("Dropdown.options", value)
        self.mark_changed()

    def client_event(self, name: str, data: Any, page: ControlHost) -> None:
        if name == "change" and (data is None or any(option["key"] == data for option in self._props["options"])):
            self.take_client_value("value", data, page)

    def __repr__(self) -> str:
        return f"Dropdown(value={self.value!r})"
