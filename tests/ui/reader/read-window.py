"""Reads the window program through AT-SPI, as a screen reader does.

Started inside a D-Bus session on an X display (see with-reader): starts the program given as
the argument, prints the accessibility tree of its main window, then walks through it with the
keyboard (events synthesized through AT-SPI) and prints, for each step, every object that
reported taking the focus, in order:

    tree <indent>[role] 'name' 'description'
    step <what was pressed>
    focus shown|HIDDEN role:'name' < parent role:'name' < ...

Each step waits for the focus event that ends it (a hang guard stops the walk), then makes a round
trip to the program, so that whatever it reported before answering is in the step's lines.
"""

import ctypes
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

HANG_GUARD = 60.0  # seconds for any one wait
# Key codes of the X server's default (evdev) keyboard map.
CTRL, ALT, ESCAPE, RIGHT, DOWN, KEY_B, KEY_D = 37, 64, 9, 114, 116, 56, 40

focus_lines = []

# The X server, asked directly where keys go now: synthesized keys go to the X input focus (or
# an open popup's keyboard grab), which follows the program's own focus a moment later.
_x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
_x11.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_display = _x11.XOpenDisplay(None)
if not _display:
    raise SystemExit("read-window: the X display cannot be opened")


def input_focus():
    window, revert = ctypes.c_ulong(), ctypes.c_int()
    _x11.XGetInputFocus(_display, ctypes.byref(window), ctypes.byref(revert))
    return window.value


def path_of(obj):
    parts = []
    for _ in range(8):
        if obj is None or obj.get_role() == Atspi.Role.APPLICATION:
            break
        parts.append(f"{obj.get_role_name()}:'{obj.get_name()}'")
        obj = obj.get_parent()
    return " < ".join(parts)


def on_focus(event):
    if event.detail1 != 1:
        return
    try:
        shown = event.source.get_state_set().contains(Atspi.StateType.SHOWING)
        focus_lines.append(f"focus {'shown' if shown else 'HIDDEN'} {path_of(event.source)}")
    except GLib.Error as error:
        focus_lines.append(f"focus ? {error.message}")


def holds(test):
    """test(), False while an object it asks about is being replaced."""
    try:
        return test()
    except GLib.Error:
        return False


def wait_until(test, what):
    context = GLib.MainContext.default()
    deadline = time.monotonic() + HANG_GUARD
    wake = GLib.timeout_add(100, lambda: True)  # wakes the loop to look at the clock
    try:
        while not holds(test):
            if time.monotonic() > deadline:
                raise SystemExit(f"read-window: no {what} within {HANG_GUARD:.0f} s")
            context.iteration(True)
    finally:
        GLib.source_remove(wake)


def find_application(name, process):
    found = []

    def look():
        if process.poll() is not None:
            raise SystemExit(f"read-window: the program ended with {process.returncode}")
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == process.pid:
                found.append(app)
                return True
        return False

    wait_until(look, f"application {name} on the accessibility bus")
    return found[0]


def main_window(app):
    frames = []

    def look():
        for i in range(app.get_child_count()):
            child = app.get_child_at_index(i)
            if child is not None and child.get_role() == Atspi.Role.FRAME and \
                    child.get_state_set().contains(Atspi.StateType.SHOWING):
                frames.append(child)
                return True
        return False

    wait_until(look, "main window shown")
    return frames[0]


def tree_lines(obj, depth=0):
    count = obj.get_child_count()
    lines = [f"tree {'  ' * depth}[{obj.get_role_name()}] '{obj.get_name()}' '{obj.get_description()}'"]
    if depth < 8 and count <= 400:
        for i in range(count):
            child = obj.get_child_at_index(i)
            if child is not None:
                lines += tree_lines(child, depth + 1)
    return lines


def print_tree(frame):
    lines = []

    def walked():
        lines[:] = tree_lines(frame)
        return True

    wait_until(walked, "a tree that stays while it is read")
    print("\n".join(lines), flush=True)


def find_named(obj, role, name):
    """The first object of `role` named `name` (any name for None) at or under `obj`, tables'
    cells left out (they come and go as the tables fill); None when there is none."""
    try:
        if obj.get_role() == role and (name is None or obj.get_name() == name):
            return obj
        if obj.get_role() == Atspi.Role.TABLE:
            return None
        children = [obj.get_child_at_index(i) for i in range(min(obj.get_child_count(), 400))]
    except GLib.Error:  # gone while we looked: a window or cell just replaced
        return None
    for child in children:
        found = child and find_named(child, role, name)
        if found:
            return found
    return None


def said(app, window, start):
    """Whether the live line of `window` says something that begins with `start`."""
    for i in range(app.get_child_count()):
        child = app.get_child_at_index(i)
        if child is not None and child.get_name() == window:
            line = find_named(child, Atspi.Role.ALERT, None)
            return line is not None and line.get_name().startswith(start)
    return False


def press(code, modifiers=()):
    for modifier in modifiers:
        Atspi.generate_keyboard_event(modifier, None, Atspi.KeySynthType.PRESS)
    Atspi.generate_keyboard_event(code, None, Atspi.KeySynthType.PRESSRELEASE)
    for modifier in reversed(modifiers):
        Atspi.generate_keyboard_event(modifier, None, Atspi.KeySynthType.RELEASE)


def keyboard_grabbed():
    """Whether a window holds the keyboard (an open popup does): tried by grabbing it."""
    status = _x11.XGrabKeyboard(_display, _x11.XDefaultRootWindow(_display), False, 1, 1, 0)
    if status == 0:  # GrabSuccess: nobody held it
        _x11.XUngrabKeyboard(_display, 0)
    _x11.XSync(_display, False)
    return status == 1  # AlreadyGrabbed


def step(label, act, ends_with, frame, ready=lambda before: True):
    """Acts, then waits for the focus event that ends the step and for the X server to send keys
    where the program now expects them (`ready`, given the X input focus before the step)."""
    print(f"step {label}", flush=True)
    start = len(focus_lines)
    before = input_focus()
    act()
    wait_until(lambda: any(ends_with in line for line in focus_lines[start:]) and ready(before),
               f"focus on {ends_with} after {label}")
    frame.get_attributes()  # a round trip: what the program said before answering has arrived
    while GLib.MainContext.default().iteration(False):
        pass
    for line in focus_lines[start:]:
        print(line, flush=True)


def main():
    program = sys.argv[1]
    process = subprocess.Popen([program])
    try:
        listener = Atspi.EventListener.new(on_focus)
        listener.register("object:state-changed:focused")
        app = find_application(program, process)
        frame = main_window(app)
        found = {}

        def located():
            found["grid"] = find_named(frame, Atspi.Role.TABLE, "Visits by provider")
            found["overlay"] = find_named(frame, Atspi.Role.ALERT, None)
            return all(found.values())

        wait_until(located, "the grid and its busy line")
        grid, overlay = found["grid"], found["overlay"]
        # The window counts at its start; its commands wait for the count.
        wait_until(lambda: Atspi.Table.get_n_rows(grid) > 0 and
                   not overlay.get_state_set().contains(Atspi.StateType.SHOWING), "first count")
        print_tree(frame)
        start_date = find_named(frame, Atspi.Role.TEXT, "Start date")
        box = start_date.get_extents(Atspi.CoordType.SCREEN)
        click = lambda: Atspi.generate_mouse_event(box.x + 8, box.y + box.height // 2, "b1c")
        focus_moved = lambda before: input_focus() != before  # another window, or back to the pointer's
        popup_open = lambda before: keyboard_grabbed()
        popup_closed = lambda before: not keyboard_grabbed()
        start_field = "text:'Start date' < frame:"
        step("click on the start date", click, start_field, frame, focus_moved)
        # The dialog searches as it opens; Escape cancels a search before it closes the dialog.
        searched = lambda before: focus_moved(before) and said(app, "Find Best Window", "Done:")
        step("Ctrl+B", lambda: press(KEY_B, [CTRL]), "< dialog:'Find Best Window'", frame, searched)
        step("Escape", lambda: press(ESCAPE), start_field, frame, focus_moved)
        step("Ctrl+D", lambda: press(KEY_D, [CTRL]), "table cell:", frame, focus_moved)
        step("Escape", lambda: press(ESCAPE), start_field, frame, focus_moved)
        step("Alt+Down", lambda: press(DOWN, [ALT]), "table cell:", frame, popup_open)
        step("Right", lambda: press(RIGHT), "table cell:'Saturday", frame)
        step("Escape", lambda: press(ESCAPE), start_field, frame, popup_closed)
        print("done", flush=True)
    finally:
        process.terminate()
        try:
            process.wait(timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            process.kill()


main()
