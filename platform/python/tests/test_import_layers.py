"""tavo's modules import one way: each layer only from the layers below it.

The core runs application -> client_connection -> session -> page -> page_tree
-> control, each owning the next; an owner is reached back only through a small
protocol the lower module declares (SessionOwner, PageOwner, ControlHost). The
concrete controls are built on `control` and sit above the core: nothing in it
imports them. Imports under `if TYPE_CHECKING:` count too.
"""

from __future__ import annotations

import ast
import pathlib
import textwrap

import tavo

PACKAGE = pathlib.Path(tavo.__file__).resolve().parent

# Top to bottom. A module may import a module of a later layer only.
LAYERS: list[set[str]] = [
    # What programs import.
    {"tavo"},
    {"tavo.app", "tavo.controls", "tavo.services"},
    # The controls a page holds, and a service that acts through the page.
    {
        "tavo.controls.alert_dialog",
        "tavo.controls.column",
        "tavo.controls.container",
        "tavo.controls.filled_button",
        "tavo.controls.progress_bar",
        "tavo.controls.row",
        "tavo.controls.snack_bar",
        "tavo.controls.text",
        "tavo.controls.web_view",
        "tavo.url_launcher",
        "tavo.controls.checkbox",
        "tavo.controls.divider",
        "tavo.controls.dropdown",
        "tavo.controls.icon",
        "tavo.controls.icon_button",
        "tavo.controls.list_view",
        "tavo.controls.image",
        "tavo.controls.tabs",
        "tavo.controls.radio",
        "tavo.controls.radio_group",
        "tavo.controls.outlined_button",
        "tavo.controls.slider",
        "tavo.controls.switch",
        "tavo.controls.text_field",
        "tavo.services.battery",
        "tavo.services.clipboard",
        "tavo.services.connectivity",
        "tavo.services.device_info",
        "tavo.services.file_picker",
        "tavo.services.package_info",
        "tavo.services.preferences",
        "tavo.services.screens",
        "tavo.services.unavailable",
        "tavo.services.wake_lock",
    },
    {"tavo.controls.text_button"},
    {"tavo.controls.dialog", "tavo.services.service"},
    # The core.
    {"tavo.application"},
    {"tavo.client_connection"},
    {"tavo.session"},
    {"tavo.page"},
    {"tavo.page_tree"},
    {"tavo.control"},
    # Transports, and the pieces any layer may use.
    {"tavo.transports", "tavo.transports.kest_bridge_transport", "tavo.transports.socket_server"},
    {"tavo.transports.connection", "tavo.framing", "tavo.method_calls", "tavo.event_loop_thread"},
    {"tavo.protocol", "tavo.errors", "tavo.property_values", "tavo.alignment"},
]


def module_names(package: pathlib.Path) -> dict[str, pathlib.Path]:
    names = {}
    for path in sorted(package.rglob("*.py")):
        parts = list(path.relative_to(package.parent).with_suffix("").parts)
        if parts[-1] == "__init__":
            parts.pop()
        names[".".join(parts)] = path
    return names


def imported_modules(name: str, path: pathlib.Path, known: set[str]) -> set[str]:
    """The package's own modules that `name` imports, wherever the import statement is."""
    is_package = path.name == "__init__.py"
    found = set()
    for node in ast.walk(ast.parse(path.read_text(encoding="utf-8"), str(path))):
        if isinstance(node, ast.Import):
            targets = [alias.name for alias in node.names]
        elif isinstance(node, ast.ImportFrom):
            if node.level:
                parts = name.split(".")
                base = parts[: len(parts) - node.level + (1 if is_package else 0)]
                module = ".".join(base + ([node.module] if node.module else []))
            else:
                module = node.module or ""
            # `from . import protocol` imports a module; `from .page import Page` a name.
            targets = [f"{module}.{alias.name}" if f"{module}.{alias.name}" in known else module for alias in node.names]
        else:
            continue
        found.update(target for target in targets if target in known)
    return found


def layering_faults(package: pathlib.Path, layers: list[set[str]]) -> list[str]:
    modules = module_names(package)
    rank = {name: index for index, layer in enumerate(layers) for name in layer}
    faults = [f"{name} is in no layer" for name in modules if name not in rank]
    faults += [f"{name} is listed but does not exist" for name in rank if name not in modules]
    for name, path in modules.items():
        for imported in sorted(imported_modules(name, path, set(modules))):
            if name in rank and imported in rank and rank[imported] <= rank[name]:
                faults.append(f"{name} imports {imported}, which is not below it")
    return faults


def private_writes_from_outside(package: pathlib.Path) -> list[str]:
    """`other._field = ...`: a module reaching into an object it does not own."""
    faults = []
    for name, path in module_names(package).items():
        for node in ast.walk(ast.parse(path.read_text(encoding="utf-8"), str(path))):
            targets = node.targets if isinstance(node, ast.Assign) else [getattr(node, "target", None)]
            for target in targets:
                if (
                    isinstance(target, ast.Attribute)
                    and target.attr.startswith("_")
                    and not target.attr.startswith("__")
                    and not (isinstance(target.value, ast.Name) and target.value.id in ("self", "cls"))
                ):
                    faults.append(f"{name}:{node.lineno} writes {ast.unparse(target)}")
    return faults


def test_every_module_imports_only_from_the_layers_below_it():
    assert layering_faults(PACKAGE, LAYERS) == []


def test_no_module_writes_another_objects_private_field():
    assert private_writes_from_outside(PACKAGE) == []


def test_the_checks_see_upward_imports_unlisted_modules_and_private_writes(tmp_path):
    package = tmp_path / "pkg"
    (package / "sub").mkdir(parents=True)
    files = {
        "__init__.py": "from .top import Top\n",
        "top.py": "from .bottom import Bottom\n",
        "bottom.py": """
            from typing import TYPE_CHECKING
            if TYPE_CHECKING:
                from . import top
            def reach(thing):
                thing._secret = 1
        """,
        "sub/__init__.py": "from ..bottom import Bottom\nfrom .leaf import Leaf\n",
        "sub/leaf.py": "from .. import top\n",
    }
    for relative, source in files.items():
        (package / relative).write_text(textwrap.dedent(source), encoding="utf-8")
    layers = [{"pkg"}, {"pkg.top", "pkg.sub"}, {"pkg.bottom"}, {"pkg.gone"}]

    assert layering_faults(package, layers) == [
        "pkg.sub.leaf is in no layer",
        "pkg.gone is listed but does not exist",
        "pkg.bottom imports pkg.top, which is not below it",
    ]
    layers[1].add("pkg.sub.leaf")
    assert "pkg.sub.leaf imports pkg.top, which is not below it" in layering_faults(package, layers)
    assert private_writes_from_outside(package) == ["pkg.bottom:6 writes thing._secret"]
