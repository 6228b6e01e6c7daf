// The transfer program when faults come two at a time, on an emulated BBC with
// its real ROMs over the modelled line (serial_line.mjs). Each part starts on a
// freshly booted BBC running the program, the disc in drive 0, drive 1 empty.
//
// - stall: a write block stalls 3.5 s (the BBC answers the CRC of the part
//   before the stall), then its rest arrives starting with "*CDIR HACKED" CR
//   and a 200 ms pause, or "S1200" CR and a 150 ms pause: none of it is
//   obeyed (no directory, the BBC stays at 19200), nothing more is answered,
//   and the PC's write sent again 200 ms after its block's end is answered.
// - receive: a 1 ms spike inside a write block: the block is answered at
//   19200 with the CRC of what came, and the write the PC sends again is
//   taken.
// - send: a 1 ms spike while the BBC sends a 32-sector answer: the answer
//   stays at 19200 and arrives whole (nothing garbled), and the receiver is
//   back at 19200 within a second while the answer is still going out.
// - sector: the disc out during a read, a spike while the sector call waits:
//   the receiver is back at 19200 within a second inside the call; with the
//   disc back the answer comes whole at 19200.
// - star: a spike during *CAT :1 on an empty drive: the receiver is back at
//   19200 within a second, an Escape at 19200 ends the command with its
//   error; and a Reconnect (the application's connect, which says the speed
//   command once more after a drain when the first reply is not the marker)
//   during such a command is answered with the ready marker.
// - reconnect: a Reconnect's speed command reaching the BBC inside a sector
//   call with the disc out: no garbled byte reaches the PC once the disc is
//   back, and the link answers at 19200 afterwards.
// - repeat: one read command arriving twice 250 ms apart is answered twice,
//   each answer whole and the same (the PC must not take the second for the
//   next chunk's).
//
//   node tests/e2e/bbc/zaradovo_two_faults.mjs [repo] [jsbeeb model] [parts, comma-separated]
//   (the part "speed", run only when named, times a whole-disc receive and send)
import { bootMaster, bytes, CYCLES_PER_MS, EMARKER, emulatedChecks, isMarker, MARKER, readResource, text } from "./bbc_machine.mjs";
import { blankAdl, decodeBlock, encodeBlock, linkCrc, sectorCommand } from "./link_reference.mjs";

const repo = process.argv[2] || new URL("../../..", import.meta.url).pathname;
const checks = emulatedChecks();
const { check } = checks;
const model = process.argv[3] || "Master";
const wanted = (process.argv[4] || "stall,receive,send,sector,star,reconnect,repeat").split(",");
const shown = (a) => (a.length > 80 ? `${a.length} bytes` : JSON.stringify(text(a)));

const { adl, logical } = blankAdl(13, { files: 3 });
const program = readResource(repo, "zaradovo.bas").toString("latin1");
let m;
async function fresh(part) {
    console.log(`--- ${part} (${model})`);
    m = await bootMaster(model);
    m.loadAdl(0, adl);
    await m.loadBasic(program);
    await m.type("MODE 7");
    await m.type("RUN");
    await m.run(3000 * CYCLES_PER_MS);
    const r = await m.exchange(bytes("*FADFS\r"));
    check(isMarker(r), `*FADFS answers the ready marker (${shown(r)})`);
}
const exchange = (out, gapMs) => m.exchange(out, gapMs);
const collect = (limitMs) => m.collect(limitMs);
const listen = (ms) => m.listen(ms);
const run = (ms) => m.run(ms * CYCLES_PER_MS);
const bbcBaud = () => m.baud();
// Host bytes put on the line now; returns once the last has left the host.
async function put(out, gapMs = 0, baud) {
    m.send(out, { gapCycles: gapMs * CYCLES_PER_MS, ...(baud ? { baud } : {}) });
    await m.run(m.line.pending());
}
// A 1 ms spike: the line low for 1 ms (a zero byte at 9000 baud).
const spike = () => m.send([0], { baud: 9000 });
async function bufferSizeAnswered(what) {
    const r = await exchange(bytes("B\r"));
    check(text(r) === "8192\r" && bbcBaud() === "19200/19200", `${what}: "B" is answered at 19200 (${shown(r)}, BBC at ${bbcBaud()})`);
}
const discCrc = (first, count) => linkCrc(logical.subarray(first * 256, (first + count) * 256));
// A whole read answer: the block decodes to the disc's sectors and the CRC
// reply that follows it is the CRC of the block's bytes.
function readAnswerRight(r, first, count) {
    const block = decodeBlock(r);
    if (block.error) return false;
    const data = block.data;
    const crcText = text(r.slice(block.end));
    return data.length === count * 256 && data.every((b, i) => b === logical[first * 256 + i]) &&
        crcText === `${linkCrc(r.slice(0, block.end))}\r`;
}
// The drive's disc taken out and put back.
let held = null;
const discOut = () => {
    held = m.tm.processor.fdc.drives[0].disc;
    m.tm.processor.fdc.drives[0].setDisc(undefined);
};
const discIn = () => m.tm.processor.fdc.drives[0].setDisc(held);
// The application's connect (Reconnect): its port at 1200 baud, the speed
// command a byte every 10 ms, its port at 19200, 500 ms, then the reply; a
// reply that is not the marker is drained (2 s of silence) and the speed
// command said once more.
async function reconnect() {
    let r = [];
    for (let attempt = 0; attempt < 2; attempt++) {
        m.fromBBC.length = 0;
        m.line.hostBaud = 1200;
        await put(bytes(" S19200\r"), 10);
        await run(10);
        m.line.hostBaud = 19200;
        await run(500);
        r = await collect();
        if (isMarker(r) || r.length === 0) return r;
        let silent = 0;
        for (let t = 0; t < 30000 && silent < 2000; t += 10) {
            await run(10);
            if (m.fromBBC.length) {
                m.fromBBC.length = 0;
                silent = 0;
            } else silent += 10;
        }
    }
    return r;
}

if (wanted.includes("stall")) {
    await fresh("block data after a stalled block is never obeyed");
    // Eight sectors of noise holding text that, read as commands, would make
    // a directory or set the BBC to 1200 baud. The block stalls 3.5 s just
    // before that text; the PC pauses after it.
    for (const [hostile, pauseMs] of [["*CDIR HACKED\r", 200], ["S1200\r", 150]]) {
        const data = new Uint8Array(8 * 256);
        let x = 5;
        for (let i = 0; i < data.length; i++) {
            x = (x * 1103515245 + 12345) >>> 0;
            data[i] = x >>> 24;
        }
        data.set(bytes(hostile), 1400);
        const coded = encodeBlock(data);
        const h = bytes(hostile);
        const stallAt = coded.findIndex((_, i) => h.every((c, k) => coded[i + k] === c));
        const afterText = stallAt + h.length;
        let r = await exchange(bytes("a0\r600\r8\r1856\r"));
        check(isMarker(r), "the write answers the ready marker");
        m.fromBBC.length = 0;
        await put(coded.slice(0, stallAt), 1);
        const during = await listen(3500);
        await put(coded.slice(stallAt, afterText), 1);
        await run(pauseMs);
        await put(coded.slice(afterText), 1);
        const after = await listen(200);
        const what = JSON.stringify(hostile.trim());
        check(text(during) === `${linkCrc(coded.slice(0, stallAt))}\r`,
            `${what} after a 3.5 s stall: the CRC of the part before the stall (${shown(during)}, want ${linkCrc(coded.slice(0, stallAt))})`);
        check(after.length === 0 && bbcBaud() === "19200/19200", `the rest, ${pauseMs} ms after ${what}, is not obeyed (${shown(after)}, BBC at ${bbcBaud()})`);
        // The PC, having read that answer, sends the write again 200 ms after its block.
        r = await exchange(bytes("a0\r600\r8\r1856\r"));
        check(isMarker(r), `the write sent again is answered at once (${shown(r)})`);
        const good = encodeBlock(logical.subarray(600 * 256, 608 * 256));
        r = await exchange(good, 1);
        check(text(r) === `${linkCrc(good)}\r`, `and its block is taken (${shown(r)})`);
        await bufferSizeAnswered(`after the stalled block holding ${what}`);
    }
    // ADFS keeps the root it read last: *MOUNT reads the disc's own.
    let r = await exchange(bytes("*MOUNT0\r"));
    check(isMarker(r), `*MOUNT0 answers the ready marker (${shown(r)})`);
    r = await exchange(bytes("**CAT\r"));
    const out = text(r.concat(text(r).includes(MARKER) ? [] : await collect()));
    check(out.includes("FILE02") && !out.includes("HACKED"), `the catalogue has no directory HACKED (${JSON.stringify(out)})`);
}

if (wanted.includes("send")) {
    await fresh("a spike while the BBC sends moves only its receiver");
    m.fromBBC.length = 0;
    m.line.resetStats();
    m.send(bytes("A0\r100\r32\r524\r"));
    for (let t = 0; t < 10000 && !m.fromBBC.length; t += 10) await run(10);
    await run(300);
    const first = m.fromBBC.length;
    spike();
    await run(50);
    const justAfter = bbcBaud();
    await run(950);
    const aSecondOn = bbcBaud();
    const sending = m.fromBBC.length;
    const r = await collect();
    check(first > 0 && sending > first, `the answer was going out at the spike and a second on (${first}, ${sending} bytes)`);
    check(justAfter.endsWith("/19200"), `the transmitter stays at 19200 after the spike (BBC at ${justAfter})`);
    check(aSecondOn === "19200/19200", `a second on, still sending, the BBC listens at 19200 again (${aSecondOn})`);
    check(readAnswerRight(r, 100, 32) && m.line.stats.garbledToHost === 0 && m.line.stats.overruns === 0,
        `the answer arrives whole, nothing overran (${r.length} bytes, ${m.line.stats.garbledToHost} garbled, ${m.line.stats.overruns} overruns)`);
    await bufferSizeAnswered("after the spike");
}

if (wanted.includes("receive")) {
    await fresh("a spike while the BBC receives a block: the block is refused, the write sent again is taken");
    const good = encodeBlock(logical.subarray(700 * 256, 708 * 256));
    let r = await exchange(bytes("a0\r700\r8\r2156\r"));
    check(isMarker(r), "the write answers the ready marker");
    m.fromBBC.length = 0;
    m.line.resetStats();
    await put(good.slice(0, 800), 1);
    spike();
    await put(good.slice(800), 1);
    r = await collect(5000);
    check(/^\d+\r$/.test(text(r)) && text(r) !== `${linkCrc(good)}\r` && m.line.stats.overruns === 0,
        `the block is answered at 19200 with the CRC of what came, not the block's (${shown(r)}, ${m.line.stats.overruns} overruns)`);
    r = await exchange(bytes("a0\r700\r8\r2156\r"));
    check(isMarker(r), `the write sent again is answered (${shown(r)})`);
    r = await exchange(good, 1);
    check(text(r) === `${linkCrc(good)}\r`, `and its block is taken (${shown(r)})`);
    await bufferSizeAnswered("after the spike in the block");
}

if (wanted.includes("sector")) {
    await fresh("a spike inside a sector call moves only the receiver, and not for long");
    discOut();
    m.fromBBC.length = 0;
    m.line.resetStats();
    m.send(bytes("A0\r200\r32\r824\r"));
    await run(500);
    spike();
    await run(1000);
    const inside = bbcBaud();
    check(m.fromBBC.length === 0 && inside === "19200/19200",
        `a second after the spike, inside the sector call, the BBC listens at 19200 (${inside}, ${m.fromBBC.length} bytes)`);
    discIn();
    const r = await collect();
    check(readAnswerRight(r, 200, 32) && m.line.stats.garbledToHost === 0,
        `with the disc back the answer arrives whole at 19200 (${r.length} bytes, ${m.line.stats.garbledToHost} garbled)`);
    await bufferSizeAnswered("after the sector call");
}

if (wanted.includes("star")) {
    await fresh("a spike during a * command on an empty drive leaves the BBC reachable");
    m.fromBBC.length = 0;
    await put(bytes("*"));
    await put(bytes("*CAT :1\r"));
    await run(1000);
    spike();
    await run(1000);
    check(m.fromBBC.length === 0 && bbcBaud() === "19200/19200",
        `a second after the spike, the command still waiting, the BBC listens at 19200 (${bbcBaud()})`);
    let r = await exchange([27]);
    check(text(r) === EMARKER + "\r", `an Escape at 19200 ends the command: the error marker (${shown(r)})`);
    r = await exchange(bytes(EMARKER));
    check(/escape/i.test(text(r)), `the error is the Escape (${shown(r)})`);
    await bufferSizeAnswered("after the Escape");

    m.fromBBC.length = 0;
    await put(bytes("*"));
    await put(bytes("*CAT :1\r"));
    await run(1000);
    spike();
    await run(1000);
    r = await reconnect();
    check(isMarker(r), `a Reconnect during the command is answered with the ready marker (${shown(r)})`);
    await bufferSizeAnswered("after the Reconnect");
}

if (wanted.includes("reconnect")) {
    await fresh("a Reconnect reaching the BBC inside a sector call floods nothing");
    discOut();
    m.fromBBC.length = 0;
    m.send(bytes("A0\r300\r32\r1124\r"));
    await run(1000);
    m.line.resetStats();
    m.line.hostBaud = 1200;
    await put(bytes(" S19200\r"), 10);
    await run(10);
    m.line.hostBaud = 19200;
    let r = await collect(3000);
    check(r.length === 0, `inside the sector call nothing answers yet (${shown(r)})`);
    discIn();
    r = await listen(8000);
    check(m.line.stats.garbledToHost === 0 && r.length > 0 && m.line.stats.overruns === 0,
        `with the disc back, ${r.length} bytes reach the PC, none garbled (${m.line.stats.garbledToHost}), nothing overran (${m.line.stats.overruns})`);
    check(text(r).endsWith(MARKER + "\r"), `the answer, then the ready marker for the speed command (${shown(r.slice(-30))})`);
    await bufferSizeAnswered("after the Reconnect in the sector call");
}

if (wanted.includes("repeat")) {
    await fresh("a read command arriving twice is answered twice");
    m.fromBBC.length = 0;
    const command = bytes("A0\r400\r32\r1424\r");
    m.send(command);
    m.send(command, { at: m.line.now() + 250 * CYCLES_PER_MS });
    const r = (await collect()).concat(await collect());
    const one = decodeBlock(r);
    const firstLength = one.error ? 0 : one.end + text(r.slice(one.end)).indexOf("\r") + 1;
    const firstAnswer = r.slice(0, firstLength);
    const second = r.slice(firstLength);
    check(readAnswerRight(firstAnswer, 400, 32), `the first answer is whole (${firstAnswer.length} bytes)`);
    check(second.length === firstAnswer.length && second.every((b, i) => b === firstAnswer[i]),
        `the repeat is answered too, the same answer again (${second.length} bytes)`);
    await bufferSizeAnswered("after the repeated read");
}

// By hand: a whole-disc receive and send in emulator time against the
// protocol's bound (the bytes at 10 bits each at 19200 baud, 200 ms ending
// every reply, and 1 ms after every block byte the PC writes).
if (wanted.includes("speed")) {
    await fresh("whole-disc receive and send");
    const byteMs = 10000 / 19200;
    let used = 0;
    let bound = 0;
    let start = m.line.now();
    for (let first = 0; first < 2560; first += 32) {
        const command = bytes(sectorCommand("A", 0, first, 32));
        const r = await exchange(command);
        if (!readAnswerRight(r, first, 32)) check(false, `chunk ${first} read back`);
        bound += (command.length + r.length) * byteMs + 200;
    }
    used = (m.line.now() - start) / CYCLES_PER_MS;
    console.log(`receive: ${(used / 1000).toFixed(1)} s, bound ${(bound / 1000).toFixed(1)} s, ${(used / bound).toFixed(2)}x`);
    start = m.line.now();
    bound = 0;
    for (let first = 0; first < 2560; first += 32) {
        const command = bytes(sectorCommand("a", 0, first, 32));
        let r = await exchange(command);
        bound += (command.length + r.length) * byteMs + 200;
        const block = encodeBlock(logical.subarray(first * 256, (first + 32) * 256));
        r = await exchange(block, 1);
        if (text(r) !== `${linkCrc(block)}\r`) check(false, `chunk ${first} written`);
        bound += block.length * (byteMs + 1) + r.length * byteMs + 200;
    }
    used = (m.line.now() - start) / CYCLES_PER_MS;
    console.log(`send: ${(used / 1000).toFixed(1)} s, bound ${(bound / 1000).toFixed(1)} s, ${(used / bound).toFixed(2)}x`);
}

checks.finish();
