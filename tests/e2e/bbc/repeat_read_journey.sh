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
. "$here/e2e_lib.sh"
BRIDGE_SPEED=${BRIDGE_SPEED:-2}

fault_transfer "$model" 128 connect,datareceive --repeat-read 32 || status=1
bridge_saw "sent again" "the read command for sector 32 reached the BBC twice" "the read command for sector 32 was not repeated"
finish "a repeated read command on the $(model_name "$model")"
