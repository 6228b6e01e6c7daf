// The transfer program where a real BBC meets trouble, on an emulated BBC
// with its real ROMs over the modelled line (serial_line.mjs): the program is
// put into memory and run (as zaradovo_smoke.mjs does), then driven by a host
// peer written here.
//
// - An empty drive: *MOUNT answers the error marker well within the host's
//   10 s first-byte limit, and the BBC goes on answering.
// - * commands never halt the link: *HELP twice and a listing longer than a
//   screen page each end with the ready marker, with the BBC's screen in
//   MODE 7 and paged mode on.
// - Only a framing error changes the BBC's speed: an overrun, an abort
//   (ESC 2) at any moment of a read or a write, or while the BBC writes the
//   disc, leaves it answering at the speed agreed.
// - A block that does not decode is answered with the CRC of what arrived
//   (never read as commands, never written); only a disc error gives ESC 2.
//
//   node tests/e2e/bbc/zaradovo_faults.mjs [repo] [jsbeeb model]
import { bootMaster, bytes, CYCLES_PER_MS, EMARKER, emulatedChecks, isMarker, MARKER, readResource, text } from "./bbc_machine.mjs";
import { blankAdl, encodeBlock, linkCrc, sectorCommand } from "./link_reference.mjs";

const repo = process.argv[2] || new URL("../../..", import.meta.url).pathname;
const checks = emulatedChecks();
const { check } = checks;

const model = process.argv[3] || "Master";
const { adl, logical } = blankAdl(11, { files: 47 });
const program = readResource(repo, "zaradovo.bas").toString("latin1");
// Each part starts on a freshly booted BBC, so that one fault does not hide
// the next: the disc in drive 0 (drive 1 stays empty), the screen left by the
// user in MODE 7 with paged mode on, the program running.
let m;
async function fresh(part) {
    console.log(`--- ${part}`);
    m = await bootMaster(model);
    m.loadAdl(0, adl);
    await m.loadBasic(program);
    await m.type("MODE 7:VDU 14");
    await m.type("RUN");
    await m.run(3000 * CYCLES_PER_MS);
    const r = await exchange(bytes("*FADFS\r"));
    check(isMarker(r), "*FADFS answers the ready marker");
}

// The application's reply reader and exchange (see bbc_machine.mjs) on the
// BBC of the part; `first` is the emulator time (ms) to the last reply's
// first byte.
let first = -1;
async function collect(limitMs) {
    const got = await m.collect(limitMs);
    first = m.firstMs;
    return got;
}
async function exchange(out, gapMs) {
    const got = await m.exchange(out, gapMs);
    first = m.firstMs;
    return got;
}
// A console command: "*", then "*" + text + CR; the output is every piece
// until one holds the ready marker (pieces start within 10 s).
async function consoleCommand(command) {
    let out = await exchange(bytes("*"));
    out = out.concat(await exchange(bytes(`*${command}\r`)));
    while (out.length && !text(out).includes(MARKER)) {
        const more = await collect();
        if (!more.length) break;
        out = out.concat(more);
    }
    return text(out);
}
const bbcBaud = () => m.baud();
const bufferSizeAnswered = async (what) => {
    const r = await exchange(bytes("B\r"));
    const shown = r.length > 60 ? `${r.length} bytes` : JSON.stringify(text(r));
    check(text(r) === "8192\r" && bbcBaud() === "19200/19200", `${what}: the next command is answered at 19200 (${shown}, BBC at ${bbcBaud()})`);
};

let r;
await fresh("* commands never halt the link");
for (const [command, want] of [["HELP", "ADFS"], ["HELP", "ADFS"], ["EX", "FILE46"], ["CAT", "FILE46"], ["HELP", "ADFS"]]) {
    const out = await consoleCommand(command);
    const lines = out.split("\r").length;
    check(out.includes(want) && out.endsWith(MARKER + "\r"),
        `*${command}: ${out.length} bytes, ${lines} lines, ending with the ready marker`);
}


// The application's drains: 2 s of silence after the abort, and late bytes
// discarded again before the next transfer; here 4 s of silence, longer than
// the emulated drive takes for 32 sectors (2.2 s read, 3.2 s check).
async function drain() {
    let silent = 0;
    for (let t = 0; t < 60000 && silent < 4000; t += 10) {
        await m.run(10 * CYCLES_PER_MS);
        if (m.fromBBC.length) {
            m.fromBBC.length = 0;
            silent = 0;
        } else silent += 10;
    }
}
const checkCrc = async (first, count) => parseInt(text(await exchange(bytes(sectorCommand("c", 0, first, count)))), 10);
const discCrc = (first, count) => linkCrc(logical.subarray(first * 256, (first + count) * 256));
// Noise that does not compress, with "B" CR in it now and then: read as
// commands it would be answered with the buffer size.
const noise = (n, seed) => {
    const out = new Uint8Array(n);
    let x = seed;
    for (let i = 0; i < n; i++) {
        x = (x * 1103515245 + 12345) >>> 0;
        out[i] = i % 97 === 0 ? 66 : i % 97 === 1 ? 13 : x >>> 24;
    }
    return out;
};

await fresh("only a framing error changes the BBC's speed");
r = await exchange(bytes("*MOUNT0\r"));
check(isMarker(r), "*MOUNT0 answers the ready marker");
m.line.overrunNow(120, 121);
await m.run(50 * CYCLES_PER_MS);
check(m.line.stats.overruns > 0, "the ACIA overran");
await bufferSizeAnswered("an overrun");

// ESC 2 arriving while the BBC writes 32 sectors: the write ends with its
// CRC reply, the abort sequence is taken, the speed stays.
{
    const data = noise(32 * 256, 5);
    r = await exchange(bytes("a0\r400\r32\r1424\r"));
    check(isMarker(r), "write of 32 sectors answers the ready marker");
    const coded = encodeBlock(data);
    m.fromBBC.length = 0;
    m.send(coded, { gapCycles: CYCLES_PER_MS });
    await m.run(m.line.pending() + 20 * CYCLES_PER_MS);
    m.send([27, 2]); // the BBC is inside its disc write now
    r = await collect();
    check(parseInt(text(r), 10) === linkCrc(coded), `the write still answers its CRC (${JSON.stringify(text(r))})`);
    await bufferSizeAnswered("ESC 2 during the disc write");
}

// An abort at any moment of a read or a write: after the application's drain
// the next command is answered, at the speed agreed.
await fresh("an abort at any moment");
const moments = [
    ["read", "A0\r100\r32\r524\r", 0],
    ["read", "A0\r100\r32\r524\r", 30],
    ["read", "A0\r100\r32\r524\r", 600],
    ["check", "c0\r100\r32\r524\r", 5],
    ["write", "a0\r500\r32\r1724\r", 0],
    ["write", "a0\r500\r32\r1724\r", 40],
    ["write", "a0\r500\r32\r1724\r", 1000],
    ["write", "a0\r500\r32\r1724\r", 6000],
];
for (const [what, command, atMs] of moments) {
    m.fromBBC.length = 0;
    m.send(bytes(command));
    await m.run(m.line.pending() + 30 * CYCLES_PER_MS);
    if (what === "write") m.send(encodeBlock(noise(32 * 256, atMs)).slice(0, atMs), { gapCycles: CYCLES_PER_MS });
    else await m.run(atMs * CYCLES_PER_MS);
    await m.run(m.line.pending());
    m.send([27, 2]);
    await drain();
    await bufferSizeAnswered(`abort ${atMs} ms/bytes into a ${what}`);
}
check(await checkCrc(500, 32) === discCrc(500, 32), "aborted writes left their sectors alone");

await fresh("a damaged block gets the CRC of what arrived; only a disc error gives ESC 2");
const damaged = (coded) => [
    ["a bad escape code", [...coded.slice(0, 300), 27, 5, ...coded.slice(300)]],
    ["bytes lost", [...coded.slice(0, 200), ...coded.slice(240)]],
    ["an early end code", [...coded.slice(0, 500), 27, 3, ...coded.slice(500)]],
    ["no end code", coded.slice(0, coded.length - 2)],
];
for (const [what, block] of damaged(encodeBlock(noise(8 * 256, 9)))) {
    r = await exchange(bytes("a0\r600\r8\r1856\r"));
    check(isMarker(r), `write (${what}) answers the ready marker`);
    m.fromBBC.length = 0;
    m.send(block, { gapCycles: CYCLES_PER_MS });
    await m.run(m.line.pending());
    r = await collect();
    check(text(r) === `${linkCrc(block)}\r` && first < 8000,
        `a block with ${what} is answered with the CRC of what arrived after ${first} ms (${JSON.stringify(text(r))}, want ${linkCrc(block)})`);
    await bufferSizeAnswered(`a block with ${what}`);
}
check(await checkCrc(600, 8) === discCrc(600, 8), "damaged blocks were not written");
r = await exchange(bytes("a0\r2600\r1\r7807\r"));
check(isMarker(r), "write beyond the disc answers the ready marker");
r = await exchange(encodeBlock(noise(256, 3)), 1);
check(text(r) === "\x1b\x02", `a write the disc refuses answers ESC 2 (${JSON.stringify(text(r))})`);

await fresh("an empty drive");
r = await exchange(bytes("*MOUNT1\r"));
check(text(r) === EMARKER + "\r" && first > 0 && first < 8000,
    `*MOUNT1 on an empty drive answers the error marker after ${first} ms (${JSON.stringify(text(r))})`);
await m.run(4000 * CYCLES_PER_MS); // the application does not echo it
r = await exchange(bytes("*MOUNT0\r"));
check(isMarker(r), `then *MOUNT0 answers the ready marker (${JSON.stringify(text(r))})`);
await bufferSizeAnswered("after the empty drive");
// Through the console the error text follows the echo.
r = await exchange(bytes("*"));
r = r.concat(await exchange(bytes("*mount 1\r")));
check(text(r) === EMARKER + "\r", `the console's *mount 1 answers the error marker (${JSON.stringify(text(r))})`);
r = await exchange(bytes(EMARKER));
check(/drive/i.test(text(r)), `the error text names the drive (${JSON.stringify(text(r))})`);
r = await exchange(bytes("*MOUNT0\r"));
check(isMarker(r), "*MOUNT0 again");

checks.finish();
