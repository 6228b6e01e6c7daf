#!/usr/bin/env python3
"""Gives the emulated BBC's RS423 port a pseudo-terminal the application can
open as its serial port.

    pty_bridge.py --link /tmp/bbc-tty -- node bbc_bridge.mjs --disc x.adl ...

Makes a pseudo-terminal pair, puts a symbolic link to its slave at --link,
starts the bridge command with pipes, and copies bytes both ways until the
command ends or this script gets SIGTERM (which it passes on).
"""
import argparse
import os
import select
import signal
import subprocess
import sys
import tty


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
    try:
        while not stop and child.poll() is None:
            ready, _, _ = select.select([master, out_fd], [], [], 0.05)
            if master in ready:
                try:
                    data = os.read(master, 4096)
                except OSError:
                    data = b""
                if data:
                    child.stdin.write(data)
                    child.stdin.flush()
            if out_fd in ready:
                data = os.read(out_fd, 4096)
                if data:
                    os.write(master, data)
    finally:
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
            child.wait(timeout=30)
        os.unlink(args.link)
    return child.returncode or 0


if __name__ == "__main__":
    sys.exit(main())
