#!/bin/sh
# The end-to-end run by hand (see README.md): an emulated BBC Master bridged
# to a pseudo-terminal at real time, driven by the real link code.
#
#   tests/e2e/bbc/run_e2e.sh [BUILD_DIR]      # about 4 minutes
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=$(mktemp -d)
trap 'kill $bridge 2>/dev/null || true; wait $bridge 2>/dev/null || true' EXIT

python3 "$here/blank_adl.py" "$work/blank.adl"
python3 "$here/pty_bridge.py" --link "$work/bbc-tty" -- \
    node "$here/bbc_bridge.mjs" --disc "$work/blank.adl" --out "$work/out.adl" --mode typed --format-keys 0LY \
    2>"$work/bridge.log" &
bridge=$!
# The bridge boots the Master and presses the user's keyboard steps first.
for _ in $(seq 1 120); do
    grep -q "typing may start" "$work/bridge.log" 2>/dev/null && break
    grep -q "SKIP" "$work/bridge.log" 2>/dev/null && { cat "$work/bridge.log"; exit 77; }
    sleep 1
done
status=0
"$build/tests/e2e_link_run" --port "$work/bbc-tty" --resources "$build/Resources" || status=1
# Let the format finish on the BBC, then stop the bridge: it writes the disc.
for _ in $(seq 1 300); do
    grep -q "format complete\|no 1770" "$work/bridge.log" && break
    sleep 1
done
kill -TERM $bridge; wait $bridge || true
cat "$work/bridge.log"
"$build/tests/e2e_link_run" --check-adl "$work/out.adl" --total 2560 || status=1
echo "work folder: $work"
exit $status
