// Bridges an emulated BBC Master's RS423 port to this process's standard
// input and output, at real time, for the end-to-end runs by hand: the
// application talks to a pseudo-terminal (see pty_bridge.py), whose other end
// is this process.
//
//   node bbc_bridge.mjs --disc IN.adl [--out OUT.adl] [--program zaradovo.bas --mode memory|typed]
//                       [--format-keys 0LY]
//
// --mode memory puts the transfer program into memory and runs it (no typing);
// --mode typed presses the user's keyboard steps for "Send Basic Program"
// (*FX7,4, *FX8,4, *FX2,1) and waits; when the BBC's screen shows the closing
// "REM File Transfer Complete" it types RUN, as the user would.
// --format-keys answers the format program's questions on the BBC's keyboard
// (drive, size, Y) once its first question shows, as the user would.
// On SIGTERM the disc in drive 0 is written to --out as an interleaved .adl.
import { readFileSync, writeFileSync } from "node:fs";
// Standard output is the BBC's serial line: the emulator's own log goes to stderr.
console.log = (...parts) => process.stderr.write(`${parts.join(" ")}\n`);
import { bootMaster, jsbeebAvailable } from "./bbc_machine.mjs";

const args = Object.fromEntries(
    process.argv.slice(2).reduce((acc, a, i, all) => (a.startsWith("--") ? [...acc, [a.slice(2), all[i + 1]]] : acc), []),
);
const why = jsbeebAvailable();
if (why) {
    process.stderr.write(`SKIP: ${why}\n`);
    process.exit(77);
}
const log = (s) => process.stderr.write(`bridge: ${s}\n`);

const m = await bootMaster(args.model || "Master");
if (args.disc) m.loadAdl(0, new Uint8Array(readFileSync(args.disc)));
const CYCLES_PER_MS = 2000;

if (args.program && (args.mode || "memory") === "memory") {
    await m.loadBasic(readFileSync(args.program, "latin1"));
    await m.type("RUN");
    log("transfer program running");
} else if (args.mode === "typed") {
    for (const step of ["*FX7,4", "*FX8,4", "*FX2,1"]) {
        await m.type(step);
        await m.run(200 * CYCLES_PER_MS);
    }
    log("keyboard steps done; typing may start");
}

process.stdin.on("data", (chunk) => {
    for (const b of chunk) m.toBBC.push(b);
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
    if (m.fromBBC.length) process.stdout.write(Buffer.from(m.fromBBC.splice(0)));
    screen = (screen + m.screenText()).slice(-400);
    if (!typedRun && screen.includes("REM File Transfer Complete") && screen.trimEnd().endsWith(">")) {
        typedRun = true;
        await m.run(500 * CYCLES_PER_MS);
        await m.type("RUN");
        log("typed RUN");
    }
    if (!formatAnswered && screen.includes("Drive to format")) {
        formatAnswered = true;
        await pressKeys(args["format-keys"]);
        log(`answered the format program: ${args["format-keys"]}`);
    }
    if (!formatLogged && /Format complete|No 1770/.test(screen)) {
        formatLogged = true;
        log(screen.includes("Format complete") ? "format complete" : "no 1770 controller");
    }
    const ahead = emulatedMs - (Date.now() - start);
    if (process.env.BRIDGE_DEBUG && emulatedMs % 1000 === 0) log(`emulated ${emulatedMs} ms, real ${Date.now() - start} ms`);
    if (ahead > 0) await new Promise((r) => setTimeout(r, ahead));
}
if (args.out) {
    writeFileSync(args.out, m.readAdl(0));
    log(`disc written to ${args.out}`);
}
process.exit(0);
