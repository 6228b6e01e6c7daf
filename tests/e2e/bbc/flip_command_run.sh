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
. "$here/e2e_lib.sh"
BRIDGE_SPEED=${BRIDGE_SPEED:-4}
sector=224
[ "$step" = send ] && sector=320

fault_transfer Master mixed "connect,$step" --flip-command $sector || true
bridge_saw "sent as" "the command for sector $sector reached the BBC with a bit flipped" "the command for sector $sector was not flipped"
if [ "$step" = receive ]; then receive_right_or_failed; else send_right_or_failed; fi
finish "a flipped bit in a command"
