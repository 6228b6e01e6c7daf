#!/bin/sh
# By hand (about 3 minutes): a whole-disc send through the application's real
# link code while a 1 ms spike reaches the BBC 300 data bytes before the end of the
# write block for sector 320. The BBC hears the rest at the wrong speed, so the
# block never ends for it: it answers the CRC of what came once the line has
# been quiet, then drops what follows until the line is quiet. The send must
# end with the disc byte for byte, with few retries and without the chunk
# costing the PC's whole wait for an answer that never comes.
#
#   tests/e2e/bbc/spike_write_end_run.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=$(mktemp -d)
. "$here/e2e_lib.sh"
BRIDGE_SPEED=${BRIDGE_SPEED:-4}
BRIDGE_ARGS="--program $build/Resources/zaradovo.bas --mode memory --spike-before-end 320"

status=0
python3 "$here/blank_adl.py" "$work/mixed.adl" --mixed
start_bridge "$work/mixed.adl" "$work/out.adl" "$work/bridge.log" Master
"$build/tests/e2e_link_run" --port "$work/bbc-tty" --resources "$build/Resources" --clock "$work/bbc-clock" \
    --steps connect,send --disc "$work/mixed.adl" --work "$work" >"$work/run.log" 2>&1 || true
cat "$work/run.log"
grep -q "^ok   a whole-disc send ran to its end" "$work/run.log" || status=1
stop_bridge
grep "^bridge: " "$work/bridge.log" || true
if cmp -s "$work/out.adl" "$work/to-send.adl"; then
    echo "ok   the disc in the drive equals the image sent"
else
    echo "FAIL the disc in the drive differs from the image sent"; status=1
fi
grep -q "before the end of the write block" "$work/bridge.log" || { echo "FAIL no spike was put before the block's end"; status=1; }
if [ $status -eq 0 ]; then
    echo "PASS: a spike before a write block's end (work folder removed)"
    rm -rf "$work"
else
    echo "FAIL: a spike before a write block's end (work folder: $work)"
fi
exit $status
