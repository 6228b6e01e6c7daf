#!/bin/sh
# By hand (about 3 minutes a receive, 8 a send): a whole-disc receive, or
# send, through the application's real link code while one bit of the read
# command for sector 224 (or the write command for sector 320, the send's
# first chunk that differs) is flipped on the line, so that it names sector
# 225 (or 321) instead. The command's check then disagrees: the BBC refuses
# it, as it refuses any damaged command, and the PC sends it again once no
# answer has come. The run fails when the transfer reports success with
# sectors that differ from the disc (a receive) or from the image (a send).
# bbc_flip_command_journey (ctest) makes the same two flips on a data image.
#
#   tests/e2e/bbc/flip_command_run.sh BUILD_DIR [receive|send]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
step=${2:-receive}
work=$(mktemp -d)
. "$here/e2e_lib.sh"
BRIDGE_SPEED=${BRIDGE_SPEED:-4}
sector=224
[ "$step" = send ] && sector=320
BRIDGE_ARGS="--program $build/Resources/zaradovo.bas --mode memory --flip-command $sector"

status=0
python3 "$here/blank_adl.py" "$work/mixed.adl" --mixed
start_bridge "$work/mixed.adl" "$work/out.adl" "$work/bridge.log" Master
"$build/tests/e2e_link_run" --port "$work/bbc-tty" --resources "$build/Resources" --clock "$work/bbc-clock" \
    --steps connect,$step --disc "$work/mixed.adl" --work "$work" >"$work/run.log" 2>&1 || true
cat "$work/run.log"
stop_bridge
grep "^bridge: " "$work/bridge.log" || true
grep -q "sent as" "$work/bridge.log" || { echo "FAIL the command for sector $sector was not flipped"; status=1; }
if [ "$step" = receive ]; then
    if grep -q "^ok   a whole-disc receive ran to its end" "$work/run.log"; then
        grep -q "^ok   the received disc image equals" "$work/run.log" || {
            echo "FAIL the receive reported success with sectors that differ from the disc"; status=1; }
    else
        echo "ok   the receive failed rather than keep wrong sectors"
    fi
else
    if grep -q "^ok   a whole-disc send ran to its end" "$work/run.log"; then
        cmp -s "$work/out.adl" "$work/to-send.adl" || {
            echo "FAIL the send reported success and the disc in the drive differs from the image sent"; status=1; }
    else
        echo "ok   the send failed rather than leave wrong sectors"
    fi
fi
if [ $status -eq 0 ]; then
    echo "PASS: a flipped bit in a command (work folder removed)"
    rm -rf "$work"
else
    echo "FAIL: a flipped bit in a command (work folder: $work)"
fi
exit $status
