"""What the checks of pty_bridge.py share: the bridge started over a stand-in
for bbc_bridge.mjs that keeps the frames it is handed, those frames read back,
the port's speed set, and waits that fail the check when what they wait for
never comes."""
import json
import os
import subprocess
import sys
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# Stands in for bbc_bridge.mjs: the frames it is handed, one a line, into a file.
KEEP = "import sys\nwith open(sys.argv[1], 'w') as f:\n    for line in sys.stdin: f.write(line); f.flush()\n"


def start_bridge(link, frames_path, stderr):
    """pty_bridge.py at `link`, its frames kept in `frames_path`."""
    return subprocess.Popen([sys.executable, os.path.join(HERE, "pty_bridge.py"), "--link", link, "--",
                             sys.executable, "-c", KEEP, frames_path], stderr=stderr)


def frames_in(path):
    """The frames the bridge has handed on so far, whole lines only."""
    try:
        with open(path) as f:
            return [json.loads(line) for line in f if line.endswith("\n")]
    except FileNotFoundError:
        return []


def set_speed(fd, speed):
    """Both speeds of the terminal `fd` to `speed` (a termios B constant)."""
    attrs = termios.tcgetattr(fd)
    attrs[4] = attrs[5] = speed
    termios.tcsetattr(fd, termios.TCSANOW, attrs)


def until(what, timeout_s=60):
    """Waits until `what()` holds (the timeout only bounds a run that hangs)."""
    end = time.monotonic() + timeout_s
    while time.monotonic() < end:
        if what():
            return True
        time.sleep(0.01)
    return False


class NotSeen(Exception):
    """A wait that never saw what it waited for; its text says what."""


def need(what, missing, timeout_s=60):
    """Waits until `what()` holds; else raises NotSeen(`missing`)."""
    if not until(what, timeout_s):
        raise NotSeen(missing)
