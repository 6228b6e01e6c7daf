#!/usr/bin/env python3
"""Checks, on the tests ctest has registered, that the emulated-BBC runs are kept
apart: each holds the emulator's resource lock (no two emulators at once) and
each real-time one runs alone (RUN_SERIAL), so a loaded machine cannot starve
them into a timeout.

    runs_kept_apart.py CTEST BUILD_DIR_OF_THE_RUNS
"""
import json
import subprocess
import sys

LOCK = "sectrove_bbc_emulator"


def main():
    ctest, build = sys.argv[1], sys.argv[2]
    r = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, capture_output=True, text=True,
                       stdin=subprocess.DEVNULL)
    if r.returncode != 0:
        print("FAIL: ctest --show-only: " + r.stderr.strip())
        return 1
    failures = []
    emulated = 0
    for test in json.loads(r.stdout)["tests"]:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        labels = props.get("LABELS", [])
        if "emulated" not in labels:
            continue
        emulated += 1
        if LOCK not in props.get("RESOURCE_LOCK", []):
            failures.append(f"{test['name']} does not hold the resource lock {LOCK}")
        if "realtime" in labels and not props.get("RUN_SERIAL", False):
            failures.append(f"{test['name']} runs in real time but not alone (RUN_SERIAL)")
    if emulated == 0:
        failures.append("no test is labelled emulated")
    for f in failures:
        print("FAIL: " + f)
    print(f"{emulated} emulated runs, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
