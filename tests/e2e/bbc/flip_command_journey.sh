#!/bin/sh
# A data image received, changed and sent back through the application's real
# link code while one bit is flipped on the line in the first read and in the
# first write command for sector 32 (label realtime, about a minute): the
# transfer program is put into the emulated BBC's memory and run; each flipped
# command names sector 33, every digit still a digit. The BBC must refuse it
# (its check disagrees) and the PC send it again: the receive must hold the
# disc's sectors and the disc must end holding the image sent. Obeyed, the
# flipped read would put sectors 33 on in place of 32 on, and the flipped
# write would put the chunk one sector along, each reported as done.
#
#   tests/e2e/bbc/flip_command_journey.sh BUILD_DIR [Master|B1770A]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
model=${2:-Master}
work=$(mktemp -d)
case $model in B*) shown="Model B" ;; *) shown=$model ;; esac
. "$here/e2e_lib.sh"
BRIDGE_SPEED=${BRIDGE_SPEED:-2}
BRIDGE_ARGS="--program $build/Resources/zaradovo.bas --mode memory --flip-command 32"

status=0
python3 "$here/blank_adl.py" "$work/data.adl" --used 40
start_bridge "$work/data.adl" "$work/out.adl" "$work/bridge.log" "$model"
"$build/tests/e2e_link_run" --port "$work/bbc-tty" --resources "$build/Resources" --clock "$work/bbc-clock" \
    --steps connect,data --disc "$work/data.adl" --used 40 --work "$work" >"$work/run.log" 2>&1 || status=1
cat "$work/run.log"
stop_bridge
grep "^bridge: " "$work/bridge.log" || true
flipped=$(grep -c "sent as" "$work/bridge.log" || true)
if [ "$flipped" -eq 2 ]; then
    echo "ok   a read and a write command for sector 32 each reached the BBC with a bit flipped"
else
    echo "FAIL $flipped commands for sector 32 were flipped, not 2"; status=1
fi
if [ $status -eq 0 ]; then
    echo "PASS: a flipped bit in a command on the $shown (work folder removed)"
    rm -rf "$work"
else
    echo "FAIL: a flipped bit in a command on the $shown (work folder: $work)"
fi
exit $status
