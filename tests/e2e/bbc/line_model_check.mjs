// The modelled serial line (serial_line.mjs) can fail: a byte sampled at the
// wrong speed is garbled (checked against frames worked out by hand), bytes
// sent at a speed the BBC's ACIA is not set to reach a BASIC program on an
// emulated BBC as garbage with framing errors, and bytes arriving while the
// BBC does not read its ACIA overrun it, and bytes it does not take make it
// raise RTS; at the right speed they arrive whole.
//
//   node tests/e2e/bbc/line_model_check.mjs [jsbeeb model]
import { bootMaster, cannotRun, jsbeebAvailable } from "./bbc_machine.mjs";
import { sampleByte } from "./serial_line.mjs";

const why = jsbeebAvailable();
if (why) cannotRun(why);
let failures = 0;
const check = (ok, what) => {
    console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
    if (!ok) failures++;
};
const frames = (b, s, r) => sampleByte(b, s, r).map((f) => `${f.value}${f.framingError ? "!" : ""}`).join(",");

// By hand: "A" (0x41) at equal speeds is itself. A blank (0x20) at 1200 seen
// at 19200: the start bit and five zero bits are 96 fast bit times low, so
// the first frame reads 0 with its stop bit low; the line rises for bit 5,
// falls for bits 6 and 7 (32 fast bit times low): a second zero frame, stop
// bit low again. "B" (0x42) at 19200 seen at 1200: the start bit is found
// (bit 7 of B is 0 at half a slow bit), then the idle line: 255, stop high.
check(frames(0x41, 19200, 19200) === "65", `0x41 at equal speeds: ${frames(0x41, 19200, 19200)}`);
check(frames(0x20, 1200, 19200) === "0!,0!", `0x20 sent at 1200, read at 19200: ${frames(0x20, 1200, 19200)}`);
check(frames(0x42, 19200, 1200) === "255", `0x42 sent at 19200, read at 1200: ${frames(0x42, 19200, 1200)}`);

const CYCLES_PER_MS = 2000;
const m = await bootMaster(process.argv[2] || "Master");
// Receives for 0.5 s at 19200 (buffered, *FX2,2), optionally with interrupts
// off for 0.16 s first (&70 tells the host when they go off), then prints what came.
const program = (sei) => `5 ?&70=0
10 DIM c% 40:P%=c%:[OPT 0:SEI:LDA #1:STA &70:LDX #0:LDY #0:.l DEX:BNE l:DEY:BNE l:CLI:RTS:]
20 *FX7,8
30 *FX8,8
40 *FX2,2
50 *FX21,1
60 ${sei ? "CALL c%" : "REM"}
70 T%=TIME:REPEAT UNTIL TIME>T%+50
80 A$="":REPEAT:A%=&91:X%=1:U%=USR(&FFF4):IF (U% AND &1000000)=0 THEN A$=A$+STR$((U% AND &FF0000) DIV &10000)+","
90 UNTIL U% AND &1000000
100 *FX2,0
110 PRINT "GOT:";A$;"."`;
const HELLO = [72, 69, 76, 76, 79];
async function run(sei, baud, bytes = HELLO) {
    await m.loadBasic(program(sei));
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
// 300 bytes at the full line rate while the program does not read them:
// the MOS's input buffer fills and it raises RTS, which the host ignores.
r = await run(false, 19200, new Array(300).fill(65));
check(r.stats.rtsRaised >= 1 && r.stats.framingErrors === 0,
    `300 bytes unread at the full rate make the BBC raise RTS: ${JSON.stringify(r.stats)}`);
console.log(`${failures === 0 ? "PASS" : "FAIL"}: ${failures} failed`);
process.exit(failures ? 1 : 0);
