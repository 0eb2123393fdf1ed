"""The headless start path stays free of the window toolkit.

Every start of `corvane_app` (a multiprocessing child, a headless run, the
windowed app before it loads its window layer) maps only what the toolkit-free
code needs. Two views of the same rule:

- folders: in the folders that hold both kinds of code, only a `window/`
  folder may reach a GTK, gtkmm, GDK or WebKit header; what lies outside one
  (tests aside) must not, directly or through our own headers;
- targets: the toolkit-free targets, and every library of ours they link,
  compile no source that reaches such a header and link no toolkit package.

Usage: toolkit_free_includes.py SOURCE_DIR TARGETS_FILE FOLDER...
TARGETS_FILE is written by cmake/ToolkitFreeCheck.cmake: one line per target,
`source<TAB>TARGET<TAB>FILE` and `link<TAB>TARGET<TAB>ITEM`.
"""

from __future__ import annotations

import pathlib
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]', re.MULTILINE)
TOOLKIT_HEADER = re.compile(r"^(gtk|gtkmm|gdk|gdkmm|webkit|webkit2|jsc)(/|\.h$)")
# pkg-config modules (and our imported targets of them) that bring the toolkit.
TOOLKIT_PACKAGE = re.compile(r"gtk|gdk|webkit", re.IGNORECASE)
SOURCE_SUFFIXES = (".h", ".cpp", ".c", ".h.in", ".cpp.in")


class IncludeGraph:
    """Follows our own headers (found beside the includer or from the source root)."""

    def __init__(self, root: pathlib.Path):
        self.root = root.resolve()
        self.read: dict[pathlib.Path, tuple[list[str], list[pathlib.Path]]] = {}

    def includes(self, path: pathlib.Path) -> tuple[list[str], list[pathlib.Path]]:
        """The toolkit headers `path` names and the files of ours it includes."""
        if path not in self.read:
            toolkit, ours = [], []
            for kind, name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                if TOOLKIT_HEADER.match(name):
                    toolkit.append(f"<{name}>")
                    continue
                for base in ([path.parent] if kind == '"' else []) + [self.root]:
                    candidate = (base / name).resolve()
                    if candidate.is_file() and self.root in candidate.parents:
                        ours.append(candidate)
                        break
            self.read[path] = (toolkit, ours)
        return self.read[path]

    def toolkit_chain(self, path: pathlib.Path) -> list[str] | None:
        """The shortest include path from `path` to a toolkit header, or None."""
        start = path.resolve()
        came_from: dict[pathlib.Path, pathlib.Path | None] = {start: None}
        queue = [start]
        for current in queue:
            toolkit, ours = self.includes(current)
            if toolkit:
                chain = [toolkit[0]]
                while came_from[current] is not None:
                    chain.insert(0, self.name(current))
                    current = came_from[current]
                return chain
            for included in ours:
                if included not in came_from:
                    came_from[included] = current
                    queue.append(included)
        return None

    def name(self, path: pathlib.Path) -> str:
        return path.resolve().relative_to(self.root).as_posix()

    def fault(self, path: pathlib.Path, why: str) -> str | None:
        chain = self.toolkit_chain(path)
        return None if chain is None else f"{self.name(path)} {why} reaches " + " -> ".join(chain)


def folder_faults(graph: IncludeGraph, folders: list[str]) -> list[str]:
    faults = []
    for folder in folders:
        for path in sorted((graph.root / folder).rglob("*")):
            parts = path.relative_to(graph.root).parts
            if not path.is_file() or not path.name.endswith(SOURCE_SUFFIXES):
                continue
            if "window" in parts[:-1] or "tests" in parts[:-1]:
                continue
            fault = graph.fault(path, "(outside window/)")
            if fault:
                faults.append(fault)
    return faults


def target_faults(graph: IncludeGraph, targets_file: pathlib.Path) -> list[str]:
    faults = []
    for line in targets_file.read_text(encoding="utf-8").splitlines():
        kind, target, item = line.split("\t")
        if kind == "source" and item.endswith(SOURCE_SUFFIXES):
            fault = graph.fault(pathlib.Path(item), f"(in {target})")
            if fault:
                faults.append(fault)
        elif kind == "link" and TOOLKIT_PACKAGE.search(item):
            faults.append(f"{target} links {item}")
    return faults


def main(argv: list[str]) -> int:
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    graph = IncludeGraph(pathlib.Path(argv[1]))
    faults = target_faults(graph, pathlib.Path(argv[2])) + folder_faults(graph, argv[3:])
    for fault in sorted(set(faults)):
        print(fault)
    if faults:
        print("Move what uses the window toolkit into a window/ folder and keep it out of the targets above.")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
