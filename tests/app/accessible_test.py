"""The main window as a screen reader reads it, through the accessibility bus (AT-SPI).

Before a scan the tree must name the window, the drive box, every label and figure, the status
and the rows; Tab must walk the controls in the order of the screen and reach every row. After a
scan started through the bus, the status must have announced "DONE", the rows read their slack in
bytes and percent, and Enter on a focused row open its details window.

Usage: accessible_test.py MOVRA (on an X display with a window manager and a session bus).
Exits 77 when the accessibility bus cannot be reached.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError as error:
    print(f"SKIP: pyatspi cannot be imported ({error}); scripts/setup-deps test installs it")
    sys.exit(77)

ROW_SIZES = ["0.5K", "2K", "4K", "8K", "16K", "32K", "64K"]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def wait_for(what, predicate, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        # Events queued for the listeners are delivered meanwhile.
        while GLib.MainContext.default().iteration(False):
            pass
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    print(f"FAIL: {what} did not happen within {seconds} s")
    for failure in failures:
        print(f"FAIL: {failure}")
    sys.exit(1)


def application_of(pid):
    try:
        desktop = pyatspi.Registry.getDesktop(0)
    except GLib.Error as error:
        print(f"SKIP: the accessibility bus does not answer ({error})")
        sys.exit(77)
    for application in desktop:
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def by_role(frame, role):
    return [node for node in descendants(frame) if node.getRole() == role and showing(node)]


def named(frame, role, name):
    found = [node for node in by_role(frame, role) if node.name == name]
    return found[0] if found else None


def focused(application):
    for node in descendants(application):
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return node
    return None


def rows(frame):
    return [node for node in by_role(frame, pyatspi.ROLE_LIST_ITEM)
            if node.parent.getRole() == pyatspi.ROLE_LIST and node.parent.parent == frame]


def main():
    movra = sys.argv[1]
    announced = []

    def on_name(event):
        if event.source is not None and event.source.getRole() == pyatspi.ROLE_STATUS_BAR:
            # The event names only its source: a later change may have renamed it meanwhile.
            announced.append(event.source.name)

    with tempfile.TemporaryDirectory() as folder:
        # A small tree to scan: the volume of a temporary folder may be large, the folder is not.
        for index in range(5):
            with open(os.path.join(folder, f"file{index}"), "wb") as file:
                file.write(b"x" * (1000 * (index + 1)))
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   HOME=folder)
        program = subprocess.Popen([movra, folder], env=env)
        try:
            application = wait_for("the window on the accessibility bus", lambda: (
                (app := application_of(program.pid)) is not None and app.childCount > 0 and app))
            frame = application[0]
            check(frame.getRole() == pyatspi.ROLE_FRAME,
                  f"the top window's role is {frame.getRoleName()}, not frame")
            check(frame.name == "Movra 2.0 for Windows", f"the frame is named {frame.name!r}")
            wait_for("the status READY",
                     lambda: named(frame, pyatspi.ROLE_STATUS_BAR, "READY") is not None)

            # Every caption and figure is read as text.
            labels = [node.name for node in by_role(frame, pyatspi.ROLE_LABEL)]
            for caption in ["Capacity:", "Cluster Size:", "# Files", "the current drive",
                            "Orrin Vale"] + ROW_SIZES:
                check(caption in labels, f"no label reads {caption!r}")
            check(any(re.fullmatch(r"[0-9][0-9,.\u00a0 ]*", name) for name in labels),
                  f"no figure is read among the labels: {labels}")
            unnamed = [node.getRoleName() for node in descendants(frame)
                       if showing(node) and not node.name
                       and node.getRole() not in (pyatspi.ROLE_SEPARATOR, pyatspi.ROLE_PANEL,
                                                  pyatspi.ROLE_LIST, pyatspi.ROLE_FILLER)]
            check(not unnamed, f"controls without a name: {unnamed}")

            box = by_role(frame, pyatspi.ROLE_COMBO_BOX)
            if check(len(box) == 1, f"{len(box)} combo boxes"):
                labelled_by = [target.name for relation in box[0].getRelationSet()
                               if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                               for target in (relation.getTarget(i)
                                              for i in range(relation.getNTargets()))]
                check(labelled_by == ["Drive:"], f"the drive box is labelled by {labelled_by}")

            bars = by_role(frame, pyatspi.ROLE_PROGRESS_BAR)
            check(len(bars) == 1 and bars[0].name.startswith("Total disk usage"),
                  f"the usage gauge reads {[bar.name for bar in bars]}")
            before = [row.name for row in rows(frame)]
            check(before == [f"{size}: no figures yet" for size in ROW_SIZES[:len(before)]]
                  or len([name for name in before if name.endswith(", the current drive")]) == 1,
                  f"the rows read {before} before a scan")
            check(len(before) == 7 and
                  sum(name.endswith(", the current drive") for name in before) == 1,
                  f"the rows before a scan: {before}")

            # Tab from the drive box walks the screen from top to bottom and reaches every row.
            box[0].queryComponent().grabFocus()
            wait_for("the focus on the drive box",
                     lambda: (node := focused(application)) is not None
                     and node.getRole() == pyatspi.ROLE_COMBO_BOX)
            order = []
            for _ in range(12):
                subprocess.run(["xdotool", "key", "Tab"], check=True)
                time.sleep(0.15)
                wait_for("a focused control", lambda: focused(application) is not None)
                node = focused(application)
                order.append(node.name.split(":")[0])
            expected = ["Scan Drive", "Designer Info", "Cancel", "Exit", "Help"] + ROW_SIZES
            check(order == expected, f"Tab reaches {order}, not {expected}")

            # A scan started as a screen reader starts it, through the button's action.
            pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
            scan = named(frame, pyatspi.ROLE_PUSH_BUTTON, "Scan Drive")
            scan.queryAction().doAction(0)
            wait_for("the status DONE",
                     lambda: named(frame, pyatspi.ROLE_STATUS_BAR, "DONE") is not None)
            wait_for("the announcement of DONE", lambda: "DONE" in announced, 5)
            # Each change is announced: to SCANNING, then to DONE.
            check(len(announced) >= 2, f"the status announced {announced} alone")
            after = [row.name for row in rows(frame)]
            pattern = re.compile(r"(0\.5K|[0-9]+K): [0-9][0-9,.\u00a0 ]* bytes, [0-9]+[.,][0-9] %"
                                 r"(, the current drive)?")
            for name in after:
                check(pattern.fullmatch(name), f"a row reads {name!r} after the scan")
            check(sum(name.endswith(", the current drive") for name in after) == 1,
                  f"not one row is the current drive's: {after}")
            values = [row.queryValue().currentValue for row in rows(frame)]
            check(all(0 <= value <= 100 for value in values), f"the rows' values: {values}")
            check(max(values) > 0, f"no row has a value after the scan: {values}")
            files = [label.name for label in by_role(frame, pyatspi.ROLE_LABEL)
                     if label.name == "5"]
            check(files, "the file count 5 is not read")

            # Enter on the focused 4K row opens its details window.
            rows(frame)[2].queryComponent().grabFocus()
            wait_for("the focus on the 4K row",
                     lambda: (node := focused(application)) is not None
                     and node.name.startswith("4K:"))
            subprocess.run(["xdotool", "key", "Return"], check=True)
            wait_for("the details window", lambda: application.childCount > 1
                     and any(window.name != frame.name for window in application), 10)
            check(program.poll() is None, "Enter on a row ended Movra")
        finally:
            pyatspi.Registry.deregisterEventListener(on_name,
                                                     "object:property-change:accessible-name")
            if program.poll() is None:
                program.kill()
                program.wait()
    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        sys.exit(1)
    print("ok")


main()
