// By hand (about ten minutes): faults two at a time, a garbled line and
// spikes at every moment of a * command and a check, on an emulated BBC with
// its real ROMs over the modelled line. Each part starts on a freshly booted
// BBC running the transfer program (the disc in drive 0); after each case "B"
// must be answered at 19200.
//
// - block: a write block holding "*CDIR HACKED", "S1200" and "B" lines (and a
//   run of 27 bytes), the PC pausing 250 to 950 ms after each line, with a
//   spike in it, a PC pause of 600 or 950 ms (under the PC's own limit of a
//   second), a line stall of 3.5 s, or a stall inside a run's escape: one
//   CRC answer at most, nothing of the block obeyed, no directory HACKED.
// - sector: the disc out during a read, a spike, then a Reconnect's speed
//   command: nothing garbled, the answer then the ready marker once the disc
//   is back, and a Reconnect afterwards works.
// - repeat: a read arriving twice with a spike near it; the speed command at
//   1200 arriving twice, 150 or 600 ms apart.
// - escape: a write block that stalls 2 s, then Escape, then ESC 2.
// - speed: a spike 5 to 120 ms after a speed command (when the ready marker
//   came, the new speed answers "B"; a Reconnect always works); a speed
//   command that stalls 2 s part-way.
// - send: a spike while the BBC sends *HELP's output; noise at 2400 baud to
//   the BBC while it sends a 32-sector answer (the answer arrives whole, and
//   "B" is answered 3 s after it).
// - wrongspeed: a write command and its block sent at 9600, 4800, 2400 and
//   1200 to a BBC at 19200: nothing obeyed.
// - star: a spike at every quarter millisecond of "*CDIR NEWDIR" CR: either
//   nothing is answered or the command runs or ends with an error; never a
//   directory by another name.
// - check: a spike at each moment of a check: a CRC answer is the sectors'.
//
//   node tests/e2e/bbc/zaradovo_combos.mjs [repo] [jsbeeb model] [parts, comma-separated]
import { bootMaster, bytes, CYCLES_PER_MS, emulatedChecks, isMarker, MARKER, readResource, text } from "./bbc_machine.mjs";
import { blankAdl, decodeBlock, encodeBlock, linkCrc, sectorCommand } from "./link_reference.mjs";

const repo = process.argv[2] || new URL("../../..", import.meta.url).pathname;
const checks = emulatedChecks();
const { check } = checks;
const model = process.argv[3] || "Master";
const wanted = (process.argv[4] || "block,sector,repeat,escape,speed,send,wrongspeed,star,check").split(",");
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
const run = (ms) => m.run(ms * CYCLES_PER_MS);
const collect = (limitMs) => m.collect(limitMs);
async function put(out, gapMs = 0, baud) {
    m.send(out, { gapCycles: gapMs * CYCLES_PER_MS, ...(baud ? { baud } : {}) });
    await m.run(m.line.pending());
}
const spike = () => m.send([0], { baud: 9000 });
async function bAnswered(what) {
    const r = await m.exchange(bytes("B\r"));
    check(text(r) === "8192\r" && m.baud() === "19200/19200", `${what}: "B" answered at 19200 (${shown(r)}, BBC at ${m.baud()})`);
}
async function catalogue() {
    await m.exchange(bytes("*MOUNT0\r"));
    const r = await m.exchange(bytes("**CAT\r"));
    return text(r.concat(text(r).includes(MARKER) ? [] : await collect()));
}
function readAnswerRight(r, first, count) {
    const block = decodeBlock(r);
    if (block.error) return false;
    const crcText = text(r.slice(block.end));
    return block.data.length === count * 256 && block.data.every((b, i) => b === logical[first * 256 + i]) &&
        crcText === `${linkCrc(r.slice(0, block.end))}\r`;
}
let held = null;
const discOut = () => {
    held = m.tm.processor.fdc.drives[0].disc;
    m.tm.processor.fdc.drives[0].setDisc(undefined);
};
const discIn = () => m.tm.processor.fdc.drives[0].setDisc(held);
// The application's connect: the speed command at 1200 a byte every 10 ms,
// its port at 19200, 500 ms, the reply; not the marker: a drain, once more.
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
        for (let silent = 0, t = 0; t < 30000 && silent < 2000; t += 10) {
            await run(10);
            if (m.fromBBC.length) {
                m.fromBBC.length = 0;
                silent = 0;
            } else silent += 10;
        }
    }
    return r;
}
// The host's bytes one at a time when due, a spike at spikeMs; what the BBC
// sends until untilMs, then to 200 ms of silence.
const BYTE_MS = 10000 / 19200;
async function runWithSpike(out, spikeMs, untilMs) {
    const start = m.line.now();
    const queue = out.map((byte, i) => ({ at: i * BYTE_MS, byte }));
    const got = [];
    let spiked = false;
    for (;;) {
        const t = (m.line.now() - start) / CYCLES_PER_MS;
        while (queue.length && queue[0].at <= t) m.send([queue.shift().byte]);
        if (!spiked && t >= spikeMs) {
            spike();
            spiked = true;
        }
        if (t >= untilMs && !queue.length) break;
        await run(0.5);
        got.push(...m.fromBBC.splice(0));
    }
    if (got.length) got.push(...(await collect(200)));
    return got;
}
async function drained() {
    for (let silent = 0, t = 0; silent < 2000 && t < 30000; t += 10) {
        await run(10);
        if (m.fromBBC.length) {
            m.fromBBC.length = 0;
            silent = 0;
        } else silent += 10;
    }
}

if (wanted.includes("block")) {
    // Noise holding lines that, obeyed, would answer, make a directory or
    // set the BBC to 1200, and a run of 27 bytes (ESC 0 27 65).
    const hostile = (seed) => {
        const data = new Uint8Array(8 * 256);
        let x = seed;
        for (let i = 0; i < data.length; i++) {
            x = (x * 1103515245 + 12345) >>> 0;
            data[i] = x >>> 24;
        }
        for (const at of [300, 700, 1100, 1500, 1900]) data.set(bytes("\r*CDIR HACKED\rS1200\rB\r"), at);
        data.fill(65, 1000, 1027);
        return data;
    };
    // The block a byte a millisecond; events {at: coded index, spike | pauseMs};
    // the PC pauses afterLine ms after each line end of the hostile text.
    async function sendBlock(coded, events, afterLine) {
        const heard = [];
        const lineEnds = [];
        for (let k = 1; k + 1 < coded.length; k++)
            if (coded[k] === 13 && [68, 48, 66].includes(coded[k - 1])) lineEnds.push(k + 1);
        const stops = [...new Set([...events.map((e) => e.at), ...lineEnds])].sort((a, b) => a - b);
        let i = 0;
        for (const s of stops) {
            await put(coded.slice(i, s), 1);
            i = s;
            for (const e of events.filter((e) => e.at === s)) {
                if (e.spike) {
                    spike();
                    await run(2);
                }
                if (e.pauseMs) {
                    await run(e.pauseMs);
                    heard.push(...m.fromBBC.splice(0));
                }
            }
            if (lineEnds.includes(s)) await run(afterLine);
        }
        await put(coded.slice(i), 1);
        return heard;
    }
    const cases = [
        ["a spike, a PC pause of 600 ms", [{ at: 200, spike: 1 }, { at: 900, pauseMs: 600 }], 250],
        ["a line stall of 3.5 s, then a spike", [{ at: 400, pauseMs: 3500 }, { at: 700, spike: 1 }], 250],
        ["a spike", [{ at: 200, spike: 1 }], 250],
        ["a PC pause of 950 ms", [{ at: 300, pauseMs: 950 }], 250],
        ["a spike, a PC pause of 600 ms, 700 ms after each line", [{ at: 200, spike: 1 }, { at: 900, pauseMs: 600 }], 700],
        ["a spike, 950 ms after each line", [{ at: 200, spike: 1 }], 950],
    ];
    const data = hostile(7);
    const coded = encodeBlock(data);
    const run27 = coded.findIndex((b, k) => b === 27 && coded[k + 1] === 0 && coded[k + 2] === 27);
    for (const off of [1, 2, 3]) cases.push([`a line stall of 3.5 s ${off} bytes into ESC 0 27 65`, [{ at: run27 + off, pauseMs: 3500 }], 250]);
    for (const [name, events, afterLine] of cases) {
        await fresh(`a write block with ${name}, ${afterLine} ms after each line`);
        const r = await m.exchange(bytes("a0\r600\r8\r1856\r"));
        check(isMarker(r), "the write answers the ready marker");
        m.fromBBC.length = 0;
        const heard = (await sendBlock(coded, events, afterLine)).concat(await m.listen(3000));
        check(/^(\d+\r)?$/.test(text(heard)) && m.baud() === "19200/19200",
            `one CRC answer at most, nothing of the block obeyed (${shown(heard)}, BBC at ${m.baud()})`);
        await bAnswered("after the block");
        const out = await catalogue();
        check(out.includes("FILE02") && !out.includes("HACKED"), "no directory HACKED");
    }
}

if (wanted.includes("sector")) {
    for (const spikeMs of [300, 1200]) {
        await fresh(`the disc out during a read, a spike at ${spikeMs} ms, a Reconnect at 1.5 s`);
        discOut();
        m.fromBBC.length = 0;
        m.line.resetStats();
        m.send(bytes("A0\r300\r32\r1124\r"));
        await run(spikeMs);
        spike();
        await run(1500 - spikeMs);
        m.line.hostBaud = 1200;
        await put(bytes(" S19200\r"), 10);
        await run(10);
        m.line.hostBaud = 19200;
        await run(4000);
        discIn();
        const r = await m.listen(10000);
        check(m.line.stats.garbledToHost === 0 && readAnswerRight(r.slice(0, -MARKER.length - 1), 300, 32) && text(r).endsWith(`${MARKER}\r`),
            `the answer whole, then the ready marker, nothing garbled (${r.length} bytes, ${m.line.stats.garbledToHost} garbled)`);
        await bAnswered("after the disc is back");
        const c = await reconnect();
        check(isMarker(c), `a Reconnect afterwards works (${shown(c)})`);
    }
}

if (wanted.includes("repeat")) {
    for (const spikeMs of [20, 75, 160, 400]) {
        await fresh(`a read arriving twice 150 ms apart, a spike at ${spikeMs} ms`);
        m.fromBBC.length = 0;
        m.line.resetStats();
        const command = bytes("A0\r400\r8\r1256\r");
        m.send(command);
        m.send(command, { at: m.line.now() + 150 * CYCLES_PER_MS });
        await run(spikeMs);
        spike();
        const r = (await collect()).concat(await collect());
        check(m.line.stats.garbledToHost === 0, `nothing garbled (${r.length} bytes)`);
        await bAnswered("after the repeated read");
    }
    for (const gap of [150, 600]) {
        await fresh(`the speed command at 1200 arriving twice, ${gap} ms apart`);
        m.fromBBC.length = 0;
        m.line.hostBaud = 1200;
        await put(bytes(" S19200\r"), 10);
        m.send(bytes(" S19200\r"), { at: m.line.now() + gap * CYCLES_PER_MS, gapCycles: 10 * CYCLES_PER_MS });
        await run(10);
        m.line.hostBaud = 19200;
        await run(500);
        const r = (await collect()).concat(await m.listen(3000));
        check(text(r) === `${MARKER}\r${MARKER}\r`, `each is answered with the ready marker (${shown(r)})`);
        await run(1000);
        await bAnswered("after the repeated speed command");
    }
}

if (wanted.includes("escape")) {
    await fresh("a write block that stalls 2 s, then Escape, then ESC 2");
    const r = await m.exchange(bytes("a0\r600\r8\r1856\r"));
    check(isMarker(r), "the write answers the ready marker");
    const coded = encodeBlock(logical.subarray(600 * 256, 608 * 256).map((x, i) => (x + i) & 255));
    m.fromBBC.length = 0;
    await put(coded.slice(0, 500), 1);
    await run(2000);
    await put([27]);
    await run(300);
    await put([27, 2]);
    const heard = await m.listen(3000);
    check(/^\d+\r$/.test(text(heard)), `one CRC answer (${shown(heard)})`);
    await bAnswered("after the abort");
}

if (wanted.includes("speed")) {
    for (const at of [5, 50, 95, 120]) {
        await fresh(`a spike ${at} ms after a speed command for 9600`);
        m.fromBBC.length = 0;
        m.line.hostBaud = 1200;
        await put(bytes(" S9600\r"), 10);
        await run(10);
        m.line.hostBaud = 9600;
        await run(Math.max(0, at - 10));
        spike();
        await run(500);
        const r = await collect();
        const b = await m.exchange(bytes("B\r"));
        check(!isMarker(r) || text(b) === "8192\r", `the ready marker (${shown(r)}) means "B" is answered at 9600 (${shown(b)}, BBC at ${m.baud()})`);
        const c = await reconnect();
        check(isMarker(c), `a Reconnect works (${shown(c)})`);
    }
    await fresh("a speed command that stalls 2 s part-way");
    m.fromBBC.length = 0;
    m.line.hostBaud = 1200;
    await put(bytes(" S19"), 10);
    await run(2000);
    await put(bytes("200\r"), 10);
    await run(10);
    m.line.hostBaud = 19200;
    await run(500);
    await collect();
    await bAnswered("after the stalled speed command");
    const c = await reconnect();
    check(isMarker(c), `a Reconnect works (${shown(c)})`);
}

if (wanted.includes("send")) {
    await fresh("a spike while the BBC sends *HELP's output");
    m.fromBBC.length = 0;
    m.line.resetStats();
    m.send(bytes("**HELP\r"));
    for (let t = 0; t < 5000 && !m.fromBBC.length; t += 10) await run(10);
    await run(100);
    spike();
    let r = await collect();
    check(text(r).endsWith(`${MARKER}\r`) && m.line.stats.garbledToHost === 0, `the output ends with the ready marker, nothing garbled (${r.length} bytes)`);
    await bAnswered("after *HELP");

    await fresh("noise at 2400 baud to the BBC while it sends a 32-sector answer");
    m.fromBBC.length = 0;
    m.line.resetStats();
    m.send(bytes("A0\r100\r32\r524\r"));
    for (let t = 0; t < 10000 && !m.fromBBC.length; t += 10) await run(10);
    await run(300);
    const noise = [];
    for (let i = 0, x = 3; i < 240; i++) {
        x = (x * 1103515245 + 12345) >>> 0;
        noise.push(x >>> 24);
    }
    m.send(noise, { baud: 2400 });
    r = await collect();
    check(readAnswerRight(r, 100, 32) && m.line.stats.garbledToHost === 0, `the answer arrives whole (${r.length} bytes)`);
    // What the noise left in its input is read to silence first: a command
    // in the next 2.3 s or so is dropped with it (the PC's fence goes
    // unanswered, and the chunk is read again after a drain).
    await run(3000);
    await bAnswered("after the noise");
}

if (wanted.includes("wrongspeed")) {
    for (const baud of [9600, 4800, 2400, 1200]) {
        await fresh(`a write command and block at ${baud} to a BBC at 19200`);
        m.fromBBC.length = 0;
        const data = new Uint8Array(2048).map((_, i) => (i * 7) & 255);
        data.set(bytes("\r*CDIR HACKED\r"), 500);
        m.line.hostBaud = baud;
        await put(bytes("a0\r600\r8\r1856\r"));
        await run(300);
        await put(encodeBlock(data), 1);
        m.line.hostBaud = 19200;
        const heard = await m.listen(4000);
        check(heard.length === 0, `nothing answered (${shown(heard)})`);
        await bAnswered("after the wrong speed");
        check(!(await catalogue()).includes("HACKED"), "no directory HACKED");
    }
}

if (wanted.includes("star")) {
    await fresh("a spike at every moment of a * command's text");
    const command = bytes("**CDIR NEWDIR\r");
    for (let at = 0; at <= command.length * BYTE_MS + 1; at += 0.25) {
        m.fromBBC.length = 0;
        const r = await runWithSpike(command, at, 4000);
        check(r.length === 0 || /^-----BBC(error1)?-----PC-----\r$/.test(text(r)), `a spike ${at.toFixed(2)} ms in: ${shown(r)}`);
        await drained();
        await bAnswered(`  after the spike at ${at.toFixed(2)} ms`);
        if (text(r).includes(MARKER)) await m.exchange(bytes("**DELETE NEWDIR\r"));
    }
    const out = await catalogue();
    check(out.includes("FILE02") && !/\bNE|DIR/.test(out), `no directory by another name (${JSON.stringify(out)})`);
}

if (wanted.includes("check")) {
    await fresh("a spike at each moment of a check");
    const moments = [0, 1, 2, 3, 4, 5, 6, 10, 20, 30, 40, 60, 100, 200, 300];
    for (const at of moments) {
        const first = 40 + 8 * (moments.indexOf(at) + 1);
        m.fromBBC.length = 0;
        const r = await runWithSpike(bytes(sectorCommand("c", 0, first, 8)), at, 2500);
        const want = linkCrc(logical.subarray(first * 256, (first + 8) * 256));
        check(!/^\d+\r$/.test(text(r)) || Number(text(r).slice(0, -1)) === want, `a spike ${at} ms into a check of ${first}: ${shown(r)} (the sectors' ${want})`);
        await drained();
        await bAnswered(`  after the spike at ${at} ms`);
    }
}

checks.finish();
