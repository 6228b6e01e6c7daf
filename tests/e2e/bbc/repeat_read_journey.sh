#!/bin/sh
# A data-image receive through the application's real link code while the
# line repeats one read command (label realtime, about a minute): the transfer
# program is put into the emulated BBC's memory and run; the read command for
# sector 32 (the second chunk) reaches the BBC twice, 250 ms apart, and the
# BBC answers both. The receive must run to its end with every used sector
# right: the second answer is never taken for the next chunk's.
#
#   tests/e2e/bbc/repeat_read_journey.sh BUILD_DIR [Master|B1770A]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
model=${2:-Master}
work=$(mktemp -d)
case $model in B*) shown="Model B" ;; *) shown=$model ;; esac
. "$here/e2e_lib.sh"
BRIDGE_SPEED=${BRIDGE_SPEED:-2}
BRIDGE_ARGS="--program $build/Resources/zaradovo.bas --mode memory --repeat-read 32"

status=0
python3 "$here/blank_adl.py" "$work/data.adl" --used 128
start_bridge "$work/data.adl" "$work/out.adl" "$work/bridge.log" "$model"
"$build/tests/e2e_link_run" --port "$work/bbc-tty" --resources "$build/Resources" --clock "$work/bbc-clock" \
    --steps connect,datareceive --disc "$work/data.adl" --used 128 --work "$work" >"$work/run.log" 2>&1 || status=1
cat "$work/run.log"
stop_bridge
grep "^bridge: " "$work/bridge.log" || true
if grep -q "sent again" "$work/bridge.log"; then
    echo "ok   the read command for sector 32 reached the BBC twice"
else
    echo "FAIL the read command for sector 32 was not repeated"; status=1
fi
if [ $status -eq 0 ]; then
    echo "PASS: a repeated read command on the $shown (work folder removed)"
    rm -rf "$work"
else
    echo "FAIL: a repeated read command on the $shown (work folder: $work)"
fi
exit $status
