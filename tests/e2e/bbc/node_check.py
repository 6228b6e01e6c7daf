#!/usr/bin/env python3
"""Runs one emulated-BBC check under Node 20 with the jsbeeb emulator:

    node_check.py NODE SCRIPT [ARGS...]

When the check cannot run (no Node, Node older than 20, no emulator) it says
why and fails under CI (CI=true); elsewhere it exits 77, which ctest shows as
skipped, with the same reason in its output.
"""
import os
import subprocess
import sys


def cannot_run(why):
    ci = os.environ.get("CI", "").lower() in ("1", "true", "yes")
    print(f"{'FAIL' if ci else 'SKIP'}: {why}")
    if ci:
        print("(scripts/install-deps brings Node 20, scripts/install-jsbeeb the emulator)")
    sys.exit(1 if ci else 77)


def main():
    node, script, *args = sys.argv[1:]
    if not node or node.endswith("NOTFOUND") or not os.access(node, os.X_OK):
        cannot_run("no Node found at configure time (run scripts/install-deps, then configure again)")
    try:
        version = subprocess.run([node, "-p", "process.versions.node"], capture_output=True, text=True,
                                 timeout=60).stdout.strip()
    except OSError as e:
        cannot_run(f"{node} does not run: {e}")
    if not version or int(version.split(".")[0]) < 20:
        cannot_run(f"{node} is Node {version or '?'}, older than 20")
    cache = os.environ.get("SECTROVE_JSBEEB_DIR") or os.path.expanduser("~/.cache/sectrove-jsbeeb")
    if not os.path.exists(os.path.join(cache, "node_modules", "jsbeeb", "tests", "test-machine.js")):
        cannot_run(f"the jsbeeb emulator is not installed in {cache} (run scripts/install-jsbeeb)")
    env = dict(os.environ, SECTROVE_JSBEEB_DIR=cache, SECTROVE_NODE=node)
    env["PATH"] = os.path.dirname(node) + os.pathsep + env.get("PATH", "")
    os.execvpe(script if not script.endswith(".mjs") else node,
               ([script] if not script.endswith(".mjs") else [node, script]) + args, env)


if __name__ == "__main__":
    main()
