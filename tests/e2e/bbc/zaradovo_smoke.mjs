// Smoke test of the BBC-side transfer program on an emulated BBC (Master or
// Model B) with its real ROMs: the program is put into memory (not typed; the
// typed journey is e2e_journey.sh), run, and driven through every link
// exchange by a host peer written in this script, over the modelled serial
// line (serial_line.mjs): the host connects as the application does (the
// speed command at 1200 baud, then its port at the new speed), after RUN,
// after an application restart with the program running, and after BREAK
// and RUN; it paces coded blocks at 1 ms a byte.
//
//   node tests/e2e/bbc/zaradovo_smoke.mjs [repo] [jsbeeb model: Master, B1770A]
// Exits 0 when every exchange answered as the link requires; prints a skip
// line when Node 20 or the emulator package is missing, failing under CI.
import { bootMaster, bytes, CYCLES_PER_MS, EMARKER, emulatedChecks, isMarker, MARKER, readResource, text } from "./bbc_machine.mjs";
import { adlOffset, blankAdl, decodeBlock, encodeBlock, linkCrc, sectorCommand } from "./link_reference.mjs";

const repo = process.argv[2] || new URL("../../..", import.meta.url).pathname;
const checks = emulatedChecks();
const { check } = checks;

const model = process.argv[3] || "Master";
const m = await bootMaster(model);
console.log(`model ${model}`);
const { adl, logical } = blankAdl(7);
m.loadAdl(0, adl);
const src = readResource(repo, "zaradovo.bas").toString("latin1");
await m.loadBasic(src);
await m.type("RUN");
await m.run(3000 * CYCLES_PER_MS); // assemble and set up
let r;

// Sends bytes and collects the reply as the application does (see
// bbc_machine.mjs): commands go whole, coded blocks one byte per gapMs.
const exchange = (out, gapMs) => m.exchange(out, gapMs);
const collect = () => m.collect();

// The application's connect: its port at 1200 baud, the speed command one
// byte every 10 ms, its port at the new speed 10 ms after the last byte,
// 500 ms of waiting, then the reply.
async function connect(speed, gapMs = 10) {
    m.fromBBC.length = 0;
    m.line.hostBaud = 1200;
    const command = bytes(` S${speed}\r`);
    m.send(command, { gapCycles: gapMs * CYCLES_PER_MS });
    await m.run(command.length * gapMs * CYCLES_PER_MS);
    m.line.hostBaud = speed;
    await m.run(500 * CYCLES_PER_MS);
    return collect();
}
const bbcBaud = () => m.baud();

// The first connect after RUN: the program listens at 19200.
check(bbcBaud() === "19200/19200", `the program listens at 19200 after RUN (${bbcBaud()})`);
m.line.resetStats();
r = await connect(19200);
check(isMarker(r), `first connect after RUN answers the marker (${JSON.stringify(text(r))})`);
check(m.line.stats.framingErrors > 0, `the speed command reached the BBC at the wrong speed first (${m.line.stats.framingErrors} framing errors)`);

r = await exchange(bytes("B\r"));
check(parseInt(text(r), 10) % 256 === 0 && parseInt(text(r), 10) >= 256, `buffer size reply ${JSON.stringify(text(r))}`);
const sectorsPerChunk = Math.floor(parseInt(text(r), 10) / 256);

r = await exchange(bytes("*FADFS\r"));
check(isMarker(r), `*FADFS answers the ready marker (${JSON.stringify(text(r))})`);
r = await exchange(bytes("*MOUNT0\r"));
check(isMarker(r), `*MOUNT0 answers the ready marker (${JSON.stringify(text(r))})`);
r = await exchange(bytes("*FREE\r"));
const free = text(r);
check(free.startsWith("0009F9") && free.slice(free.indexOf("\r") + 1).startsWith("000007") && free.includes(MARKER),
    `*FREE output then the marker (${JSON.stringify(free.slice(0, 60))}...)`);

for (const [first, count] of [[0, 2], [20, sectorsPerChunk], [2559 - 3, 4]]) {
    r = await exchange(bytes(sectorCommand("A", 0, first, count)));
    const dec = decodeBlock(r);
    const want = logical.subarray(first * 256, (first + count) * 256);
    const crcText = text(r.slice(dec.end));
    check(dec.error === "" && dec.data.length === count * 256 && dec.data.every((b, i) => b === want[i]),
        `read ${count} sectors from ${first}: ${dec.data.length} bytes, error "${dec.error}"`);
    check(parseInt(crcText, 10) === linkCrc(r.slice(0, dec.end)), `read CRC ${JSON.stringify(crcText)}`);
}

r = await exchange(bytes(`c0\r100\r8\r356\r`));
check(parseInt(text(r), 10) === linkCrc(logical.subarray(100 * 256, 108 * 256)), `check CRC ${JSON.stringify(text(r))}`);

// A write of 8 sectors holding runs, ESC bytes and noise, read back through the link and from the disc.
const block = new Uint8Array(8 * 256);
for (let i = 0; i < block.length; i++) block[i] = i < 300 ? 27 : i < 700 ? (i * 7) & 255 : i < 1500 ? 0 : i & 1 ? 27 : 65;
r = await exchange(bytes(`a0\r1300\r8\r3956\r`));
check(isMarker(r), `write answers the ready marker first (${JSON.stringify(text(r))})`);
const coded = encodeBlock(block);
m.line.resetStats();
r = await exchange(coded, 1);
check(m.line.stats.rtsRaised === 0 && m.line.stats.overruns === 0,
    `a block paced at 1 ms a byte raises no RTS and overruns nothing (${JSON.stringify(m.line.stats)})`);
check(parseInt(text(r), 10) === linkCrc(coded), `write CRC ${JSON.stringify(text(r))} against ${linkCrc(coded)}`);
r = await exchange(bytes(`A0\r1300\r8\r3956\r`));
const back = decodeBlock(r);
check(back.data.length === block.length && back.data.every((b, i) => b === block[i]), "written sectors read back");
const disc = m.readAdl(0);
let same = true;
for (let s = 0; s < 8; s++)
    for (let i = 0; i < 256; i++) if (disc[adlOffset(1300 + s) + i] !== block[s * 256 + i]) same = false;
check(same, "written sectors are on the emulated disc at their .adl places");

// A block cut short by the abort sequence is not written: it is answered as a
// damaged block, with the CRC of what arrived (the application drains it).
r = await exchange(bytes(`a0\r1400\r2\r4214\r`));
check(isMarker(r), "second write answers the ready marker");
r = await exchange([65, 66, 67, 27, 2], 1);
check(text(r) === `${linkCrc([65, 66, 67, 27, 2])}\r`, `an aborted block is answered with the CRC of what came (${JSON.stringify(text(r))})`);
// The application then drains the line: 2 s without a byte.
await m.run(2000 * CYCLES_PER_MS);
r = await exchange(bytes(`c0\r1400\r2\r4214\r`));
check(parseInt(text(r), 10) === linkCrc(logical.subarray(1400 * 256, 1402 * 256)), "aborted block left the sectors alone");

// A sector the controller cannot read (a drive that does not exist) is a read error.
r = await exchange(bytes(`A2\r0\r1\r25\r`));
check(text(r.slice(0, 2)) === "\x1b\x02", `unreadable sectors answer ESC 2 (${JSON.stringify(text(r))})`);
r = await exchange(bytes(`c2\r0\r1\r25\r`));
check(text(r.slice(0, 2)) === "\x1b\x02", `unreadable sectors answer ESC 2 to a check too`);

// The console: "*", then "*" + text + CR; an error gives the error marker, the echo, then the text.
r = await exchange(bytes("*"));
r = r.concat(await exchange(bytes("*CAT\r")));
check(text(r).includes("$") && text(r).includes(MARKER), `console *CAT output ends with the marker`);
r = await exchange(bytes("*"));
r = r.concat(await exchange(bytes("*NOSUCHCMD\r")));
check(text(r) === EMARKER + "\r", `failing command answers the error marker (${JSON.stringify(text(r))})`);
r = await exchange(bytes(EMARKER));
check(text(r).length > 0 && !text(r).includes(MARKER), `error text follows the echo (${JSON.stringify(text(r))})`);

// The application restarts while the program runs at the speed the last one
// chose (9600 here): its first connect comes at 1200 and must succeed.
r = await connect(9600);
check(isMarker(r) && bbcBaud() === "9600/9600", `connect at 9600 (${JSON.stringify(text(r))}, BBC at ${bbcBaud()})`);
r = await exchange(bytes("B\r"));
check(parseInt(text(r), 10) === sectorsPerChunk * 256, "commands at 9600 after it");
// Every speed to every other, the characters 10 to 13 ms apart (a loaded
// host leaves more): each connect succeeds first time.
for (const [speed, gapMs] of [[4800, 10], [2400, 13], [9600, 11], [1200, 10], [4800, 12], [19200, 10], [2400, 10], [19200, 13]]) {
    const from = bbcBaud();
    r = await connect(speed, gapMs);
    check(isMarker(r) && bbcBaud() === `${speed}/${speed}`,
        `connect at ${speed} from ${from}, ${gapMs} ms a character (${JSON.stringify(text(r))})`);
}
r = await connect(9600);
r = await connect(19200);
check(isMarker(r) && bbcBaud() === "19200/19200", `first connect of a restarted application (${JSON.stringify(text(r))})`);
r = await connect(19200);
check(isMarker(r), `connect with the BBC already at 19200 (${JSON.stringify(text(r))})`);

// BREAK, OLD and RUN: the program listens at 19200 again; the first connect succeeds.
await m.pressBreakAndOld();
m.screenText();
await m.type("RUN");
await m.run(3000 * CYCLES_PER_MS);
check(bbcBaud() === "19200/19200", `after BREAK and RUN the program listens at 19200 (${bbcBaud()})`);
r = await connect(19200);
check(isMarker(r), `first connect after BREAK and RUN (${JSON.stringify(text(r))})`);
r = await exchange(bytes("B\r"));
check(parseInt(text(r), 10) === sectorsPerChunk * 256, "commands at 19200 after it");

// Quit ends the program and gives the keyboard back.
m.screenText();
r = await exchange(bytes("Q"));
await m.run(500 * CYCLES_PER_MS);
check(r.length === 0 && m.screenText().includes(">"), "quit answers nothing and returns to the BASIC prompt");
r = await exchange(bytes("B\r"));
check(r.length === 0, "after quit the program no longer answers");

checks.finish();
