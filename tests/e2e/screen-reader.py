#!/usr/bin/python3
"""A screen reader's view of the viewer in a real X session, through the AT-SPI bus.

Usage: screen-reader.py VIEWER FILE LINES, FILE holding LINES lines "Строка N".
Checks that the object with the keyboard focus is the page, named «Страница», that it holds
the lines shown with the caret at the start of the top line, that Page Down tells a new text
and a caret move, and that the scroll bars have names. Runs inside a session bus of its own.
"""
import os
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

viewer, path, line_count = sys.argv[1], sys.argv[2], int(sys.argv[3])
PAGE = "Страница"
BAR = "Прокрутка по строкам"


def fail(message):
    print(f"screen-reader: {message}", file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe, seconds=15):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = probe()
        if found:
            return found
        time.sleep(0.1)
    fail(f"no {what} after {seconds} s")


def walk(node):
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


def has(node, state):
    return node.get_state_set().contains(state)


def the_app():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "kvaros":
            return app
    return None


def title_of(app):
    for i in range(app.get_child_count()):
        frame = app.get_child_at_index(i)
        if frame.get_role() == Atspi.Role.FRAME:
            return frame.get_name()
    return ""


def top_of(title):
    m = re.fullmatch(rf"Кварос 8-\)  \[{line_count}:(\d+)\]", title)
    return int(m.group(1)) if m else None


def in_text_field(node):
    parent = node.get_parent()
    while parent is not None and parent.get_role() != Atspi.Role.APPLICATION:
        if parent.get_role() == Atspi.Role.TEXT:
            return True
        parent = parent.get_parent()
    return False


def focused(app):
    return next((n for n in walk(app) if has(n, Atspi.StateType.FOCUSED)), None)


def page_text(node):
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def expect_page_from(node, top, when):
    shown = page_text(node).split("\n")
    if len(shown) < 3:
        fail(f"{when}: the page holds {len(shown)} lines")
    expected = [f"Строка {top + i}" for i in range(len(shown))]
    if shown != expected:
        fail(f"{when}: the page reads {shown[:3]}..., expected {expected[:3]}...")
    caret = Atspi.Text.get_caret_offset(node)
    if caret != 0:
        fail(f"{when}: the caret is at {caret}, not at the start of the top line")


told = []


def on_event(event):
    if event.source is not None and event.source.get_name() == PAGE:
        told.append((event.type, event.detail1, event.any_data))


listener = Atspi.EventListener.new(on_event)
for kind in ("object:text-changed", "object:text-caret-moved"):
    listener.register(kind)

env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
app_process = subprocess.Popen([viewer, path], env=env)
try:
    app = wait_for("viewer on the bus", the_app)
    wait_for("loaded text", lambda: top_of(title_of(app)) == 0)
    # No window manager gives the window the focus; the X server does.
    window = wait_for("window", lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^Кварос"],
        capture_output=True, text=True).stdout.split())[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)

    page = wait_for("focused object", lambda: focused(app))
    if page.get_name() != PAGE or page.get_role() != Atspi.Role.DOCUMENT_FRAME:
        fail(f"the focus is on {page.get_role_name()} '{page.get_name()}', not the page")
    if not has(page, Atspi.StateType.SHOWING) or has(page, Atspi.StateType.EDITABLE):
        fail("the page is not shown, or says it is editable")
    expect_page_from(page, 0, "at the start")
    before = page_text(page)

    told.clear()
    subprocess.run(["xdotool", "key", "Page_Down"], check=True)
    top = wait_for("new top line in the title", lambda: top_of(title_of(app)) or None)
    # The events come after the page is drawn; the loop takes them in.
    context = GLib.MainContext.default()
    end = time.monotonic() + 10
    while time.monotonic() < end and not any(t[0] == "object:text-caret-moved" for t in told):
        context.iteration(False)
        time.sleep(0.01)
    expect_page_from(page, top, "after Page Down")
    now = page_text(page)
    if not has(page, Atspi.StateType.FOCUSED):
        fail("the page lost the focus to Page Down")
    removed = [t for t in told if t[0] == "object:text-changed:delete"]
    inserted = [t for t in told if t[0] == "object:text-changed:insert"]
    moved = [t for t in told if t[0] == "object:text-caret-moved"]
    if [t[2] for t in removed] != [before] or [t[2] for t in inserted] != [now]:
        fail(f"Page Down told {[(t[0], t[1], t[2][:20]) for t in told]}")
    if [t[1] for t in moved] != [0]:
        fail(f"Page Down moved the caret to {[t[1] for t in moved]}")

    # The window's own scroll bars, outside the text fields, say what they do.
    bars = [n for n in walk(app) if n.get_role() == Atspi.Role.SCROLL_BAR
            and not in_text_field(n)]
    shown = [b for b in bars if has(b, Atspi.StateType.SHOWING)]
    if len(bars) != 2 or len(shown) != 1 or any(b.get_name() != BAR for b in bars):
        fail(f"the bars are {[(b.get_name(), has(b, Atspi.StateType.SHOWING)) for b in bars]}")
    print(f"ok: page focused and named, Page Down to line {top} told, bars named")
finally:
    app_process.terminate()
    app_process.wait(10)
