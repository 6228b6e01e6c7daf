# Shared by run_e2e.sh and e2e_journey.sh: an emulated BBC behind a
# pseudo-terminal at real time (pty_bridge.py + bbc_bridge.mjs), started and
# stopped. Expects $here (this folder) and $work (a scratch folder).
bridge=""
trap 'if [ -n "$bridge" ]; then kill -TERM $bridge 2>/dev/null || true; fi' EXIT

# start_bridge DISC OUT LOG [MODEL] [DISC1]: waits until the user's keyboard steps are
# done (the BBC then reads its keyboard from the serial port), or until the
# transfer program runs where BRIDGE_ARGS puts it in memory ("--program FILE
# --mode memory"; BRIDGE_ARGS holds further options of bbc_bridge.mjs). The
# emulator's clock and the line's counts are kept in $work/bbc-clock;
# BRIDGE_SPEED runs it faster than real time (see bbc_bridge.mjs).
start_bridge() {
    python3 "$here/pty_bridge.py" --link "$work/bbc-tty" -- \
        node "$here/bbc_bridge.mjs" --disc "$1" --out "$2" --mode typed --format-keys 0LY \
        --model "${4:-Master}" --clock "$work/bbc-clock" --speed "${BRIDGE_SPEED:-1}" \
        ${5:+--disc1 "$5"} ${BRIDGE_ARGS:-} 2>"$3" &
    bridge=$!
    for _ in $(seq 1 180); do
        grep -q "typing may start\|transfer program running" "$3" 2>/dev/null && return 0
        if grep -q "^SKIP: \|^FAIL: " "$3" 2>/dev/null; then
            cat "$3"
            grep -q "^SKIP: " "$3" && exit 77
            exit 1
        fi
        kill -0 $bridge 2>/dev/null || break
        sleep 1
    done
    echo "FAIL the emulated BBC did not start"; cat "$3"; exit 1
}

stop_bridge() {
    kill -TERM $bridge 2>/dev/null || true
    wait $bridge || true
    bridge=""
}

# line_clean LOG: the line's counts since RUN show no RTS raised by the BBC
# and no overrun; prints the ok or FAIL line.
line_clean() {
    stats=$(grep "bridge: line:" "$1" | tail -1)
    if [ -n "$stats" ] && echo "$stats" | grep -q '"overruns":0,"rtsRaised":0,'; then
        echo "ok   the BBC raised no RTS and nothing overran (${stats#*line: })"
        return 0
    fi
    echo "FAIL the line's counts: ${stats:-none logged}"
    return 1
}

# typing_clean LOG: while the program was typed the BBC raised no RTS, nothing
# overran and no frame was damaged, so no typed character was lost before
# BASIC read it; prints the ok or FAIL line, naming what went wrong.
typing_clean() {
    stats=$(grep "bridge: line while typing:" "$1" | tail -1)
    if [ -z "$stats" ]; then
        echo "FAIL the BBC never showed the typed program's closing lines"
        return 1
    fi
    stats=${stats#*typing: }
    if echo "$stats" | grep -q '"framingErrors":0,"overruns":0,"rtsRaised":0,'; then
        echo "ok   no typed character was lost on the line ($stats)"
        return 0
    fi
    echo "FAIL a typed character may have been lost: the BBC raised RTS, overran or took a damaged frame while the program was typed ($stats)"
    return 1
}
