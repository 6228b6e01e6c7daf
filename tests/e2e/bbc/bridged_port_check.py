#!/usr/bin/env python3
"""The run by hand's port drains into pty_bridge.py as a real port drains onto
its wire: a speed command written at 1200 baud, drained, then the port set to
19200 and one byte more. The bridge is held stopped, once it has seen the
port at 1200, from before the command until the run says it has written the
command and then that it waits for the bridge (or it ends): every byte of the
command must still go on at 1200 and the last byte at 19200. A drain that
returns before the bridge has taken the bytes lets them go on at 19200, as a
loaded machine made them now and then, and the BBC never hears the command.
And a bridge held for good: the run's waits give up after their limit (made
short here) and fail its checks, naming what they waited for and what the
bridge had taken.

    bridged_port_check.py E2E_LINK_RUN
"""
import os
import signal
import subprocess
import sys
import tempfile
import termios

from bridge_frames import NotSeen, frames_in, need, set_speed, start_bridge
from check_report import report

# The run gives up waiting for the bridge after a minute; it may wait so once
# before each line the check waits for.
RUN_LIMIT_S = 60 + 30


def drain(run_by_hand, held_for_good):
    """The run's drain step with the bridge held as the module says: the frames
    the bridge handed on, the run's output and exit status, and what was not
    seen (None when every wait saw what it waited for)."""
    with tempfile.TemporaryDirectory(prefix="sectrove-bridged-port-") as work:
        link = os.path.join(work, "tty")
        frames_path = os.path.join(work, "frames")
        out_path = os.path.join(work, "run.log")
        bridge = start_bridge(link, frames_path, subprocess.DEVNULL)
        run = None
        watch = None
        missing = None

        def output():
            try:
                with open(out_path) as f:
                    return f.read()
            except FileNotFoundError:
                return ""

        def taken_speed():
            try:
                with open(link + ".taken") as f:
                    return int(f.read().split()[1])
            except (FileNotFoundError, IndexError, ValueError):
                return 0

        written = "written at 1200\n"
        try:
            need(lambda: os.path.exists(link + ".taken") and frames_in(frames_path), "the bridge never started")
            # The port at 1200 before the bridge is held, so that the run's
            # open finds the speed already taken and goes on to the command.
            watch = os.open(link, os.O_RDWR | os.O_NOCTTY)
            set_speed(watch, termios.B1200)
            need(lambda: taken_speed() == 1200, "the bridge never took 1200 baud")
            bridge.send_signal(signal.SIGSTOP)
            limit = ["--bridge-wait-ms", "200"] if held_for_good else []
            with open(out_path, "w") as out:
                run = subprocess.Popen([run_by_hand, "--port", link, "--steps", "drain"] + limit, stdout=out,
                                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), cwd=work)
            need(lambda: written in output() or run.poll() is not None,
                 "the run never said it had written the speed command", RUN_LIMIT_S)
            if written not in output():
                raise NotSeen(f"the run ended before it wrote the speed command: {output()!r}")
            # Held until the run waits for the bridge after the command, as
            # its drain must: a drain that does not wait changes the speed
            # first (and then waits for the bridge to see it).
            need(lambda: "waiting for the bridge" in output().split(written, 1)[1] or run.poll() is not None,
                 "the run never said it waits for the bridge, nor ended", RUN_LIMIT_S)
            if not held_for_good:
                bridge.send_signal(signal.SIGCONT)
            need(lambda: run.poll() is not None, "the run never ended", RUN_LIMIT_S)
            if not held_for_good:
                need(lambda: "78" in "".join(fr["data"] for fr in frames_in(frames_path)),
                     "the byte after the change never reached the bridge", 30)
        except NotSeen as e:
            missing = str(e)
        finally:
            if watch is not None:
                os.close(watch)
            bridge.send_signal(signal.SIGCONT)
            if run is not None and run.poll() is None:
                run.kill()
                run.wait()
            bridge.send_signal(signal.SIGTERM)
            bridge.wait(timeout=30)
        return frames_in(frames_path), output(), None if run is None else run.returncode, missing


def main():
    run_by_hand = os.path.abspath(sys.argv[1])
    failures = []
    frames, out, status, missing = drain(run_by_hand, held_for_good=False)
    if missing:
        failures.append(missing)
    sent = [(bytes.fromhex(fr["data"]), fr["baud"]) for fr in frames if fr["data"]]
    at1200 = b"".join(d for d, baud in sent if baud == 1200)
    at19200 = b"".join(d for d, baud in sent if baud == 19200)
    if status != 0:
        failures.append(f"the run failed: {out!r}")
    if at1200 != b" S1200\r":
        failures.append(f"the speed command did not go on whole at 1200: {sent}")
    if at19200 != b"x":
        failures.append(f"the byte after the change did not go on alone at 19200: {sent}")

    frames, out, status, missing = drain(run_by_hand, held_for_good=True)
    if missing:
        failures.append("held for good: " + missing)
    # The drain's wait names the command's 7 bytes and the bridge's count,
    # which it never moved from (nothing had been taken, at 1200 baud).
    gave_up = "FAIL the bridge took every byte written (7 bytes) in time: it had taken 0 bytes and 1200 baud\n"
    if status in (0, None) or gave_up not in out:
        failures.append(f"held for good, the run did not fail its drain's wait (status {status}): {out!r}")
    return report(6, failures)


if __name__ == "__main__":
    sys.exit(main())
