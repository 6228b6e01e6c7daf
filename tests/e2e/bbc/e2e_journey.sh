#!/bin/sh
# The short journey CI runs at real time (under 4 minutes) over the modelled
# line to an emulated BBC Master: Send Basic Program types zaradovo.bas at
# 1200 baud (the BBC's BASIC takes it line by line, so a line BASIC would
# refuse is caught), the user's RUN, a cold connect, *CAT and others through
# the console's exchange, then a small data image received, changed, sent and
# read back, compared byte for byte. The BBC must raise no RTS and nothing
# may overrun.
#
#   tests/e2e/bbc/e2e_journey.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=$(mktemp -d)
. "$here/e2e_lib.sh"

status=0
python3 "$here/blank_adl.py" "$work/small.adl" --used 40
start_bridge "$work/small.adl" "$work/out.adl" "$work/bridge.log"
"$build/tests/e2e_link_run" --port "$work/bbc-tty" --resources "$build/Resources" \
    --steps basic,connect,console,data --check-pace no --disc "$work/small.adl" --used 40 --work "$work" || status=1
stop_bridge
cat "$work/bridge.log" | grep -v "^Running until\|^Loading\|Serial overrun" || true
line_clean "$work/bridge.log" || status=1
[ $status -eq 0 ] && rm -rf "$work" || echo "work folder: $work"
exit $status
