#!/usr/bin/env python3
"""The run by hand (e2e_link_run) ends a failed step with failed checks, never a
crash: its data-image and disc-send steps over a port that is not there (every
receive fails, leaving no image; each waits out the link's timeouts, about ten
seconds), and its disc check of an empty file.

    failed_steps_check.py E2E_LINK_RUN
"""
import os
import subprocess
import sys
import tempfile

from check_report import report


def run(args, work):
    r = subprocess.run(args, capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=300,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), cwd=work)
    return r.returncode, r.stdout + r.stderr


def main():
    program = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory(prefix="sectrove-link-run-") as work:
        empty = os.path.join(work, "empty.adl")
        open(empty, "wb").close()
        cases = [
            ("the data-image step", ["--steps", "data", "--data-disc", empty]),
            ("the send step", ["--steps", "send", "--disc", empty]),
            ("the disc check", ["--check-adl", empty]),
        ]
        for what, args in cases:
            code, output = run([program, "--port", os.path.join(work, "no-such-port"), "--work", work] + args, work)
            if code != 1 or "FAIL" not in output:
                failures.append(f"{what} ended with status {code}, not 1 with its failed checks:\n{output}")
    return report(len(cases), failures)


if __name__ == "__main__":
    sys.exit(main())
