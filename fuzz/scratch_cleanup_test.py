#!/usr/bin/env python3
"""Runs a libFuzzer program over a few inputs with a temporary folder of its
own and checks that the run ends cleanly and leaves that folder empty.

    scratch_cleanup_test.py FUZZ_PROGRAM CORPUS_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    program, corpus = sys.argv[1], sys.argv[2]
    tmp = tempfile.mkdtemp(prefix="sectrove-fuzz-tmp-")
    try:
        env = dict(os.environ, TMPDIR=tmp)
        r = subprocess.run([program, "-runs=20", "-seed=1", corpus], env=env,
                           capture_output=True, text=True, stdin=subprocess.DEVNULL)
        left = sorted(os.listdir(tmp))
        if r.returncode != 0:
            print(f"FAIL: {program} exited {r.returncode}\n{r.stderr[-4000:]}")
            return 1
        if left:
            print(f"FAIL: the run left {left} in its temporary folder")
            return 1
        print("ok")
        return 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
