"""How a Python test suite ends, for ctest: 0 when it passed, 77 (ctest's skipped, through
SKIP_RETURN_CODE) only when nothing in it ran, every test having skipped, and 1 when anything
failed, whatever skipped beside it. Under CI (CI set) a test skips only for something missing,
which CI has installed: a skip there fails the suite."""
import os
import sys
import unittest

SKIPPED = 77


def main():
    result = unittest.main(verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped and os.environ.get("CI"):
        for test, reason in result.skipped:
            print("skipped under CI: %s (%s)" % (test.id(), reason), file=sys.stderr)
        sys.exit(1)
    sys.exit(SKIPPED if len(result.skipped) == result.testsRun else 0)


def new_reader():
    """The player starts as for a reader new to it: no place kept, no bookmark, no book opened
    before, nothing chosen. The programs of a suite share one data folder (the library is registered there), and
    the player keeps the reader's places in it by default."""
    data = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
    kept = os.path.join(data, "orvalle-daisy", "bookmarks.json")
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
    chosen = os.path.join(config, "orvalle-daisy", "choices.json")
    for path in (kept, kept + ".lock", chosen, chosen + ".lock"):
        try:
            os.remove(path)
        except FileNotFoundError:
            pass


def start_keyring():
    """The desktop's keyring (gnome-keyring's secret service) on the session bus, unlocked, as a
    desktop session has it; without it, the bus would start one that asks for a new keyring's
    password in a window of its own. Returns its process id, to stop it."""
    import subprocess
    started = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets", "--daemonize"],
                             input="session", capture_output=True, text=True, timeout=30, check=True)
    return next((int(line.split("=")[1]) for line in started.stdout.split()
                 if line.startswith("GNOME_KEYRING_PID=")), None)



def threads(pid):
    """What each thread of a running program is doing (gdb's backtraces), for a test to print
    when the program stopped answering; empty without gdb."""
    import shutil
    import subprocess
    if shutil.which("gdb") is None:
        return ""
    try:
        return subprocess.run(["gdb", "-batch", "-nx", "-p", str(pid), "-ex", "thread apply all bt 30"],
                              capture_output=True, text=True, timeout=60).stdout
    except subprocess.TimeoutExpired:
        return ""


def enter_in_file_dialog(pid, press, title):
    """Enter in a file dialog whose name field was just typed into. The name's completion list,
    a window of its own, takes an Enter when it is shown: then, and only then, Enter is pressed
    for it first and again for the dialog once it has gone. Anything else that keeps the dialog
    open is a fault for the test to see."""
    import subprocess
    import time

    def shown(name):
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "^%s$" % name],
                              capture_output=True, text=True).stdout.strip() != ""
    deadline = time.monotonic() + 1.5
    while not shown("OrvalleDaisy") and time.monotonic() < deadline:
        time.sleep(0.05)
    if shown("OrvalleDaisy"):
        press("Return")
        deadline = time.monotonic() + 5
        while shown("OrvalleDaisy") and time.monotonic() < deadline:
            time.sleep(0.05)
        if not shown(title):
            return
    press("Return")
