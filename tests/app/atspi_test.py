#!/usr/bin/python3
"""The real program as a screen reader sees it.

Runs inside its own D-Bus session (see atspi-test.sh): starts the
accessibility bus and registry, an X server, a loopback web server and the
program with a temporary catalogue whose engines point at that server, then
reads the program through AT-SPI with pyatspi and drives it with the keyboard.

Usage: atspi_test.py <sondera executable> <seal-catalogue executable>
"""

import html
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

TIMEOUT = 60.0
failures = []


def check(ok, what):
    print(("PASS " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


# ---- the loopback site -----------------------------------------------------

class Site(http.server.BaseHTTPRequestHandler):
    requests = []

    def do_GET(self):
        Site.requests.append(self.path)
        if self.path.startswith("/search"):
            body = ("<!doctype html><html><head><title>Loopback results</title></head><body>"
                    "<h1>Loopback Results</h1><p><a href='/first'>First result</a></p></body></html>")
        else:
            body = "<!doctype html><html><head><title>Other</title></head><body><h1>Other Page</h1></body></html>"
        data = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def catalogue_xml(port):
    base = "http://127.0.0.1:%d" % port
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sites>\n"
            "  <section id=\"{11111111-1111-4111-8111-111111111111}\" title=\"Test Engines\" autoselect=\"T\" "
            "post=\"\" other=\"\" link=\"\">\n"
            "    <site id=\"{22222222-2222-4222-8222-222222222222}\" title=\"Loopback Engine\" autoselect=\"T\" "
            "post=\"\" other=\"\" link=\"\" keyword=\"lb\">" + html.escape(base + "/search?q=seekTerm") + "</site>\n"
            "    <site id=\"{33333333-3333-4333-8333-333333333333}\" title=\"Other Engine\" autoselect=\"F\" "
            "post=\"\" other=\"\" link=\"\">" + html.escape(base + "/other?q=seekTerm") + "</site>\n"
            "  </section>\n</sites>\n")


EMPTY_FAVOURITES = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sites>\n"
                    "  <section id=\"{44444444-4444-4444-8444-444444444444}\" title=\"Favourites\" autoselect=\"T\" "
                    "post=\"\" other=\"\" link=\"\"/>\n</sites>\n")


# ---- waiting without fixed sleeps --------------------------------------------

def pump():
    from gi.repository import GLib
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(condition, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        pump()
        try:
            value = condition()
        except Exception:  # objects come and go while the program builds its windows
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            check(False, "timed out waiting for " + what)
            return None
        time.sleep(0.05)


# ---- the accessible tree -----------------------------------------------------

def walk(acc, depth=0, limit=40):
    if acc is None or depth > limit:
        return
    yield acc
    try:
        n = acc.childCount
    except Exception:
        return
    for i in range(n):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1, limit)


def find(root, name=None, role=None, showing=False):
    import pyatspi
    for acc in walk(root):
        try:
            if name is not None and acc.name != name:
                continue
            if role is not None and acc.getRole() != role:
                continue
            if showing and not acc.getState().contains(pyatspi.STATE_SHOWING):
                continue
            return acc
        except Exception:
            continue
    return None


def states(acc):
    return set(acc.getState().getStates())


# Qt's bridge gives a tree item the table-cell role (as for its own trees);
# the nesting is what tells rows and categories apart.
def row_role():
    import pyatspi
    return pyatspi.ROLE_TABLE_CELL


def level(acc):
    import pyatspi
    n = 0
    p = acc.parent
    while p is not None and p.getRole() != pyatspi.ROLE_TREE:
        n += 1
        p = p.parent
    return n


def main():
    sondera, seal = sys.argv[1], sys.argv[2]
    # Short paths: the program's local socket lives in XDG_RUNTIME_DIR, and
    # a socket path is limited to about 100 characters.
    work = tempfile.mkdtemp(prefix="sondera-atspi-", dir="/tmp")
    processes = []
    try:
        run(sondera, seal, work, processes)
    finally:
        for p in reversed(processes):
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


def run(sondera, seal, work, processes):
    env = dict(os.environ)
    for d in ("home", "config", "data", "cache", "runtime", "app"):
        os.makedirs(os.path.join(work, d), mode=0o700)
    env.update(HOME=os.path.join(work, "home"), XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_DATA_HOME=os.path.join(work, "data"), XDG_CACHE_HOME=os.path.join(work, "cache"),
               XDG_RUNTIME_DIR=os.path.join(work, "runtime"))

    # Our own X server on a display nobody uses: the server picks a free one
    # itself (taking its lock file) and names it once it accepts clients.
    read_end, write_end = os.pipe()
    xvfb_log = open(os.path.join(work, "xvfb.log"), "wb")
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                            stderr=xvfb_log, pass_fds=(write_end,))
    os.close(write_end)
    processes.append(xvfb)
    with os.fdopen(read_end, "rb") as reader:
        reported = reader.readline().strip()
    if not check(reported.isdigit() and xvfb.poll() is None, "the X server runs (display %r)" % reported):
        xvfb_log.close()
        with open(os.path.join(work, "xvfb.log"), "rb") as f:
            sys.stderr.write(f.read().decode(errors="replace"))
        return
    number = int(reported)
    env["DISPLAY"] = ":%d" % number
    os.environ.update(env)

    # The accessibility bus; the registry starts on it.
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env)
    processes.append(launcher)
    wait_for(lambda: subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                     "org.a11y.Bus.GetAddress"], capture_output=True).returncode == 0,
             "the accessibility bus")

    # The loopback site and a catalogue pointing at it.
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    app_dir = os.path.join(work, "app")
    shutil.copy(sondera, app_dir)
    for name, text in (("sites", catalogue_xml(server.server_port)), ("favourites", EMPTY_FAVOURITES)):
        xml = os.path.join(work, name + ".xml")
        with open(xml, "w", encoding="utf-8") as f:
            f.write(text)
        subprocess.run([seal, xml, os.path.join(app_dir, name + ".dat")], check=True)

    app_env = dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                   QTWEBENGINE_DISABLE_SANDBOX="1", QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu")
    app_env.pop("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", None)  # the program sets it itself
    # Built with AddressSanitizer: libxkbcommon-x11, which the xcb platform
    # (this test alone uses it) loads, hands strndup() key names that are not
    # NUL-terminated, as strndup allows; ASan's strict string check reports
    # that. Everything else stays checked.
    if "strict_string_checks=1" in app_env.get("ASAN_OPTIONS", ""):
        app_env["ASAN_OPTIONS"] = app_env["ASAN_OPTIONS"].replace("strict_string_checks=1", "strict_string_checks=0")
    program = subprocess.Popen([os.path.join(app_dir, "sondera")], env=app_env, cwd=app_dir)
    processes.append(program)

    import pyatspi

    def application():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.get_process_id() == program.pid:
                return a
        return None

    app = wait_for(application, "the program on the accessibility bus")
    if not app:
        return
    frame = wait_for(lambda: find(app, role=pyatspi.ROLE_FRAME), "the main window")
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(program.pid), "--name", "^Sondera$"],
                            capture_output=True, text=True, env=env).stdout.split()

    def focus_window():
        # There is no window manager: the test gives the window the X focus.
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], env=env, check=False)

    def keys(*names):
        focus_window()
        for n in names:
            subprocess.run(["xdotool", "key", "--clearmodifiers", n], env=env, check=True)

    events = []

    def record(event):
        try:
            events.append((event.type, event.source.name, event.detail1))
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(record, "object:state-changed:checked", "object:state-changed:indeterminate",
                                           "object:state-changed:focused")

    def focused_name():
        for kind, name, on in reversed(events):
            if kind == "object:state-changed:focused" and on:
                return name
        return None

    focus_window()

    # -- names -----------------------------------------------------------------
    search_box = wait_for(lambda: find(frame, name="Search For", role=pyatspi.ROLE_TEXT), "the search box by name")
    check(search_box is not None, "the search box is named \"Search For\"")
    tree = wait_for(lambda: find(frame, name="Search engines", role=pyatspi.ROLE_TREE), "the tree by name")
    if not check(tree is not None, "the tree is named \"Search engines\""):
        return
    check("0 selected" in tree.description, "the tree's description is the counter: " + repr(tree.description))

    # -- the start page ----------------------------------------------------------
    start = find(frame, name="Start page")
    check(start is not None and "Tick the search engines to ask" in start.description,
          "the start page's instructions can be read")

    # -- rows: nesting, checkable states ----------------------------------------------
    category = wait_for(lambda: find(tree, name="Test Engines", role=row_role()), "the category row")
    engine = find(tree, name="Loopback Engine", role=row_role())
    other = find(tree, name="Other Engine", role=row_role())
    if not check(category and engine and other, "the rows are tree items"):
        for acc in list(walk(tree))[:12]:
            print("  seen:", acc.getRoleName(), repr(acc.name), acc.childCount)
        return
    check(level(category) == 0 and level(engine) == 1, "a row's level follows the catalogue")
    check(engine.parent.name == "Test Engines" and engine.parent.getRole() == row_role(),
          "an engine's parent is its category")
    # Qt 6.4's bridge does not pass the checkable state on; the Toggle action
    # is what tells a screen reader that a row can be ticked.
    check("Toggle" in [engine.queryAction().getName(i) for i in range(engine.queryAction().nActions)]
          and pyatspi.STATE_CHECKED not in states(engine) and pyatspi.STATE_INDETERMINATE not in states(engine),
          "an unticked row can be toggled and is not checked: %r" % [pyatspi.stateToString(x) for x in states(engine)])
    check("Keyword: lb" in engine.description and "Auto Select" in engine.description,
          "the keyword and Auto Select are in the description: " + repr(engine.description))
    check(pyatspi.STATE_EXPANDABLE in states(category), "a category is expandable")

    # Space on the engine ticks it; the state change is announced.
    action = engine.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check("SetFocus" in names and "Toggle" in names, "a row offers focus and toggle actions: %r" % names)
    action.doAction(names.index("SetFocus"))
    wait_for(lambda: pyatspi.STATE_FOCUSED in states(engine), "the engine row focused")
    events.clear()
    keys("space")
    wait_for(lambda: pyatspi.STATE_CHECKED in states(engine), "the engine row checked")
    check(pyatspi.STATE_CHECKED in states(engine), "a ticked engine row is checked")
    check(pyatspi.STATE_INDETERMINATE in states(category) and pyatspi.STATE_CHECKED not in states(category),
          "its category is mixed")
    check(pyatspi.STATE_CHECKED not in states(other), "an unticked row is not checked")
    wait_for(lambda: ("object:state-changed:checked", "Loopback Engine", 1) in events, "the checked event")
    check(("object:state-changed:checked", "Loopback Engine", 1) in events, "Space sends the state-change event")
    wait_for(lambda: "1 selected" in tree.description, "the counter in the tree's description")

    # -- F10 opens File; Right moves to the next drop-down -------------------------
    # Popup menus are not among the application's windows for AT-SPI; a
    # screen reader follows them by the focus of their items.
    file_items = {"Import Search Engines from Browser…", "Catalogue Folder…", "Use the Default Folder", "Downloads…", "Remember Search History", "Search Suggestions",
                  "Suggestions From", "Clear Browsing Data…", "Block Third-Party Cookies", "Global Privacy Control",
                  "Remove Tracking Parameters", "Private Searching", "Keep Engines Apart", "Exit"}
    engine_items = {"New Search Engine", "Import OpenSearch Description…", "New Category", "Edit Details",
                    "Set Keyword…", "Move Up", "Move Down", "Add to Favourites", "Auto Select",
                    "Export as OpenSearch…", "Check Engines…", "Delete"}
    events.clear()
    keys("F10")
    keys("Down")
    check(wait_for(lambda: focused_name() in file_items, "F10 to open the File drop-down") is not None,
          "F10 opens the File drop-down (focus on %r)" % focused_name())
    events.clear()
    keys("Right")
    keys("Down")
    check(wait_for(lambda: focused_name() in engine_items, "Right to open the Search Engine drop-down") is not None,
          "Right moves from File to the Search Engine drop-down (focus on %r)" % focused_name())
    keys("Escape")

    # -- a search: the result page's heading and link ---------------------------------------
    events.clear()
    search_box.queryComponent().grabFocus()
    wait_for(lambda: focused_name() == "Search For", "the search box focused")
    keys("h", "e", "l", "l", "o")
    wait_for(lambda: search_box.queryText().getText(0, -1) == "hello", "the typed text")
    keys("Return")
    tab = wait_for(lambda: find(frame, name="Loopback Engine", role=pyatspi.ROLE_PAGE_TAB), "the result tab")
    check(tab is not None, "the search opens the engine's result tab")
    # The search's tabs open behind the Search tab; Ctrl+Tab brings the
    # result tab forward (a hidden page builds no accessible tree).
    keys("ctrl+Tab")
    heading = wait_for(lambda: find(frame, name="Loopback Results", role=pyatspi.ROLE_HEADING), "the result page's heading")
    if not check(heading is not None, "a result page's heading is in the accessible tree"):
        for acc in walk(frame):
            if acc.getRole() in (pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_FRAME, pyatspi.ROLE_HEADING,
                                 pyatspi.ROLE_LINK, pyatspi.ROLE_PAGE_TAB):
                print("  seen:", acc.getRoleName(), repr(acc.name), acc.childCount,
                      [pyatspi.stateToString(x) for x in states(acc)])
        print("  requests:", Site.requests)
        with open("/proc/%d/environ" % program.pid, "rb") as f:
            print("  env:", [e for e in f.read().split(b"\0") if b"ACCESSIB" in e])
    link = find(frame, name="First result", role=pyatspi.ROLE_LINK)
    check(link is not None, "a result page's link is in the accessible tree")

    for n in ("Back", "Forward", "Stop", "Reload", "New Search", "Address"):
        check(find(frame, name=n, showing=True) is not None, "the result frame shows \"%s\" by name" % n)


if __name__ == "__main__":
    sys.exit(main())
