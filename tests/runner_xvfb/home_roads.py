#!/usr/bin/python3
"""Drives the real Quillet_Pro_PC from outside, as a person with a screen reader would: the
executable as built, started with a fresh HOME from another folder on the X display this runs on
(Xvfb), in a session bus of its own (dbus-run-session) whose accessibility status is turned on as a
screen reader turns it on, found and used through its accessibility tree (AT-SPI), and asked to close
through its window as a window manager does. Nothing in the application knows it is driven.

Roads (--road):
  home    the log-in dialog of the first start closed; New label, the editor, Save; Print Picture
          with a PNG; Print PDF with a three-page PDF (three pages shown, pages 2-3 chosen for the
          print preview); the label library; Settings; then the window closed: exit code 0.
  refused a PDF the helper refuses and one that hangs the PDF library: each leaves the page
          usable (a good PDF opens after them), then the window closed: exit code 0.
  quit    only the log-in dialog closed and the window closed: exit code 0.
  explore prints the accessible tree every few seconds while a person uses the application (for
          writing a road).

Fails on a crash, a hang (a step that does not come within its time) or another exit code; the
application's output and its accessible tree at the failing step are printed.
"""
import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import warnings

import gi

# The bindings of Debian 12 mark the interface getters used here as deprecated; they are what works.
warnings.filterwarnings("ignore", category=DeprecationWarning)
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

# How long one step may take before it counts as a hang. The machine may be loaded (a sanitizer
# build, other tests): every wait polls for its condition and only this bound is fixed.
STEP_SECONDS = float(os.environ.get("QP_ROAD_STEP_SECONDS", "120"))
POLL_SECONDS = 0.25


class RoadFailed(Exception):
    pass


# ---- the X side: what a window manager does ----------------------------------------------------------


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def request_window_close(window_id):
    """Sends WM_DELETE_WINDOW to the window, as a window manager does when its close button is used."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise RoadFailed("cannot open the X display")
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.send_event = 1
        event.xclient.display = display
        event.xclient.window = window_id
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, window_id, 0, 0, ctypes.byref(event)):
            raise RoadFailed("the close request could not be sent")
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def top_level_windows(pid, title):
    """X windows of the process with the given title (xdotool reads _NET_WM_PID and the name)."""
    found = subprocess.run(
        ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", title],
        capture_output=True,
        text=True,
    )
    return [int(line) for line in found.stdout.split()]


# ---- the application process -----------------------------------------------------------------------


def turn_accessibility_on():
    """What a screen reader does when it starts: the session's accessibility status says enabled, and
    applications started after it offer their accessibility tree."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync(
        "org.a11y.Bus",
        "/org/a11y/bus",
        "org.freedesktop.DBus.Properties",
        "Set",
        GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
        None,
        Gio.DBusCallFlags.NONE,
        30000,
        None,
    )


class Application:
    def __init__(self, executable, home, log_path):
        self.home = home
        self.elsewhere = tempfile.mkdtemp(prefix="qp-road-cwd-")
        self.log_path = log_path
        env = dict(os.environ)
        env["HOME"] = self.home
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            env.pop(name, None)
        env["QT_QPA_PLATFORM"] = "xcb"
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(
            [executable], cwd=self.elsewhere, env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT
        )
        self.root = None

    def check_running(self):
        code = self.process.poll()
        if code is not None:
            raise RoadFailed("the application ended early: " + describe_exit(code))

    def find_root(self):
        def application():
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                child = desktop.get_child_at_index(i)
                if child is not None and child.get_process_id() == self.process.pid:
                    return child
            return None

        self.root = wait_for("the application's accessibility tree", application, self)
        # Names follow the language and the state of the screen: every question goes to the application.
        safe(lambda: self.root.set_cache_mask(Atspi.Cache.NONE))
        return self.root

    def finish(self, seconds):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            print(self.thread_stacks(), flush=True)
            raise RoadFailed("the application did not end within %d s after its window was closed" % seconds)

    def thread_stacks(self):
        """Where every thread of the application is, when gdb is there to ask."""
        gdb = shutil.which("gdb")
        if gdb is None:
            return "(no gdb to show where the application waits)"
        stacks = subprocess.run(
            [gdb, "-p", str(self.process.pid), "-batch", "-ex", "thread apply all bt 30"],
            capture_output=True,
            text=True,
            timeout=300,
        )
        return "---- the application's threads ----\n" + stacks.stdout[-30000:]

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.elsewhere, ignore_errors=True)


def describe_exit(code):
    if code < 0:
        return "killed by signal %d (%s)" % (-code, signal.Signals(-code).name)
    return "exit code %d" % code


# ---- the accessibility tree ----------------------------------------------------------------------------


def safe(call, default=None):
    """An AT-SPI call that may fail while the tree changes (an object gone, an answer late)."""
    try:
        return call()
    except GLib.Error:
        return default


def children(node):
    count = safe(node.get_child_count, 0) or 0
    for i in range(count):
        child = safe(lambda: node.get_child_at_index(i))
        if child is not None:
            yield child


def showing(node):
    states = safe(node.get_state_set)
    return states is not None and states.contains(Atspi.StateType.SHOWING)


def walk(node, depth=0, limit=60):
    """(node, depth) for every showing node below `node` (itself first), depth first, in tree order."""
    if depth > limit:
        return
    yield node, depth
    for child in children(node):
        if showing(child):
            yield from walk(child, depth + 1, limit)


def name_of(node):
    return safe(node.get_name, "") or ""


def role_of(node):
    return safe(node.get_role, Atspi.Role.INVALID)


def matches(node, role, name, contains):
    if role is not None and role_of(node) != role:
        return False
    text = name_of(node)
    return (name is None or text == name) and (contains is None or contains in text)


def find_all(root, role=None, name=None, contains=None):
    return [node for node, _ in walk(root) if matches(node, role, name, contains)]


def find(root, role=None, name=None, contains=None):
    return next((node for node, _ in walk(root) if matches(node, role, name, contains)), None)


def tree_text(root, limit=600):
    lines = []
    for node, depth in walk(root):
        lines.append("%s%s %r" % ("  " * depth, safe(node.get_role_name, "?"), name_of(node)))
        if len(lines) >= limit:
            lines.append("...")
            break
    return "\n".join(lines)


def wait_for(what, probe, app, seconds=None):
    """Polls `probe` until it gives something, the application ends, or the step's time is over."""
    deadline = time.monotonic() + (seconds or STEP_SECONDS)
    while True:
        app.check_running()
        found = None
        try:
            found = probe()
        except GLib.Error:
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            raise RoadFailed("waited %d s for %s: the application hangs or shows something else" % (seconds or STEP_SECONDS, what))
        time.sleep(POLL_SECONDS)


def wait_node(app, role=None, name=None, contains=None, seconds=None, root=None):
    what = "%s %r" % (Atspi.role_get_name(role) if role is not None else "a node", name or contains)
    return wait_for(what, lambda: find(root or app.root, role, name, contains), app, seconds)


def press(node, app):
    """Runs the node's press action, or clicks its middle with the pointer when it offers none."""
    app.check_running()
    action = safe(lambda: node.get_action_iface())
    if action is not None:
        for i in range(safe(action.get_n_actions, 0) or 0):
            if safe(lambda: action.get_action_name(i)) in ("Press", "press", "click", "activate"):
                try:
                    action.do_action(i)
                except GLib.Error:
                    # No answer in time: the application is still in the action (a modal dialog it
                    # opened runs its own loop). The next wait tells whether it went on.
                    pass
                return
    click(node, app)


def click(node, app):
    component = safe(lambda: node.get_component_iface())
    extents = component and safe(lambda: component.get_extents(Atspi.CoordType.SCREEN))
    if not extents or extents.width <= 0 or extents.height <= 0:
        raise RoadFailed("%r cannot be clicked: it has no place on the screen" % name_of(node))
    x = extents.x + extents.width // 2
    y = extents.y + extents.height // 2
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)


def set_text(node, text):
    editable = safe(lambda: node.get_editable_text_iface())
    if editable is None or not safe(lambda: editable.set_text_contents(text), False):
        raise RoadFailed("%r takes no text" % name_of(node))


def file_dialog(app):
    """Qt's file dialog when one is open (a dialog with an Open button)."""
    for node in find_all(app.root, Atspi.Role.DIALOG) + find_all(app.root, Atspi.Role.FILE_CHOOSER):
        if find(node, Atspi.Role.PUSH_BUTTON, "Open") is not None:
            return node
    return None


def choose_file(app, path):
    """In Qt's file dialog that the application opened: the file's full path as its name, then Open."""
    dialog = wait_for("the file dialog", lambda: file_dialog(app), app)
    entry = wait_for(
        "the file name field",
        lambda: next((n for n in find_all(dialog, Atspi.Role.TEXT) if safe(lambda: n.get_editable_text_iface())), None),
        app,
    )
    set_text(entry, path)
    press(find(dialog, Atspi.Role.PUSH_BUTTON, "Open"), app)
    wait_for("the file dialog to close", lambda: not showing(dialog), app)


# ---- the roads ---------------------------------------------------------------------------------------


def step(title):
    print("step:", title, flush=True)


def enabled(node):
    states = safe(node.get_state_set)
    return states is not None and states.contains(Atspi.StateType.SENSITIVE)


def text_of(node):
    text = safe(lambda: node.get_text_iface())
    return safe(lambda: text.get_text(0, -1), "") if text is not None else ""


def wait_field(app, name, root):
    """The text field named `name` below `root` (not its title beside it)."""
    return wait_for(
        "the field %r" % name,
        lambda: next(
            (n for n in find_all(root, None, name) if safe(lambda: n.get_editable_text_iface()) is not None), None
        ),
        app,
    )


def open_home_entry(app, name):
    """The Home tab, then the side bar's entry `name`."""
    press(wait_node(app, Atspi.Role.PAGE_TAB, "Quillet Pro"), app)
    press(wait_node(app, Atspi.Role.PAGE_TAB, name), app)


def dialog_named(app, name):
    return wait_node(app, Atspi.Role.DIALOG, name)


def close_dialog(app, dialog):
    press(wait_node(app, Atspi.Role.PUSH_BUTTON, "Close", root=dialog), app)
    wait_for("the dialog %r to close" % name_of(dialog), lambda: not showing(dialog), app)


def close_start_login_dialog(app):
    step("the log-in dialog of the first start, closed")
    close_dialog(app, dialog_named(app, "Login"))


def label_tabs(app):
    return [n for n in find_all(app.root, Atspi.Role.PAGE_TAB) if name_of(n) != "Quillet Pro"]


def new_label_edit_and_save(app):
    """New label, the editor, Save; gives the label's name."""
    step("New label, the editor, Save")
    press(wait_node(app, Atspi.Role.PUSH_BUTTON, "New"), app)
    dialog = dialog_named(app, "New Label")
    # Create works once the dialog has read the label sizes.
    create = wait_for(
        "an enabled Create button",
        lambda: next((n for n in find_all(dialog, Atspi.Role.PUSH_BUTTON, "Create") if enabled(n)), None),
        app,
    )
    press(create, app)
    save = wait_node(app, Atspi.Role.PUSH_BUTTON, "Save")
    tabs = wait_for("the new label's tab", lambda: label_tabs(app), app)
    name = name_of(tabs[0])
    wait_for("an enabled Save button", lambda: enabled(save), app)
    press(save, app)
    return name


def label_library(app, saved):
    step("the label library lists %r" % saved)
    open_home_entry(app, "Local Label")
    templates = wait_node(app, Atspi.Role.LIST, "Templates")
    wait_node(app, Atspi.Role.PUSH_BUTTON, saved, root=templates)


def settings(app):
    step("Settings")
    press(wait_node(app, Atspi.Role.PUSH_BUTTON, "More Settings"), app)
    press(wait_node(app, Atspi.Role.MENU_ITEM, "App Settings"), app)
    close_dialog(app, dialog_named(app, "Settings"))


def print_preview(app):
    return dialog_named(app, "Printing Preview")


def print_picture(app, fixtures):
    step("Print Picture with a PNG")
    open_home_entry(app, "Print Picture")
    # Clicked with the pointer: the file dialog it opens runs its own loop inside the click.
    click(wait_node(app, Atspi.Role.PUSH_BUTTON, "Click or drag image here"), app)
    choose_file(app, os.path.join(fixtures, "home_roads", "label.png"))
    # The side panel's Print shows once the page holds a picture.
    press(wait_node(app, Atspi.Role.PUSH_BUTTON, "Print"), app)
    preview = print_preview(app)
    press(wait_node(app, Atspi.Role.PUSH_BUTTON, "Cancel", root=preview), app)
    wait_for("the print preview to close", lambda: not showing(preview), app)


def open_pdf(app, path):
    """Print PDF, the drop zone, the file; gives when the file dialog has closed."""
    open_home_entry(app, "Print PDF")
    click(wait_node(app, Atspi.Role.PUSH_BUTTON, "Click or drag PDF file here"), app)
    choose_file(app, path)


def print_pdf(app, path, pages):
    step("Print PDF with %s: its %d pages shown, pages 2-%d in the print preview" % (os.path.basename(path), pages, pages))
    # A PDF taken in opens at once: its pages show, each once.
    open_pdf(app, path)
    for page in range(1, pages + 1):
        wait_node(app, Atspi.Role.LIST_ITEM, "Current %d/%d Page" % (page, pages))
    press(wait_node(app, Atspi.Role.PUSH_BUTTON, "Print"), app)
    preview = print_preview(app)
    wait_node(app, None, "1 / %d" % pages, root=preview)
    start = wait_field(app, "Start Page", preview)
    end = wait_field(app, "End Page", preview)
    set_text(start, "2")
    set_text(end, str(pages))
    # The fields take what was typed when the focus leaves them.
    safe(lambda: start.get_component_iface().grab_focus())
    wait_for("the range 2-%d in the fields" % pages, lambda: text_of(start) == "2" and text_of(end) == str(pages), app)
    press(wait_node(app, Atspi.Role.PUSH_BUTTON, "Cancel", root=preview), app)
    wait_for("the print preview to close", lambda: not showing(preview), app)


def refused_pdfs(app, fixtures, scratch):
    """A file the helper refuses and a PDF that hangs the PDF library; each leaves the page usable."""
    refused = os.path.join(scratch, "not a pdf.pdf")
    with open(refused, "w") as f:
        f.write("These words are not a PDF document.\n")
    for path in (refused, os.path.join(fixtures, "pdf", "helper_hangs", "pdf-open-hang.pdf")):
        step("Print PDF with %s, which the helper cannot open" % os.path.basename(path))
        open_pdf(app, path)
        # The page takes a file again once the helper has given up (the hanging one is ended after its
        # time limit): the drop zone opens the file dialog again.
        drop_zone_usable(app, seconds=STEP_SECONDS * 3)


def drop_zone_usable(app, seconds):
    def reopened():
        zone = find(app.root, Atspi.Role.PUSH_BUTTON, "Click or drag PDF file here")
        if zone is None:
            return None
        click(zone, app)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            dialog = file_dialog(app)
            if dialog is not None:
                press(find(dialog, Atspi.Role.PUSH_BUTTON, "Cancel"), app)
                return True
            time.sleep(POLL_SECONDS)
        return None

    wait_for("the PDF page to take a file again", reopened, app, seconds)


def close_window(app):
    step("the window closed")
    windows = wait_for("the main window", lambda: top_level_windows(app.process.pid, "Quillet"), app)
    request_window_close(windows[0])
    press(wait_node(app, Atspi.Role.PUSH_BUTTON, "Exit"), app)
    code = app.finish(STEP_SECONDS)
    if code != 0:
        raise RoadFailed("the application ended with " + describe_exit(code))


def explore(app, seconds):
    """Prints the accessible tree every few seconds (for writing a road)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        app.check_running()
        print("-----", flush=True)
        print(tree_text(app.root, 2000), flush=True)
        time.sleep(5)


def in_own_session(home):
    """Runs this script again inside a session bus of its own whose HOME is the fresh one, so that
    what the session starts on demand (the accessibility bus, a keyring) keeps its files there."""
    env = dict(os.environ)
    env["HOME"] = home
    env["QP_ROAD_HOME"] = home
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    return subprocess.run(["dbus-run-session", "--", sys.executable] + sys.argv, env=env).returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--road", choices=["home", "refused", "quit", "explore"], default="home")
    args = parser.parse_args()
    home = os.environ.get("QP_ROAD_HOME")
    if not home:
        home = tempfile.mkdtemp(prefix="qp-road-home-")
        try:
            return in_own_session(home)
        finally:
            shutil.rmtree(home, ignore_errors=True)
    Atspi.init()
    # A question the application does not answer within this time counts as no answer (a busy or hung
    # application); the step's own deadline decides whether that is a hang.
    Atspi.set_timeout(15000, 60000)
    turn_accessibility_on()
    log = tempfile.NamedTemporaryFile(prefix="qp-road-", suffix=".log", delete=False)
    log.close()
    app = Application(args.app, home, log.name)
    try:
        app.find_root()
        if args.road == "explore":
            explore(app, 3600)
            return 0
        close_start_login_dialog(app)
        three_pages = os.path.join(args.fixtures, "home_roads", "three_pages.pdf")
        if args.road == "home":
            saved = new_label_edit_and_save(app)
            print_picture(app, args.fixtures)
            print_pdf(app, three_pages, 3)
            label_library(app, saved)
            settings(app)
        elif args.road == "refused":
            refused_pdfs(app, args.fixtures, app.home)
            print_pdf(app, three_pages, 3)
        close_window(app)
        print("the road ended with exit code 0")
        return 0
    except RoadFailed as failure:
        print("FAILED:", failure, flush=True)
        if app.root is not None and app.process.poll() is None:
            print("the accessible tree now:\n" + tree_text(app.root), flush=True)
        return 1
    finally:
        app.stop()
        with open(log.name, "rb") as output:
            text = output.read().decode("utf-8", "replace")
        os.unlink(log.name)
        print("---- the application's output ----\n" + text[-20000:], flush=True)


if __name__ == "__main__":
    sys.exit(main())
