#!/usr/bin/env python3
"""Runs a libFuzzer program over a few inputs with a temporary folder of its
own and checks that the run ends cleanly and leaves that folder empty; then
ends runs by SIGINT and by SIGKILL while they work (libFuzzer then leaves
without running destructors) and checks that the next run removes what those
left, so the folder is empty again.

    scratch_cleanup_test.py FUZZ_PROGRAM CORPUS_DIR
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# How long a run may take to make its folder before the test gives up on it.
START_LIMIT_S = 120


def short_run(program, corpus, env):
    return subprocess.run([program, "-runs=20", "-seed=1", corpus], env=env,
                          capture_output=True, text=True, stdin=subprocess.DEVNULL)


# How long an interrupted run may take to end before it counts as hung.
END_LIMIT_S = 60


def interrupted_run(program, corpus, env, tmp, sig):
    """Starts a long run, waits until its scratch folder exists, then sends sig.

    The run checks for no leaks: libFuzzer's leak check holds the allocator's
    lock, and its SIGINT handler, arriving in the middle of one, would wait on
    that lock for ever."""
    p = subprocess.Popen([program, "-seed=2", "-runs=100000000", "-detect_leaks=0", corpus], env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    mine = f"sectrove-fuzz-{p.pid}-"
    waited = 0.0
    while not any(n.startswith(mine) for n in os.listdir(tmp)):
        if p.poll() is not None or waited > START_LIMIT_S:
            p.kill()
            p.wait()
            return f"the run ended or never made its folder (exit {p.returncode})"
        time.sleep(0.05)
        waited += 0.05
    p.send_signal(sig)
    try:
        p.wait(timeout=END_LIMIT_S)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return f"the run did not end within {END_LIMIT_S} s of the signal"
    return None


def main():
    program, corpus = sys.argv[1], sys.argv[2]
    tmp = tempfile.mkdtemp(prefix="sectrove-fuzz-tmp-")
    failures = []
    try:
        env = dict(os.environ, TMPDIR=tmp)
        r = short_run(program, corpus, env)
        left = sorted(os.listdir(tmp))
        if r.returncode != 0:
            failures.append(f"{program} exited {r.returncode}\n{r.stderr[-4000:]}")
        if left:
            failures.append(f"the run left {left} in its temporary folder")
        for sig in (signal.SIGINT, signal.SIGKILL):
            problem = interrupted_run(program, corpus, env, tmp, sig)
            if problem:
                failures.append(f"{sig.name}: {problem}")
                continue
            r = short_run(program, corpus, env)
            left = sorted(os.listdir(tmp))
            if r.returncode != 0:
                failures.append(f"the run after {sig.name} exited {r.returncode}\n{r.stderr[-4000:]}")
            if left:
                failures.append(f"after a run ended by {sig.name} and the next run, {left} is left")
        for f in failures:
            print("FAIL: " + f)
        print(f"{3 - len(failures)} passed, {len(failures)} failed" if len(failures) <= 3 else "failed")
        return 1 if failures else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
