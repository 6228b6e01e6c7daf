#!/bin/sh
# The end-to-end run by hand (see README.md): an emulated BBC Master bridged
# to a pseudo-terminal at real time over the modelled line, driven by the
# real link code. Two sessions, as a user would have them: the transfer
# program typed in, connected to cold, used from the console and for whole
# and data-image transfers of a 640K disc of mixed content (random bytes,
# text, BASIC); then, after BREAK, the format program on a disc of noise,
# read back and checked. Prints each check's "ok" only once it held, the pace
# and transfer figures in emulator time, and at the very end one verdict:
# PASS only when every check of both sessions held; exits non-zero otherwise.
#
#   cmake --build --preset default --target e2e_link_run
#   tests/e2e/bbc/run_e2e.sh [BUILD_DIR]      # about 45 minutes at real time
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
. "$here/e2e_lib.sh"

echo "=== session 1: Send Basic Program, connect, * commands, disc transfers"
python3 "$here/blank_adl.py" "$work/mixed.adl" --mixed
python3 "$here/blank_adl.py" "$work/mixed2.adl" --mixed --seed 2  # differs in 78 of the 80 chunks
start_bridge "$work/mixed.adl" "$work/out1.adl" "$work/bridge1.log"
link_run basic,connect,console,transfer --disc "$work/mixed.adl" --send-disc "$work/mixed2.adl" || status=1
end_bridge "$work/bridge1.log"
typing_clean "$work/bridge1.log" || status=1
line_clean "$work/bridge1.log" || status=1

echo "=== session 2: Send Format Program on a disc of noise"
python3 "$here/blank_adl.py" "$work/noise.adl" --noise
start_bridge "$work/noise.adl" "$work/formatted.adl" "$work/bridge2.log"
link_run format || status=1
for _ in $(seq 1 300); do
    grep -q "format complete\|no 1770" "$work/bridge2.log" && break
    sleep 1
done
end_bridge "$work/bridge2.log"
if grep -q "format complete" "$work/bridge2.log"; then
    echo "ok   the BBC reported the format complete"
else
    echo "FAIL the BBC did not report the format complete"; status=1
fi
"$build/tests/e2e_link_run" --check-adl "$work/formatted.adl" --total 2560 || status=1
echo "work folder: $work"
if [ $status -eq 0 ]; then echo "PASS: the end-to-end run"; else echo "FAIL: the end-to-end run"; fi
exit $status
