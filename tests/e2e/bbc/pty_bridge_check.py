#!/usr/bin/env python3
"""pty_bridge.py hands each chunk on with the speed the application's port has
when the chunk is read. A pseudo-terminal has no wire, so a byte written at
one speed and read after a change of speed would go on at the new one; the
bridge must hand such a byte on at the speed it was written at or say that
it saw the change too late to tell (here it is held stopped across a byte, a
20 ms pause and the change), and hand on at their speed the bytes it sees
promptly.

    pty_bridge_check.py
"""
import os
import signal
import sys
import tempfile
import termios
import time
import tty

from bridge_frames import NotSeen, frames_in, need, set_speed, start_bridge
from check_report import report


def frame_seen(what, path):
    """Whether a frame the bridge handed on satisfies `what`."""
    return any(what(fr) for fr in frames_in(path))


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="sectrove-pty-bridge-") as work:
        link = os.path.join(work, "tty")
        frames_path = os.path.join(work, "frames")
        log_path = os.path.join(work, "log")
        with open(log_path, "w") as log_out:
            bridge = start_bridge(link, frames_path, log_out)
        port = None
        try:
            need(lambda: os.path.exists(link), "the bridge never made its link")
            port = os.open(link, os.O_RDWR | os.O_NOCTTY)
            tty.setraw(port)
            set_speed(port, termios.B1200)
            need(lambda: frame_seen(lambda fr: fr["baud"] == 1200, frames_path), "the bridge never saw 1200 baud")
            os.write(port, b"A")  # seen promptly: at 1200
            need(lambda: frame_seen(lambda fr: "41" in fr["data"], frames_path), "the bridge never handed on A")
            bridge.send_signal(signal.SIGSTOP)
            os.write(port, b"\r")  # written at 1200 while the bridge looks away
            time.sleep(0.02)  # the bridge held across more than the 10 ms the link leaves
            set_speed(port, termios.B19200)
            bridge.send_signal(signal.SIGCONT)
            need(lambda: frame_seen(lambda fr: "0d" in fr["data"], frames_path), "the bridge never handed on CR")
        except NotSeen as e:
            failures.append(str(e))
        finally:
            if port is not None:
                os.close(port)
            bridge.send_signal(signal.SIGCONT)
            bridge.send_signal(signal.SIGTERM)
            bridge.wait(timeout=30)
        frames = frames_in(frames_path)
        with open(log_path) as f:
            log = f.read()
    data = [(bytes.fromhex(fr["data"]), fr["baud"]) for fr in frames if fr["data"]]
    if (b"A", 1200) not in data:
        failures.append(f"the byte written promptly at 1200 went on as {data}")
    if not any(b"\r" in d for d, _ in data):
        failures.append(f"the byte written before the change never went on: {data}")
    reported = "some may have been written at the speed before" in log
    if (b"\r", 1200) not in data and not reported:
        failures.append(f"a byte written at 1200 went on as {data} after a change seen late, and the bridge did not "
                        f"say so: {log!r}")
    return report(4, failures)


if __name__ == "__main__":
    sys.exit(main())
