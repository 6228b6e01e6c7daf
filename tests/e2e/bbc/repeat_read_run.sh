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
. "$here/e2e_lib.sh"
BRIDGE_SPEED=${BRIDGE_SPEED:-4}

fault_transfer Master mixed connect,receive --repeat-read 224 || true
run_said "ok   the first connect" || status=1
receive_right_or_failed
bridge_saw "sent again" "the read command for sector 224 reached the BBC twice" "the read command for sector 224 was not repeated"
finish "a repeated read command"
