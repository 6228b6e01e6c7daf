#!/bin/sh
# The end-to-end run by hand (see README.md): an emulated BBC Master bridged
# to a pseudo-terminal at real time, driven by the real link code. Two
# sessions, as a user would have them: the transfer program typed in and
# used from the console; then, after BREAK, the format program on a disc of
# noise, read back and checked.
#
#   tests/e2e/bbc/run_e2e.sh [BUILD_DIR]      # about 5 minutes
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=$(mktemp -d)
bridge=""
trap 'if [ -n "$bridge" ]; then kill $bridge 2>/dev/null || true; fi' EXIT

# Starts the bridge on a disc; waits until the user's keyboard steps are done.
start_bridge() {
    python3 "$here/pty_bridge.py" --link "$work/bbc-tty" -- \
        node "$here/bbc_bridge.mjs" --disc "$1" --out "$2" --mode typed --format-keys 0LY 2>"$3" &
    bridge=$!
    for _ in $(seq 1 120); do
        grep -q "typing may start" "$3" 2>/dev/null && return 0
        grep -q "SKIP" "$3" 2>/dev/null && { cat "$3"; exit 77; }
        sleep 1
    done
}
stop_bridge() {
    kill -TERM $bridge; wait $bridge || true
    bridge=""
}

status=0
echo "=== session 1: Send Basic Program and * commands"
python3 "$here/blank_adl.py" "$work/blank.adl"
start_bridge "$work/blank.adl" "$work/out1.adl" "$work/bridge1.log"
"$build/tests/e2e_link_run" --port "$work/bbc-tty" --resources "$build/Resources" --steps basic,console || status=1
stop_bridge
cat "$work/bridge1.log"

echo "=== session 2: Send Format Program on a disc of noise"
python3 "$here/blank_adl.py" "$work/noise.adl" --noise
start_bridge "$work/noise.adl" "$work/formatted.adl" "$work/bridge2.log"
"$build/tests/e2e_link_run" --port "$work/bbc-tty" --resources "$build/Resources" --steps format || status=1
for _ in $(seq 1 300); do
    grep -q "format complete\|no 1770" "$work/bridge2.log" && break
    sleep 1
done
stop_bridge
cat "$work/bridge2.log"
grep -q "format complete" "$work/bridge2.log" || { echo "FAIL the BBC did not report the format complete"; status=1; }
"$build/tests/e2e_link_run" --check-adl "$work/formatted.adl" --total 2560 || status=1
echo "work folder: $work"
exit $status
