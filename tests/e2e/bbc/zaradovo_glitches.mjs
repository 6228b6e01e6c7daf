// The transfer program against the glitches of a real line and a real user,
// on an emulated BBC with its real ROMs over the modelled line
// (serial_line.mjs). Whatever goes wrong, nothing the PC sent as data is ever
// obeyed as a command, and the link answers "B" at the agreed speed again:
//
// - a write block whose first run code (ESC 0) arrives as ESC 2 (one flipped
//   bit), its data holding "B", "*CDIR HACKED" and "Q": one answer, the CRC of
//   what came; no directory made, the program still running;
// - the same block with the line stalled for 4 s in the middle: the CRC of
//   the part before the stall, and the rest is not obeyed;
// - a block with more bytes than its sectors hold;
// - a console line of 201 characters is refused whole (the error marker, then
//   "Line too long"); one of 200 is obeyed; 300 characters with commands in
//   the tail are refused whole too (the limit counts the command, not the
//   blanks and "*"s before it);
// - a noise spike (one byte at 1200 baud), a short burst at 2400, a 0.45 s
//   break: the program is back at 19200 within a second;
// - Escape (byte 27) from the PC during *CAT :1 and *DIR :1.$ on an empty
//   drive ends the command with its error, not the program;
// - RUN from the screen mode a user left (MODE 1, 4, 6);
// - on a Model B, the program typed as the PC types it in MODE 1 (where it
//   does not fit unless the typed text selects MODE 7 first), then RUN.
//
//   node tests/e2e/bbc/zaradovo_glitches.mjs [repo] [jsbeeb model] [parts: all, modes, typed]
import { bootMaster, bytes, CYCLES_PER_MS, EMARKER, emulatedChecks, isMarker, MARKER, readResource, text } from "./bbc_machine.mjs";
import { blankAdl, encodeBlock, linkCrc, sectorCommand } from "./link_reference.mjs";

const repo = process.argv[2] || new URL("../../..", import.meta.url).pathname;
const checks = emulatedChecks();
const { check } = checks;
const model = process.argv[3] || "Master";
const parts = process.argv[4] || "all";
const shown = (a) => (a.length > 80 ? `${a.length} bytes` : JSON.stringify(text(a)));

const { adl, logical } = blankAdl(11, { files: 3 });
const program = readResource(repo, "zaradovo.bas").toString("latin1");
let m;
// Each part on a freshly booted BBC: the disc in drive 0, drive 1 empty, the
// screen in the mode the user left, the program running.
async function fresh(part, mode = "7:VDU 14") {
    console.log(`--- ${part} (${model})`);
    m = await bootMaster(model);
    m.loadAdl(0, adl);
    await m.loadBasic(program);
    await m.type(`MODE ${mode}`);
    await m.type("RUN");
    await m.run(3000 * CYCLES_PER_MS);
    const r = await exchange(bytes("*FADFS\r"));
    check(isMarker(r), `*FADFS answers the ready marker (${shown(r)})`);
}

// The application's side of the line (see bbc_machine.mjs), on the BBC of the part.
const collect = (limitMs) => m.collect(limitMs);
const exchange = (out, gapMs) => m.exchange(out, gapMs);
const listen = (ms) => m.listen(ms);
const bbcBaud = () => m.baud();
async function bufferSizeAnswered(what) {
    const r = await exchange(bytes("B\r"));
    check(text(r) === "8192\r" && bbcBaud() === "19200/19200",
        `${what}: "B" is answered at 19200 (${shown(r)}, BBC at ${bbcBaud()})`);
}
async function noHackedDirectory(what) {
    const r = await exchange(bytes("**CAT\r"));
    const out = text(r.concat(text(r).includes(MARKER) ? [] : await collect()));
    check(out.includes("FILE02") && !out.includes("HACKED"), `${what}: the catalogue has no directory HACKED`);
}
const discCrc = (first, count) => linkCrc(logical.subarray(first * 256, (first + count) * 256));
const checkCrc = async (first, count) => parseInt(text(await exchange(bytes(sectorCommand("c", 0, first, count)))), 10);

// Sector data a disc may well hold: a run of zeros (coded with ESC 0), then
// text that read as commands would answer "B", make a directory and quit.
function hostileSectors(n) {
    const out = new Uint8Array(n * 256);
    let x = 7;
    for (let i = 0; i < out.length; i++) {
        x = (x * 1103515245 + 12345) >>> 0;
        out[i] = i < 300 ? 0 : x >>> 24;
    }
    const commands = bytes("B\r*CDIR HACKED\rQ");
    for (let at = 320; at + commands.length < out.length; at += 600) out.set(commands, at);
    return out;
}

if (parts === "all") {
    let r;
    await fresh("a block that does not decode is never read as commands");
    const data = hostileSectors(8);
    const coded = encodeBlock(data);
    const run = coded.findIndex((b, i) => b === 27 && coded[i + 1] === 0);
    const flipped = coded.slice();
    flipped[run + 1] = 2;
    r = await exchange(bytes("a0\r600\r8\r1856\r"));
    check(isMarker(r), "the write answers the ready marker");
    m.fromBBC.length = 0;
    m.send(flipped, { gapCycles: CYCLES_PER_MS });
    await m.run(m.line.pending());
    r = await listen(3000);
    check(text(r) === `${linkCrc(flipped)}\r`, `ESC 0 arriving as ESC 2: one answer, the CRC of what came (${shown(r)}, want ${linkCrc(flipped)})`);
    await bufferSizeAnswered("after the flipped code");

    // The line stalls for 4 s after the first 1000 bytes of the block.
    r = await exchange(bytes("a0\r600\r8\r1856\r"));
    check(isMarker(r), "the write answers the ready marker");
    const cut = coded.findIndex((b, i) => i > 1000 && b === 66 && coded[i + 1] === 13);
    m.fromBBC.length = 0;
    m.send(coded.slice(0, cut), { gapCycles: CYCLES_PER_MS });
    await m.run(m.line.pending());
    const before = await listen(4000);
    m.send(coded.slice(cut), { gapCycles: CYCLES_PER_MS });
    await m.run(m.line.pending());
    const after = await listen(3000);
    check(text(before) === `${linkCrc(coded.slice(0, cut))}\r` && after.length === 0,
        `a 4 s stall: the CRC of the part before it (${shown(before)}), nothing for the rest (${shown(after)})`);
    await bufferSizeAnswered("after the stall");

    // More bytes than 8 sectors hold, the commands behind them.
    r = await exchange(bytes("a0\r600\r8\r1856\r"));
    check(isMarker(r), "the write answers the ready marker");
    const long = [...coded.slice(0, -2), ...bytes("xyzB\r*CDIR HACKED\rQ"), 27, 3];
    m.fromBBC.length = 0;
    m.send(long, { gapCycles: CYCLES_PER_MS });
    await m.run(m.line.pending());
    r = await listen(3000);
    check(text(r) === `${linkCrc(long)}\r`, `a block past its sectors: the CRC of what came (${shown(r)}, want ${linkCrc(long)})`);
    await bufferSizeAnswered("after the long block");
    await noHackedDirectory("after the damaged blocks");
    check(await checkCrc(600, 8) === discCrc(600, 8), "the damaged blocks were not written");

    await fresh("a console line longer than the program takes is refused whole");
    // The console sends "*" alone, then "*", the line and CR.
    const line = (n) => `DIR${" ".repeat(n - 4)}$`;
    for (const [n, tail] of [[201, ""], [300, "\rB\rQ"]]) {
        m.fromBBC.length = 0;
        m.send(bytes(`**${line(n)}${tail}\r`));
        await m.run(m.line.pending());
        r = await collect();
        check(text(r) === EMARKER + "\r", `a line of ${n} characters answers the error marker (${shown(r)})`);
        r = await exchange(bytes(EMARKER));
        check(text(r) === "Line too long", `then says why (${shown(r)})`);
        await bufferSizeAnswered(`after the line of ${n}`);
    }
    r = await exchange(bytes(`**${line(200)}\r`));
    check(isMarker(r), `a line of 200 characters is obeyed (${shown(r)})`);

    await fresh("no glitch strands the link at another speed");
    // One byte at 1200 baud is a framing error at 19200; so are a few bytes at
    // 2400 and a break (a zero at 20 baud: 0.45 s low).
    for (const [what, noise, baud] of [["a noise spike", [0], 1200], ["a burst at 2400", bytes("hello"), 2400], ["a 0.45 s break", [0], 20]]) {
        const errors = m.line.stats.framingErrors;
        m.send(noise, { baud });
        await m.run(m.line.pending() + 1000 * CYCLES_PER_MS);
        m.fromBBC.length = 0;
        check(m.line.stats.framingErrors > errors, `${what} is a framing error at the BBC`);
        await bufferSizeAnswered(`a second after ${what}`);
    }

    await fresh("Escape from the PC ends a * command on an empty drive, not the program");
    for (const command of ["CAT :1", "DIR :1.$"]) {
        m.fromBBC.length = 0;
        m.send(bytes(`**${command}\r`));
        r = await listen(3000);
        m.send([27]);
        await m.run(m.line.pending());
        r = r.concat(await collect(5000));
        check(text(r) === EMARKER + "\r", `*${command}, then Escape: the error marker (${shown(r)})`);
        r = await exchange(bytes(EMARKER));
        check(/escape/i.test(text(r)), `the error is the Escape (${shown(r)})`);
        await bufferSizeAnswered(`after *${command} and Escape`);
    }
    r = await exchange(bytes("**DIR :0.$\r"));
    check(isMarker(r), `*DIR :0.$ then answers the ready marker (${shown(r)})`);
}

// Typed in MODE 1, as Send Basic Program types it (the user's keyboard steps,
// then every line and the closing rows at 1200 baud, a character every
// 10 ms): a Model B with DFS and ADFS has 4.25K below MODE 1's screen, half
// what the program takes, so the typed text must make room before its first
// numbered line. Only on the Model B: the Master has room in every mode.
if (model !== "Master" && (parts === "all" || parts === "typed")) {
    console.log(`--- typed in MODE 1 (${model})`);
    m = await bootMaster(model);
    m.loadAdl(0, adl);
    await m.type("MODE 1");
    for (const step of ["*FX7,4", "*FX8,4", "*FX2,1"]) {
        await m.type(step);
        await m.run(200 * CYCLES_PER_MS);
    }
    m.screenText();
    const stars = "REM ******************************";
    const rows = program.split(/\r\n|\r|\n/).filter((row, i, all) => row || i < all.length - 1);
    rows.push("", stars, "REM File Transfer Complete", 'REM Type SAVE "RIZEDIZ" to save file', "REM Then RUN to start program", stars, "*FX 2,0");
    m.line.hostBaud = 1200;
    m.send(bytes(rows.map((row) => `${row}\r`).join("")), { gapCycles: 10 * CYCLES_PER_MS });
    await m.run(m.line.pending() + 1000 * CYCLES_PER_MS);
    const screen = m.screenText();
    const refused = screen.match(/No room|LINE space|Bad program/);
    check(!refused && screen.trimEnd().endsWith(">"), `typed in MODE 1: every line taken (${refused ? refused[0] : "no error"})`);
    m.line.hostBaud = 19200;
    await m.type("RUN");
    await m.run(3000 * CYCLES_PER_MS);
    await bufferSizeAnswered("typed in MODE 1, then RUN");
}

if (parts !== "typed") for (const mode of [1, 4, 6]) {
    await fresh("the program runs from the screen mode the user left", String(mode));
    await bufferSizeAnswered(`RUN from MODE ${mode}`);
    const r = await exchange(bytes("A0\r0\r2\r14\r"));
    check(r.length > 10 && r.includes(27), `RUN from MODE ${mode}: a read answers its block (${r.length} bytes)`);
}

checks.finish();
