#!/bin/sh
# The journey CI runs over the modelled line to an emulated BBC Master:
# Send Basic Program types zaradovo.bas at 1200 baud (the BBC's BASIC takes
# it line by line, so a line BASIC would refuse is caught), the user's RUN, a
# cold connect, *HELP twice, *EX of a full root and others through the
# console's exchange, a whole-disc receive of a 640K disc of mixed content
# (random bytes, text, BASIC) compared byte for byte, then a small data image
# (random bytes, in drive 1) received, changed, sent and read back. The BBC
# must raise no RTS and nothing may overrun. The emulator runs at
# BRIDGE_SPEED times real time (up to 4 here; the typing is paced by the
# application's wall clock, so it takes its 90 s whatever the speed).
#
#   tests/e2e/bbc/e2e_journey.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
. "$here/e2e_lib.sh"
BRIDGE_SPEED=${BRIDGE_SPEED:-4}

python3 "$here/blank_adl.py" "$work/mixed.adl" --mixed
python3 "$here/blank_adl.py" "$work/small.adl" --used 40
start_bridge "$work/mixed.adl" "$work/out.adl" "$work/bridge.log" Master "$work/small.adl"
link_run basic,connect,console,receive,data --disc "$work/mixed.adl" \
    --data-drive 1 --used 40 --data-disc "$work/small.adl" || status=1
stop_bridge
grep -v "^Running until\|^Loading\|Serial overrun" "$work/bridge.log" || true
typing_clean "$work/bridge.log" || status=1
line_clean "$work/bridge.log" || status=1
finish "the journey"
