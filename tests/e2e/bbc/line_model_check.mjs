// The modelled serial line (serial_line.mjs) can fail: a byte sampled at the
// wrong speed is garbled (checked against frames worked out by hand), bytes
// sent at a speed the BBC's ACIA is not set to reach a BASIC program on an
// emulated BBC as garbage with framing errors, and bytes arriving while the
// BBC does not read its ACIA overrun it, and bytes it does not take make it
// raise RTS; at the right speed they arrive whole. And the model is honest:
// a frame at another speed is a framing error only where the receiver's own
// sampling finds the stop bit low, frames arrive at the receiver's frame
// time (one frame of a slow receiver can swallow several fast bytes), and the
// BBC's transmitter never sends faster than the line: a program that writes
// the ACIA without waiting for "transmit register empty" loses bytes.
//
//   node tests/e2e/bbc/line_model_check.mjs [jsbeeb model]
import { bootMaster, CYCLES_PER_MS, emulatedChecks } from "./bbc_machine.mjs";
import { sampleByte } from "./serial_line.mjs";

const checks = emulatedChecks();
const { check } = checks;
const frames = (b, s, r) => sampleByte(b, s, r).map((f) => `${f.value}${f.framingError ? "!" : ""}`).join(",");

// By hand: "A" (0x41) at equal speeds is itself. A blank (0x20) at 1200 seen
// at 19200 (16 fast bit times a slow bit; fast bit times from the start
// bit's edge): low from 0 to 96 (start bit, bits 0-4), high to 112 (bit 5),
// low to 144 (bits 6, 7), then high. Frames start at 0, 9.5, ... 85.5, each
// stop sample low: after a framing error a 6850 starts again on the low
// level, with no edge, so ten "0!". The frame starting at 95 samples 96.5 to
// 103.5 (bit 5, high): 255, stop at 104.5 high. The next falling edge is 112:
// frames at 112, 121.5 and 131 read 0 with the stop low; the one at 140.5
// samples 142 and 143 low and 144 to 149 high: 252, stop high.
// "B" (0x42) at 19200 seen at 1200: its bit 6 is high at 7/16 of a slow bit
// (7 fast bits) after the edge, so the start bit is not low through its
// middle: a glitch, and nothing after it falls again into a start bit.
check(frames(0x41, 19200, 19200) === "65", `0x41 at equal speeds: ${frames(0x41, 19200, 19200)}`);
check(frames(0x20, 1200, 19200) === "0!,0!,0!,0!,0!,0!,0!,0!,0!,0!,255,0!,0!,0!,252",
    `0x20 sent at 1200, read at 19200: ${frames(0x20, 1200, 19200)}`);
check(frames(0x42, 19200, 1200) === "", `0x42 sent at 19200, read at 1200: "${frames(0x42, 19200, 1200)}"`);
// 0x08 at 9600 read at 19200 (two fast bit times a slow one): the first frame
// samples the start bit, d0, d0, d1, d1, d2, d2, d3 = 0x80 and its stop bit
// in d3 (high, no error); the next falling edge is d4: d4..d7 twice over and
// the stop bit give 0x80 again, its stop sample in the stop bit. Two wrong
// bytes, neither with a framing error.
check(frames(0x08, 9600, 19200) === "128,128", `0x08 sent at 9600, read at 19200: ${frames(0x08, 9600, 19200)}`);

const m = await bootMaster(process.argv[2] || "Master");
// An overrun keeps the byte the ACIA already holds; the new one is lost.
m.line.overrunNow(120, 121);
check(m.tm.processor.acia.dr === 120 && (m.tm.processor.acia.sr & 0x20) !== 0,
    `an overrun keeps the older byte (data register ${m.tm.processor.acia.dr}, overrun bit set)`);
await m.run(10 * CYCLES_PER_MS);
// Receives for 0.5 s at 19200 (buffered, *FX2,2), optionally with interrupts
// off for 0.16 s first (&70 tells the host when they go off), then prints what came.
const program = (sei, fx = 8) => `5 ?&70=0
10 DIM c% 40:P%=c%:[OPT 0:SEI:LDA #1:STA &70:LDX #0:LDY #0:.l DEX:BNE l:DEY:BNE l:CLI:RTS:]
20 *FX7,${fx}
30 *FX8,${fx}
40 *FX2,2
50 *FX21,1
60 ${sei ? "CALL c%" : "REM"}
70 T%=TIME:REPEAT UNTIL TIME>T%+50
80 A$="":REPEAT:A%=&91:X%=1:U%=USR(&FFF4):IF (U% AND &1000000)=0 THEN A$=A$+STR$((U% AND &FF0000) DIV &10000)+","
90 UNTIL U% AND &1000000
100 *FX2,0
110 PRINT "GOT:";A$;"."`;
const HELLO = [72, 69, 76, 76, 79];
async function run(sei, baud, bytes = HELLO, fx = 8) {
    await m.loadBasic(program(sei, fx));
    m.screenText();
    m.line.resetStats();
    await m.type("RUN");
    if (sei) for (let i = 0; i < 2000 && m.tm.processor.readmem(0x70) !== 1; i++) await m.run(CYCLES_PER_MS);
    else await m.run(60 * CYCLES_PER_MS);
    m.line.hostBaud = baud;
    m.send(bytes, { gapCycles: 0 });
    await m.run(1500 * CYCLES_PER_MS);
    const got = /GOT:([0-9,]*)\./.exec(m.screenText());
    return { got: got ? got[1] : "(no output)", stats: { ...m.line.stats } };
}
let r = await run(false, 19200);
check(r.got === "72,69,76,76,79," && r.stats.framingErrors === 0 && r.stats.overruns === 0,
    `HELLO at 19200 to a BBC at 19200 arrives whole: ${r.got} ${JSON.stringify(r.stats)}`);
r = await run(false, 1200);
check(r.got !== "72,69,76,76,79," && r.stats.framingErrors >= 5,
    `HELLO at 1200 to a BBC at 19200 arrives as garbage with framing errors: "${r.got}" ${JSON.stringify(r.stats)}`);
r = await run(true, 19200);
check(r.got !== "72,69,76,76,79," && r.stats.overruns >= 1,
    `HELLO while the BBC has interrupts off overruns its ACIA: "${r.got}" ${JSON.stringify(r.stats)}`);
// Frames at another speed reach the program when their stop bit is high:
// 0x08 at 9600 to a BBC at 19200 arrives as 128, 128, no framing error.
r = await run(false, 9600, [0x08]);
check(r.got === "128,128," && r.stats.framingErrors === 0,
    `0x08 at 9600 to a BBC at 19200 arrives as two clean wrong bytes: "${r.got}" ${JSON.stringify(r.stats)}`);

// Seven bytes at 19200 (7.3 ms of 0.52 ms frames) to a BBC listening at
// 1200: its receiver starts one frame at the first start bit and samples
// 8.3 ms of line at its own rate; the frame arrives 9.5 of its bit times
// (15,833 cycles) after that start bit, never at the sender's spacing.
m.line.logging = true;
m.line.log.toBBC.length = 0;
const sentAt = m.line.now() + 120 * CYCLES_PER_MS; // when run() sends
r = await run(false, 19200, [65, 66, 67, 68, 69, 70, 71], 4);
const arrivals = m.line.log.toBBC.map((f) => f.t);
const gaps = arrivals.slice(1).map((t, i) => t - arrivals[i]);
check(arrivals.length >= 1 && arrivals.length <= 2 && gaps.every((g) => g >= 15833),
    `7 bytes at 19200 to a BBC at 1200 arrive as ${arrivals.length} frame(s) (${JSON.stringify(r.got)}), gaps ${JSON.stringify(gaps)} cycles`);

// The BBC's transmitter: 100 bytes written to the ACIA by machine code that
// waits for TDRE arrive whole, a frame time (1,042 cycles at 19200) apart;
// written without waiting, only the byte in the shift register and the last
// one left waiting in the transmit data register go out.
const txProgram = (wait) => `10 *FX7,8
20 *FX8,8
30 *FX2,2
40 DIM c% 40:P%=c%:[OPT 0:LDX #100:.l ${wait ? "LDA &FE08:AND #2:BEQ l:" : ""}STX &FE09:DEX:BNE l:RTS:]
50 CALL c%
60 T%=TIME:REPEAT UNTIL TIME>T%+30
70 *FX2,0
80 PRINT "SENT"`;
for (const wait of [true, false]) {
    await m.loadBasic(txProgram(wait));
    m.screenText();
    m.line.resetStats();
    m.line.hostBaud = 19200;
    m.line.log.toHost.length = 0;
    m.fromBBC.length = 0;
    await m.type("RUN");
    await m.run(1000 * CYCLES_PER_MS);
    const times = m.line.log.toHost.map((f) => f.t);
    const minGap = Math.min(...times.slice(1).map((t, i) => t - times[i]));
    const values = m.line.log.toHost.map((f) => f.value);
    if (wait)
        check(values.length === 100 && values[0] === 100 && values[99] === 1 && minGap >= 1041,
            `waiting for TDRE: ${values.length} bytes, at least ${Math.round(minGap)} cycles apart`);
    else
        check(values.length === 2 && values[0] === 100 && values[1] === 1 && m.line.stats.txOverwritten === 98,
            `not waiting: ${values.length} bytes (${values}) reached the host, ${m.line.stats.txOverwritten} overwritten`);
}
// 300 bytes at the full line rate while the program does not read them:
// the MOS's input buffer fills and it raises RTS, which the host ignores.
r = await run(false, 19200, new Array(300).fill(65));
check(r.stats.rtsRaised >= 1 && r.stats.framingErrors === 0,
    `300 bytes unread at the full rate make the BBC raise RTS: ${JSON.stringify(r.stats)}`);

checks.finish();
