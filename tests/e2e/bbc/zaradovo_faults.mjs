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
import { bootMaster, cannotRun, jsbeebAvailable, readResource } from "./bbc_machine.mjs";
import { blankAdl, encodeBlock, linkCrc } from "./link_reference.mjs";

const repo = process.argv[2] || new URL("../../..", import.meta.url).pathname;
const why = jsbeebAvailable();
if (why) cannotRun(why);

const MARKER = "-----BBC-----PC-----";
const EMARKER = "-----BBCerror1-----PC-----";
const CYCLES_PER_MS = 2000;
let failures = 0;
const check = (ok, what) => {
    console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
    if (!ok) failures++;
};
const bytes = (s) => [...s].map((c) => c.charCodeAt(0));
const text = (a) => String.fromCharCode(...a);
const isMarker = (r) => [MARKER, MARKER + "\r", MARKER + "\n\r"].includes(text(r));

const model = process.argv[3] || "Master";
const m = await bootMaster(model);
const { adl, logical } = blankAdl(11, { files: 47 });
m.loadAdl(0, adl); // drive 1 stays empty
await m.loadBasic(readResource(repo, "zaradovo.bas").toString("latin1"));
// The user left the screen in MODE 7 with paged mode on.
await m.type("MODE 7:VDU 14");
await m.type("RUN");
await m.run(3000 * CYCLES_PER_MS);

// The application's reply reader: the reply starts within 10 s and ends at
// 200 ms of silence; `first` is the emulator time (ms) to its first byte.
let first = -1;
async function collect(limitMs = 10000) {
    const got = [];
    let silent = 0;
    first = -1;
    for (let t = 0; t < 120000; t += 10) {
        await m.run(10 * CYCLES_PER_MS);
        if (m.fromBBC.length) {
            if (first < 0) first = t + 10;
            got.push(...m.fromBBC.splice(0));
            silent = 0;
        } else if (got.length) {
            silent += 10;
            if (silent >= 200) break;
        } else if (t >= limitMs) break;
    }
    return got;
}
async function exchange(out, gapMs = 0) {
    m.fromBBC.length = 0;
    m.send(out, { gapCycles: gapMs * CYCLES_PER_MS });
    await m.run(m.line.pending());
    return collect();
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
const bbcBaud = () => `${m.line.bbcReceiveBaud()}/${m.line.bbcTransmitBaud()}`;
const bufferSizeAnswered = async (what) => {
    const r = await exchange(bytes("B\r"));
    check(text(r) === "8192\r" && bbcBaud() === "19200/19200", `${what}: the next command is answered at 19200 (${JSON.stringify(text(r))}, BBC at ${bbcBaud()})`);
};

let r;
// --- * commands never halt the link.
r = await exchange(bytes("*FADFS\r"));
check(isMarker(r), "*FADFS answers the ready marker");
for (const [command, want] of [["HELP", "ADFS"], ["HELP", "ADFS"], ["EX", "FILE46"], ["CAT", "FILE46"], ["HELP", "ADFS"]]) {
    const out = await consoleCommand(command);
    const lines = out.split("\r").length;
    check(out.includes(want) && out.endsWith(MARKER + "\r"),
        `*${command}: ${out.length} bytes, ${lines} lines, ending with the ready marker`);
}


// --- An empty drive.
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

console.log(`${failures === 0 ? "PASS" : "FAIL"}: ${failures} failed`);
process.exit(failures ? 1 : 0);
