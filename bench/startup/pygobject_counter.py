"""The PyGObject side of the first-frame comparison: a GTK4 window with the
page of the corvane app beside it (a title text, a counter text and three
buttons), drawn by Debian's python3-gi.

At the first frame the window's frame clock paints with the page's widgets
on screen, it writes that frame's monotonic time in nanoseconds as one line
to the descriptor BENCH_FD names, as the corvane side's trace does."""

import os
import time

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import Gio, Gtk  # noqa: E402


def build_window(application):
    window = Gtk.ApplicationWindow(application=application, title="bench")
    window.set_default_size(800, 600)
    column = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=12)
    title = Gtk.Label(label="Counter")
    counter = Gtk.Label(label="0")
    buttons = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL, spacing=8)
    count = [0]

    def change(by):
        def clicked(_button):
            count[0] = 0 if by is None else count[0] + by
            counter.set_label(str(count[0]))
        return clicked

    for text, by in (("Add one", 1), ("Take one", -1), ("Reset", None)):
        button = Gtk.Button(label=text)
        button.connect("clicked", change(by))
        buttons.append(button)
    for widget in (title, counter, buttons):
        column.append(widget)
    window.set_child(column)

    def after_paint(clock):
        if not (title.get_mapped() and title.get_width() > 0):
            return
        now = time.monotonic_ns()
        clock.disconnect(handler[0])
        os.write(int(os.environ["BENCH_FD"]), f"{now}\n".encode())

    handler = []

    def realized(widget):
        clock = widget.get_frame_clock()
        handler.append(clock.connect("after-paint", after_paint))

    window.connect("realize", realized)
    window.present()


application = Gtk.Application(flags=Gio.ApplicationFlags.NON_UNIQUE)
application.connect("activate", build_window)
application.run(None)
