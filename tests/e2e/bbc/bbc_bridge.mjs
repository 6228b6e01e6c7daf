// Bridges an emulated BBC Master's RS423 port to this process's standard
// input and output, at real time, for the end-to-end runs by hand: the
// application talks to a pseudo-terminal (see pty_bridge.py), whose other end
// is this process.
//
//   node bbc_bridge.mjs --disc IN.adl [--disc1 IN1.adl] [--out OUT.adl] [--program zaradovo.bas --mode memory|typed]
//                       [--format-keys 0LY] [--insert-when FILE] [--repeat-read SECTOR]
//                       [--spike-before-end SECTOR] [--flip-command SECTOR]
//
// --mode memory puts the transfer program into memory and runs it (no typing);
// --mode typed presses the user's keyboard steps for "Send Basic Program"
// (*FX7,4, *FX8,4, *FX2,1) and waits; when the BBC's screen shows the closing
// "REM File Transfer Complete" it types RUN, as the user would.
// --format-keys answers the format program's questions on the BBC's keyboard
// (drive, size, Y) once its first question shows, as the user would.
// --insert-when FILE leaves drive 0 empty until FILE exists, then puts the
// --disc in it and writes FILE + ".done" (the empty-drive journey).
// --repeat-read SECTOR sends the first read command for SECTOR to the BBC a
// second time, 250 ms after the first (a command the line repeats; the BBC
// answers both once the first was read and its quiet had passed).
// --spike-before-end SECTOR puts a 1 ms spike on the line 300 data bytes
// before the end of the first write block for SECTOR: the BBC hears the rest
// of the block, its end code included, at the wrong speed.
// --flip-command SECTOR flips the lowest bit of the last digit of the sector
// number in the first read and in the first write command for SECTOR, as line
// noise may:
// each digit still a digit, the command names other sectors, and only its
// check field tells the BBC it arrived damaged.
// On SIGTERM the disc in drive 0 is written to --out as an interleaved .adl.
// --speed K runs the emulator at up to K times real time (default 1); the
// host's chunks keep at least the spacing they had on the wall clock, so the
// BBC never sees the host faster than it wrote. The host's bytes are read
// after every 10 ms slice of emulation, whether the emulator is ahead of the
// wall clock or behind it (a loaded machine): the line carries the host's
// pacing, never a silence the host did not make.
// --load-ms N spends N ms of wall time after every 10 ms slice, standing in
// for a loaded machine (bridge_pacing_check.mjs).
// --clock FILE keeps FILE holding the emulator's clock and the bytes each way
// since the start as one JSON line ({cycles, totalToBBC, totalToHost}),
// rewritten every 100 ms of
// emulated time, so that a driver can time its steps in emulator time.
//
// Standard input carries the host's bytes as pty_bridge.py frames them (JSON
// lines with the host port's speed and the time each chunk was read); they
// cross the modelled serial line (serial_line.mjs) at that speed, spaced as
// the host wrote them, in the emulator's own time. At the end the line's
// counts are logged: framing errors, overruns, and how often the BBC raised
// RTS to stop the host.
import { existsSync, readFileSync, renameSync, writeFileSync } from "node:fs";
// Standard output is the BBC's serial line: the emulator's own log goes to stderr.
console.log = (...parts) => process.stderr.write(`${parts.join(" ")}\n`);
import { bootMaster, cannotRun, jsbeebAvailable } from "./bbc_machine.mjs";
import { CYCLES_PER_SECOND } from "./serial_line.mjs";

const args = Object.fromEntries(
    process.argv.slice(2).reduce((acc, a, i, all) => (a.startsWith("--") ? [...acc, [a.slice(2), all[i + 1]]] : acc), []),
);
const why = jsbeebAvailable();
if (why) cannotRun(why);
const log = (s) => process.stderr.write(`bridge: ${s}\n`);

const m = await bootMaster(args.model || "Master");
let insertWhen = args["insert-when"];
if (args.disc && !insertWhen) m.loadAdl(0, new Uint8Array(readFileSync(args.disc)));
if (args.disc1) m.loadAdl(1, new Uint8Array(readFileSync(args.disc1)));
const CYCLES_PER_MS = 2000;
const SPEED = Number(args.speed || 1);
const PACED_MS = 50;
const LOAD_MS = Number(args["load-ms"] || 0);

if (args.program && (args.mode || "memory") === "memory") {
    await m.loadBasic(readFileSync(args.program, "latin1"));
    await m.type("RUN");
    await m.run(3000 * CYCLES_PER_MS); // assemble and set up
    log(`transfer program running${insertWhen ? ", drive 0 empty" : ""}`);
    m.line.resetStats();
} else if (args.mode === "typed") {
    for (const step of ["*FX7,4", "*FX8,4", "*FX2,1"]) {
        await m.type(step);
        await m.run(200 * CYCLES_PER_MS);
    }
    log("keyboard steps done; typing may start");
}
m.line.resetStats();

// The host's chunks, placed on the line in the emulator's time: a chunk goes
// now, or later where the host paced it: no sooner after the chunk before
// than the gap between their reads. Gaps longer than PACED_MS are the host
// waiting (for a reply), not pacing: carried over they would push every later
// byte into the emulator's future whenever it runs behind the wall clock.
let pendingInput = "";
let hostTail = "";
let repeatRead = args["repeat-read"] === undefined ? null : Number(args["repeat-read"]);
let spikeEnd = args["spike-before-end"] === undefined ? null : Number(args["spike-before-end"]);
let flipCommand = args["flip-command"] === undefined ? null : Number(args["flip-command"]);
const flipLetters = new Set(["A", "a"]);  // the first read and the first write are flipped
// The write block being watched for its end code: the escape state of the
// coded bytes (0 plain, 1 after ESC, 2 or 3 operands of a run owed).
let watching = false;
let escState = 0;
let decoded = 0;
let runLength = 0;
let blockSectors = 0;
let spikeAt = 0;
// For a minute after the spike or a flipped write, what each side says and when (with BRIDGE_DEBUG).
let spikedAt = null;
const afterSpike = (who, bytes) => {
    if (!process.env.BRIDGE_DEBUG || spikedAt === null || m.line.now() - spikedAt > 60 * CYCLES_PER_SECOND || !bytes.length) return;
    const shown = JSON.stringify(Buffer.from(bytes).toString("latin1").slice(0, 40));
    log(`+${((m.line.now() - spikedAt) / 2000).toFixed(0)} ms ${who} ${bytes.length}: ${shown}`);
};
let lastStamp = null;
let lastWallMs = 0;
process.stdin.on("data", (chunk) => {
    pendingInput += chunk.toString("latin1");
    let nl;
    while ((nl = pendingInput.indexOf("\n")) >= 0) {
        const frame = JSON.parse(pendingInput.slice(0, nl));
        pendingInput = pendingInput.slice(nl + 1);
        if (frame.baud) m.line.hostBaud = frame.baud;
        if (!frame.data) continue;
        const now = m.line.now();
        const gapMs = Math.min(frame.t - lastWallMs, PACED_MS);
        const stamp = lastStamp === null ? now : Math.max(now, lastStamp + (gapMs * CYCLES_PER_SECOND) / 1000);
        lastStamp = stamp;
        lastWallMs = frame.t;
        let data = Buffer.from(frame.data, "hex");
        if (flipCommand !== null) {
            const command = data.toString("latin1").match(/([Aa])\d\r(\d+)\r\d+\r\d+\r/);
            if (command && Number(command[2]) === flipCommand && flipLetters.has(command[1])) {
                const at = command.index + 3 + command[2].length - 1;
                data = Buffer.from(data);
                data[at] ^= 1;
                log(`command for sector ${flipCommand} sent as ${JSON.stringify(data.toString("latin1").slice(command.index, command.index + command[0].length))}`);
                flipLetters.delete(command[1]);
                if (command[1] === "a") spikedAt = m.line.now();
                if (flipLetters.size === 0) flipCommand = null;
            }
        }
        if (watching) {
            for (let i = 0; i < data.length; i++) {
                if (decoded >= spikeAt) {
                    m.send(data.subarray(0, i), { at: Math.round(stamp) });
                    m.send([0], { baud: 9000 });
                    spikedAt = m.line.now();
                    log(`spike ${blockSectors * 256 - decoded} bytes before the end of the write block for sector ${spikeEnd}`);
                    data = data.subarray(i);
                    watching = false;
                    spikeEnd = null;
                    break;
                }
                const b = data[i];
                if (escState === 0) {
                    if (b === 27) escState = 1;
                    else decoded++;
                } else if (escState === 1) {
                    escState = b === 0 ? 2 : 0;
                    if (b === 1) decoded++;
                } else if (escState === 2) {
                    runLength = b;
                    escState = 3;
                } else {
                    decoded += runLength;
                    escState = 0;
                }
            }
        }
        m.send(data, { at: Math.round(stamp) });
        afterSpike("PC", data);
        if (spikeEnd !== null && !watching) {
            hostTail = (hostTail + data.toString("latin1")).slice(-40);
            const write = hostTail.match(/a\d\r(\d+)\r(\d+)\r\d+\r$/);
            if (write && Number(write[1]) === spikeEnd) {
                watching = true;
                escState = 0;
                decoded = 0;
                blockSectors = Number(write[2]);
                spikeAt = blockSectors * 256 - 300;
                hostTail = "";
            }
        }
        if (repeatRead !== null) {
            hostTail = (hostTail + Buffer.from(frame.data, "hex").toString("latin1")).slice(-40);
            const read = hostTail.match(/A\d\r(\d+)\r\d+\r\d+\r$/);
            if (read && Number(read[1]) === repeatRead) {
                m.send(Buffer.from(read[0], "latin1"), { at: Math.round(stamp + 250 * CYCLES_PER_MS) });
                log(`read command for sector ${repeatRead} sent again 250 ms on`);
                repeatRead = null;
            }
        }
    }
});
let stopping = false;
process.on("SIGTERM", () => (stopping = true));
process.stdin.on("end", () => (stopping = true));

let screen = "";
let typedRun = args.mode !== "typed";
let formatAnswered = !args["format-keys"];
let formatLogged = false;
const pressKeys = async (text) => {
    for (const ch of text) {
        const key = m.tm._charToKey(/[A-Z]/.test(ch) ? ch.toLowerCase() : ch);
        m.tm.processor.sysvia.keyDown(key.code);
        await m.run(40000);
        m.tm.processor.sysvia.keyUp(key.code);
        await m.run(40000);
    }
};
const start = Date.now();
let emulatedMs = 0;
while (!stopping) {
    await m.run(10 * CYCLES_PER_MS);
    emulatedMs += 10;
    if (LOAD_MS) Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, LOAD_MS);
    if (m.fromBBC.length) {
        const out = m.fromBBC.splice(0);
        afterSpike("BBC", out);
        process.stdout.write(Buffer.from(out));
    }
    screen = (screen + m.screenText()).slice(-400);
    if (!typedRun && screen.includes("REM File Transfer Complete") && screen.trimEnd().endsWith(">")) {
        typedRun = true;
        await m.run(500 * CYCLES_PER_MS);
        // The line while the program was typed: the host does not stop when
        // the BBC raises RTS, so a raised RTS or an overrun here may have cost
        // a character that nothing later would show (one inside a REM).
        log(`line while typing: ${JSON.stringify(m.line.stats)}`);
        await m.type("RUN");
        log("typed RUN");
        m.line.resetStats();
    }
    if (!formatAnswered && screen.includes("Drive to format")) {
        formatAnswered = true;
        await pressKeys(args["format-keys"]);
        log(`answered the format program: ${args["format-keys"]}`);
    }
    if (insertWhen && emulatedMs % 100 === 0 && existsSync(insertWhen)) {
        m.loadAdl(0, new Uint8Array(readFileSync(args.disc)));
        writeFileSync(`${insertWhen}.done`, "");
        log(`disc in drive 0 at ${(emulatedMs / 1000).toFixed(1)} s`);
        insertWhen = undefined;
    }
    if (!formatLogged && /Format complete|No 1770/.test(screen)) {
        formatLogged = true;
        log(screen.includes("Format complete") ? "format complete" : "no 1770 controller");
    }
    if (args.clock && emulatedMs % 100 === 0) {
        writeFileSync(`${args.clock}.new`, `${JSON.stringify({ cycles: m.line.now(), totalToBBC: m.line.totals.toBBC, totalToHost: m.line.totals.toHost })}\n`);
        renameSync(`${args.clock}.new`, args.clock);
    }
    const ahead = emulatedMs / SPEED - (Date.now() - start);
    if (process.env.BRIDGE_DEBUG && emulatedMs % 1000 === 0) log(`emulated ${emulatedMs} ms, real ${Date.now() - start} ms`);
    // Behind the wall clock there is no sleep, but the host's bytes that came
    // meanwhile are still taken in before the next slice.
    if (ahead > 0) await new Promise((r) => setTimeout(r, ahead));
    else await new Promise((r) => setImmediate(r));
}
log(`line: ${JSON.stringify(m.line.stats)}`);
if (args.out) {
    writeFileSync(args.out, m.readAdl(0));
    log(`disc written to ${args.out}`);
}
process.exit(0);
