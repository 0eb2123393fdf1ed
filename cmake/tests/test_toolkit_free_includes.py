"""The headless start path includes no window toolkit header: the tree, and the checker on bad cases."""

from __future__ import annotations

import os
import pathlib
import textwrap

from toolkit_free_includes import IncludeGraph, folder_faults, main, target_faults


def test_no_toolkit_free_target_or_folder_reaches_the_window_toolkit():
    root = pathlib.Path(os.environ["CORVANE_SOURCE_DIR"])
    listing = pathlib.Path(os.environ["CORVANE_TOOLKIT_FREE_TARGETS"])
    folders = os.environ["CORVANE_TOOLKIT_FREE_FOLDERS"].split(":")
    graph = IncludeGraph(root)
    lines = listing.read_text(encoding="utf-8").splitlines()
    # The listing really follows the targets into what they link.
    assert "source\tcorvane_engine\t" + str(root / "platform/engine/glib_event_loop.cpp") in lines
    assert any(line.startswith("source\tcorvane_shell\t") for line in lines)
    assert target_faults(graph, listing) == []
    assert folder_faults(graph, folders) == []


def write_tree(root: pathlib.Path, files: dict[str, str]) -> None:
    for relative, source in files.items():
        (root / relative).parent.mkdir(parents=True, exist_ok=True)
        (root / relative).write_text(textwrap.dedent(source), encoding="utf-8")


def test_the_checker_sees_toolkit_headers_directly_through_our_headers_and_in_links(tmp_path, capsys):
    write_tree(
        tmp_path,
        {
            # Reaches gtkmm through two of our headers, one found beside it, one from the root.
            "part/boot.cpp": '#include "boot.h"\n',
            "part/boot.h": '#pragma once\n#include "lib/widget_base.h"\n',
            "lib/widget_base.h": "#pragma once\n#  include <gtkmm/widget.h>\n",
            "part/colour.cpp": "#include <gdk/gdk.h>\n",
            "part/view.h": "#include <webkit/webkit.h>\n",
            # A cycle of our headers that reaches GTK from either end.
            "part/loop_a.h": '#include "loop_b.h"\n',
            "part/loop_b.h": '#include "loop_a.h"\n#include <gtk/gtk.h>\n',
            # Allowed: the window's folder, tests, a mention in a comment, glib.
            "part/window/screen.cpp": "#include <gtkmm/box.h>\n",
            "part/tests/screen_test.cpp": "#include <gtk/gtk.h>\n",
            "part/clean.cpp": """
                // Unlike the screen, this needs no #include <gtk/gtk.h>.
                #include <glib.h>
                #include "missing_generated.h"
                #include "loop_free.h"
            """,
            "part/loop_free.h": '#include "clean.cpp"\n',
            "calm/plain.cpp": '#include "part/clean.cpp"\n#include "window/screen.h"\n',
            "calm/window/screen.h": "#include <gtkmm/widget.h>\n",
        },
    )
    graph = IncludeGraph(tmp_path)

    assert folder_faults(graph, ["part"]) == [
        "part/boot.cpp (outside window/) reaches part/boot.h -> lib/widget_base.h -> <gtkmm/widget.h>",
        "part/boot.h (outside window/) reaches lib/widget_base.h -> <gtkmm/widget.h>",
        "part/colour.cpp (outside window/) reaches <gdk/gdk.h>",
        "part/loop_a.h (outside window/) reaches part/loop_b.h -> <gtk/gtk.h>",
        "part/loop_b.h (outside window/) reaches <gtk/gtk.h>",
        "part/view.h (outside window/) reaches <webkit/webkit.h>",
    ]

    listing = tmp_path / "targets.txt"
    listing.write_text(
        f"source\theadless\t{tmp_path / 'part/clean.cpp'}\n"
        f"source\theadless\t{tmp_path / 'part/window/screen.cpp'}\n"
        "link\theadless\tPkgConfig::GLIB\n"
        "link\theadless\tPkgConfig::GTKMM\n",
        encoding="utf-8",
    )
    assert target_faults(graph, listing) == [
        "part/window/screen.cpp (in headless) reaches <gtkmm/box.h>",
        "headless links PkgConfig::GTKMM",
    ]

    assert main(["checker", str(tmp_path), str(listing), "part"]) == 1
    printed = capsys.readouterr().out
    assert "headless links PkgConfig::GTKMM" in printed
    assert "part/colour.cpp (outside window/) reaches <gdk/gdk.h>" in printed

    clean = tmp_path / "clean_targets.txt"
    clean.write_text(f"source\theadless\t{tmp_path / 'part/clean.cpp'}\n", encoding="utf-8")
    assert main(["checker", str(tmp_path), str(clean), "calm"]) == 1
    assert "calm/plain.cpp (outside window/) reaches calm/window/screen.h -> <gtkmm/widget.h>" in capsys.readouterr().out
    (tmp_path / "calm/plain.cpp").write_text('#include "part/clean.cpp"\n', encoding="utf-8")
    assert main(["checker", str(tmp_path), str(clean), "calm"]) == 0
