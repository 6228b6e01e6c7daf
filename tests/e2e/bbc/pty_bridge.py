#!/usr/bin/env python3
"""Gives the emulated BBC's RS423 port a pseudo-terminal the application can
open as its serial port.

    pty_bridge.py --link /tmp/bbc-tty -- node bbc_bridge.mjs --disc x.adl ...

Makes a pseudo-terminal pair, puts a symbolic link to its slave at --link,
starts the bridge command with pipes, and copies bytes both ways until the
command ends or this script gets SIGTERM (which it passes on).

The application sets its port's speed on the slave (through its termios);
this script reads that speed and hands it on with every chunk it passes to
the bridge, so that the modelled line knows both ends' speeds. Each chunk
goes as one JSON line {"t": ms, "baud": speed, "data": hex}: t is the time
the chunk was read (monotonic, ms), so that the bridge keeps the gaps the
application left between its bytes; a line with empty data tells of a change
of speed alone. The bridge's output is the BBC's bytes, raw.

A pseudo-terminal has no wire, and nothing in this process can promise to
look within a given time on a loaded machine. So beside the link this script
keeps LINK.taken: one line "BYTES SPEED", the bytes it has taken from the
application so far and the speed it last saw, rewritten as either changes.
An application side that reads it (the runs by hand) can wait, before it
changes speed, until every byte written at the old speed has been taken
with that speed, as a real port's drain waits for the last byte to leave.
"""
import argparse
import json
import os
import select
import signal
import subprocess
import sys
import termios
import time
import tty

SPEEDS = {getattr(termios, f"B{b}"): b for b in (75, 150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400,
                                                 57600, 115200) if hasattr(termios, f"B{b}")}


def port_speed(fd):
    """The speed the application set on its end (the slave's output speed)."""
    try:
        return SPEEDS.get(termios.tcgetattr(fd)[5], 0)
    except termios.error:
        return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--link", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    master, slave = os.openpty()
    tty.setraw(master)
    tty.setraw(slave)
    if os.path.lexists(args.link):
        os.unlink(args.link)
    os.symlink(os.ttyname(slave), args.link)

    child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    stop = False

    def on_term(signum, frame):
        nonlocal stop
        stop = True

    signal.signal(signal.SIGTERM, on_term)
    signal.signal(signal.SIGINT, on_term)
    out_fd = child.stdout.fileno()
    last_speed = None
    # A pseudo-terminal has no wire: bytes written before a change of speed
    # but read after it would be handed on at the new speed. The application
    # leaves 10 ms after a command's last byte before it changes speed, so
    # this loop must look at least that often, also on a loaded machine: it
    # asks for a real-time priority (it sleeps in select between looks), and
    # says so when a change was seen later than that with bytes waiting.
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(1))
    except (AttributeError, OSError) as e:
        print(f"pty_bridge: no real-time priority ({e}); a loaded machine may delay speed changes", file=sys.stderr)
    last_look = time.monotonic()
    taken_file = args.link + ".taken"
    taken = 0

    def tell(data):
        nonlocal taken
        frame = {"t": time.monotonic_ns() / 1e6, "baud": last_speed, "data": data.hex()}
        child.stdin.write((json.dumps(frame) + "\n").encode())
        child.stdin.flush()
        # Only once the bridge has the bytes, with the speed they were read at.
        taken += len(data)
        with open(taken_file + ".new", "w") as f:
            f.write(f"{taken} {last_speed}\n")
        os.replace(taken_file + ".new", taken_file)

    try:
        while not stop and child.poll() is None:
            # Short waits: a change of speed with no byte behind it must still
            # reach the bridge before the BBC answers at the new speed.
            ready, _, _ = select.select([master, out_fd], [], [], 0.002)
            # The speed is read after the wake-up and before the read: bytes
            # written after a change are read with the new speed; the link
            # pauses 10 ms after a command's last byte before it changes speed.
            speed = port_speed(slave)
            look = time.monotonic()
            late_ms = (look - last_look) * 1000
            last_look = look
            changed = speed != last_speed
            if changed:
                last_speed = speed
                tell(b"")
                # Bytes that came while the wait ended, or while this process
                # was held between the wait and the look, were written before
                # the change was seen: read them now, while it is known.
                if master not in ready and select.select([master], [], [], 0)[0]:
                    ready.append(master)
            if master in ready:
                try:
                    data = os.read(master, 4096)
                except OSError:
                    data = b""
                if data:
                    if changed and late_ms > 10:
                        print(f"pty_bridge: a change to {speed} baud was seen {late_ms:.0f} ms after the last look, "
                              f"with {len(data)} bytes waiting: some may have been written at the speed before",
                              file=sys.stderr)
                    tell(data)
            if out_fd in ready:
                data = os.read(out_fd, 4096)
                if data:
                    os.write(master, data)
    finally:
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
            child.wait(timeout=30)
        os.unlink(args.link)
        for name in (taken_file, taken_file + ".new"):
            if os.path.exists(name):
                os.unlink(name)
    return child.returncode or 0


if __name__ == "__main__":
    sys.exit(main())
