# Shared by the shell runs in this folder: an emulated BBC behind a
# pseudo-terminal at real time (pty_bridge.py + bbc_bridge.mjs), started and
# stopped, the run by hand (e2e_link_run) driven over it, and the checks of
# what both logged. Expects $here (this folder) and $build (the build folder);
# makes $work (a scratch folder) unless given one. Each check prints its ok or
# FAIL line and sets status=1 when it fails; finish gives the verdict.
bridge=""
status=0
work=${work:-$(mktemp -d)}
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

# model_name MODEL: the machine as the verdict names it.
model_name() {
    case $1 in B*) echo "Model B" ;; *) echo "$1" ;; esac
}

# start_program_bridge DISC MODEL OPTION...: the transfer program put into the
# memory of MODEL with DISC in drive 0 and run, the bridge making the faults
# its OPTIONs ask for (bbc_bridge.mjs); it logs to $work/bridge.log and writes
# the disc back to $work/out.adl.
start_program_bridge() {
    disc=$1
    machine=$2
    shift 2
    BRIDGE_ARGS="--program $build/Resources/zaradovo.bas --mode memory $*"
    start_bridge "$disc" "$work/out.adl" "$work/bridge.log" "$machine"
}

# link_run STEPS ARG...: the run by hand's STEPS through the real link code
# over the bridge's pseudo-terminal, its output shown as it comes and kept in
# $work/run.log; returns the run's exit status.
link_run() {
    steps=$1
    shift
    { "$build/tests/e2e_link_run" --port "$work/bbc-tty" --resources "$build/Resources" --clock "$work/bbc-clock" \
        --steps "$steps" --work "$work" "$@" 2>&1; echo $? >"$work/run.status"; } | tee "$work/run.log"
    return "$(cat "$work/run.status")"
}

# end_bridge [LOG]: the bridge stopped, and its own lines of LOG
# ($work/bridge.log) shown.
end_bridge() {
    stop_bridge
    grep "^bridge: " "${1:-$work/bridge.log}" || true
}

# fault_transfer MODEL DISC STEPS FAULT...: the transfer program run from the
# memory of MODEL with a disc made by blank_adl.py in drive 0 (DISC "mixed": a
# 640K disc of mixed content in $work/mixed.adl; else a data image of DISC used
# sectors in $work/data.adl), the bridge making the FAULTs (bbc_bridge.mjs
# options), the run by hand's STEPS on that disc through the real link code,
# then the bridge stopped (the disc written back) and its lines shown.
# Returns the run's exit status.
fault_transfer() {
    ft_model=$1
    ft_disc=$2
    ft_steps=$3
    shift 3
    if [ "$ft_disc" = mixed ]; then
        ft_image=$work/mixed.adl
        ft_used=""
        python3 "$here/blank_adl.py" "$ft_image" --mixed || exit 1
    else
        ft_image=$work/data.adl
        ft_used="--used $ft_disc"
        python3 "$here/blank_adl.py" "$ft_image" --used "$ft_disc" || exit 1
    fi
    start_program_bridge "$ft_image" "$ft_model" "$@"
    ft_status=0
    # shellcheck disable=SC2086 # ft_used is an option and its value, or nothing
    link_run "$ft_steps" --disc "$ft_image" $ft_used || ft_status=$?
    end_bridge
    return $ft_status
}

# bridge_saw PATTERN OK FAIL [TIMES]: the bridge logged a line matching
# PATTERN (exactly TIMES lines, where given).
bridge_saw() {
    seen=$(grep -c "$1" "$work/bridge.log" || true)
    if { [ -z "${4:-}" ] && [ "$seen" -gt 0 ]; } || [ "$seen" = "${4:-}" ]; then
        echo "ok   $2"
    else
        echo "FAIL $3 (seen $seen times)"
        status=1
    fi
}

# run_said LINE: the run by hand printed a line starting with LINE.
run_said() {
    grep -q "^$1" "$work/run.log"
}

# receive_right_or_failed: a whole-disc receive that reported success holds
# every sector of the disc in the drive; one that failed is as good.
receive_right_or_failed() {
    if ! run_said "ok   a whole-disc receive ran to its end"; then
        echo "ok   the receive failed rather than keep wrong sectors"
    elif run_said "ok   the received disc image equals"; then
        echo "ok   the receive ran to its end with every sector right"
    else
        echo "FAIL the receive reported success with sectors that differ from the disc"
        status=1
    fi
}

# drive_holds_sent: the disc the bridge wrote back equals the image sent.
drive_holds_sent() {
    if cmp -s "$work/out.adl" "$work/to-send.adl"; then
        echo "ok   the disc in the drive equals the image sent"
    else
        echo "FAIL the disc in the drive differs from the image sent"
        status=1
    fi
}

# send_right_or_failed: a whole-disc send that reported success left the disc
# in the drive holding the image sent; one that failed is as good.
send_right_or_failed() {
    if run_said "ok   a whole-disc send ran to its end"; then
        drive_holds_sent
    else
        echo "ok   the send failed rather than leave wrong sectors"
    fi
}

# finish WHAT: the verdict over every check, the work folder removed on a pass
# and named on a failure; exits with the status.
finish() {
    if [ "$status" -eq 0 ]; then
        echo "PASS: $1 (work folder removed)"
        rm -rf "$work"
    else
        echo "FAIL: $1 (work folder: $work)"
    fi
    exit "$status"
}
