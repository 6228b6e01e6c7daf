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
. "$here/e2e_lib.sh"
BRIDGE_SPEED=${BRIDGE_SPEED:-4}

fault_transfer Master mixed connect,send --spike-before-end 320 || true
run_said "ok   a whole-disc send ran to its end" || status=1
drive_holds_sent
bridge_saw "before the end of the write block" "a spike was put before the write block's end" "no spike was put before the block's end"
finish "a spike before a write block's end"
