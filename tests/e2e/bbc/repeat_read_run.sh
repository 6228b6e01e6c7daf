#!/bin/sh
# By hand (about 3 minutes): a whole-disc receive through the application's
# real link code while the line repeats one read command. The transfer
# program is put into the emulated Master's memory and run; the read command
# for sector 224 reaches the BBC twice, 250 ms apart, and the BBC answers
# both. The receive must not report success with sectors that differ from the
# disc in the drive: it either ends with the disc byte for byte, or fails.
#
#   tests/e2e/bbc/repeat_read_run.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=$(mktemp -d)
. "$here/e2e_lib.sh"
BRIDGE_SPEED=${BRIDGE_SPEED:-4}
BRIDGE_ARGS="--program $build/Resources/zaradovo.bas --mode memory --repeat-read 224"

status=0
python3 "$here/blank_adl.py" "$work/mixed.adl" --mixed
start_bridge "$work/mixed.adl" "$work/out.adl" "$work/bridge.log" Master
"$build/tests/e2e_link_run" --port "$work/bbc-tty" --resources "$build/Resources" --clock "$work/bbc-clock" \
    --steps connect,receive --disc "$work/mixed.adl" --work "$work" >"$work/run.log" 2>&1 || true
cat "$work/run.log"
grep -q "^ok   the first connect" "$work/run.log" || status=1
if grep -q "^ok   a whole-disc receive ran to its end" "$work/run.log"; then
    if grep -q "^ok   the received disc image equals" "$work/run.log"; then
        echo "ok   the receive ran to its end with every sector right"
    else
        echo "FAIL the receive reported success with sectors that differ from the disc"; status=1
    fi
else
    echo "ok   the receive failed rather than keep wrong sectors"
fi
stop_bridge
grep "^bridge: " "$work/bridge.log" || true
if grep -q "sent again" "$work/bridge.log"; then
    echo "ok   the read command for sector 224 reached the BBC twice"
else
    echo "FAIL the read command for sector 224 was not repeated"; status=1
fi
if [ $status -eq 0 ]; then
    echo "PASS: a repeated read command (work folder removed)"
    rm -rf "$work"
else
    echo "FAIL: a repeated read command (work folder: $work)"
fi
exit $status
