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
. "$here/e2e_lib.sh"
BRIDGE_SPEED=${BRIDGE_SPEED:-2}

fault_transfer "$model" 40 connect,data --flip-command 32 || status=1
bridge_saw "sent as" "a read and a write command for sector 32 each reached the BBC with a bit flipped" \
    "a read and a write command for sector 32 were not each flipped once" 2
finish "a flipped bit in a command on the $(model_name "$model")"
