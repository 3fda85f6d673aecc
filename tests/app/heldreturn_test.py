"""Return held down on the "Darkness" dialog closes the dialog and nothing else.

The key's repeats go on after the dialog has closed and reach the main window, where a fresh
Return would press "Exit". The dialog is opened and closed so many times in a row, each time
with the key held beyond the display's repeat delay (660 ms unless set), to catch a repeat that the window takes for a press.

Usage: heldreturn_test.py MOVRA (on an X display with a window manager).
"""
import os
import subprocess
import sys
import tempfile
import time

OPENINGS = 14


def xdotool(*args, check=True):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, check=check).stdout


def wait_for(what, predicate, seconds=15.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    sys.exit(f"FAIL: {what} did not happen within {seconds} s")


def windows(pid, title):
    found = xdotool("search", "--all", "--pid", str(pid), "--onlyvisible", "--name", title,
                    check=False)
    return found.split()


def main():
    movra = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="xcb")
        program = subprocess.Popen([movra, home], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        try:
            main_window = wait_for("the main window", lambda: windows(
                program.pid, "^Movra 2\\.0 for Windows$"))[0]
            for opening in range(1, OPENINGS + 1):
                xdotool("windowactivate", "--sync", main_window, check=False)
                # The drive box has the focus, as at the start: it does not take Return.
                xdotool("mousemove", "--window", main_window, "82", "96", "click", "1")
                dialog = wait_for(f"opening {opening} of the dialog",
                                  lambda: windows(program.pid, "^Darkness$"))[0]
                xdotool("windowactivate", "--sync", dialog, check=False)
                time.sleep(0.1)
                xdotool("keydown", "Return")
                time.sleep(1.0)
                xdotool("keyup", "Return")
                wait_for(f"the closing of dialog {opening}",
                         lambda: not windows(program.pid, "^Darkness$"))
                time.sleep(0.1)
                if program.poll() is not None:
                    output = program.stdout.read().decode(errors="replace")
                    sys.exit(f"FAIL: Return held on the dialog at opening {opening} ended Movra "
                             f"(exit {program.returncode}): {output}")
            # The window still answers: Return on it now presses "Exit", as it should.
            xdotool("windowactivate", "--sync", main_window, check=False)
            xdotool("key", "Return")
            wait_for("Exit on a fresh Return", lambda: program.poll() is not None)
            if program.returncode != 0:
                sys.exit(f"FAIL: Exit ended Movra with {program.returncode}")
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
    print(f"ok: {OPENINGS} openings")


main()
