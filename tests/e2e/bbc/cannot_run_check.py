#!/usr/bin/env python3
"""node_check.py, when an emulated-BBC check cannot run, says why and fails
under CI (CI=true), and is skipped (exit 77) elsewhere: with no Node found at
configure time, with a Node older than 20, and with no emulator installed.

    cannot_run_check.py
"""
import os
import stat
import subprocess
import sys
import tempfile

from check_report import report

HERE = os.path.dirname(os.path.abspath(__file__))


def fake_node(folder, version):
    path = os.path.join(folder, f"node-{version}")
    with open(path, "w") as f:
        f.write(f"#!/bin/sh\necho {version}\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="sectrove-cannot-run-") as work:
        no_emulator = os.path.join(work, "no-jsbeeb")
        os.mkdir(no_emulator)
        cases = [
            # (what is missing, node argument, words the reason holds)
            ("no Node", "SECTROVE_NODE-NOTFOUND", "no Node found"),
            ("no Node named", "", "no Node found"),
            ("Node 18", fake_node(work, "18.19.0"), "older than 20"),
            ("no emulator", fake_node(work, "20.11.1"), "jsbeeb"),
        ]
        for what, node, reason in cases:
            for ci, status, word in (("true", 1, "FAIL: "), ("", 77, "SKIP: ")):
                env = dict(os.environ, CI=ci, SECTROVE_JSBEEB_DIR=no_emulator)
                r = subprocess.run([sys.executable, os.path.join(HERE, "node_check.py"), node, "/bin/true"],
                                   env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)
                out = r.stdout + r.stderr
                if r.returncode != status or word not in out or reason not in out:
                    failures.append(f"{what} with CI={ci!r}: status {r.returncode}, not {status} "
                                    f"with {word!r} and {reason!r}:\n{out}")
    return report(2 * len(cases), failures)


if __name__ == "__main__":
    sys.exit(main())
