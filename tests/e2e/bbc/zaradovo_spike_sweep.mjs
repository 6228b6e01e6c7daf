// A 1 ms spike at every moment of an exchange with the transfer program, on
// an emulated BBC with its real ROMs over the modelled line. One machine, one
// exchange after another; after each the PC drains the line (2 s of silence)
// and "B" must be answered at 19200. The host's bytes go on the line one at a
// time when due, so a spike lands between them, inside a command or block.
//
// - read: a spike at each moment of an 8-sector read (its command, the sector
//   call, its answer): an answer whose CRC reply matches its block holds the
//   disc's sectors, a second after the spike the BBC listens at its agreed
//   speed, and "B" is answered afterwards.
// - write: the same over a write (its command, the marker, the block, the CRC
//   reply): a CRC reply equal to the block's means the disc holds the block.
// - speed: a spike at each moment of a Reconnect's speed command: the
//   application's connect gets the ready marker and "B" is answered.
// - noise: two seconds of bytes at 4800, 9600 and 2400 baud reaching the
//   idle BBC: the program keeps running and answers "B" at 19200.
// - end: a spike 150 to 450 data bytes before the end of a write block (the
//   BBC hears the rest, end code included, at the wrong speed): the BBC
//   answers a CRC that is not the block's once the line has been quiet, and
//   the write the PC sends again after draining the line (2 s of silence) is
//   answered and its block taken. A write sent 200 ms after that answer is
//   dropped with what the BBC takes for the rest of the block: shown, not
//   checked (the PC drains first).
//
// CI runs the part "end"; the sweeps take some minutes and run by hand:
//   node tests/e2e/bbc/zaradovo_spike_sweep.mjs [repo] [jsbeeb model] [parts, comma-separated] [moments]
import { bootMaster, bytes, CYCLES_PER_MS, emulatedChecks, isMarker, readResource, text } from "./bbc_machine.mjs";
import { adlOffset, blankAdl, decodeBlock, encodeBlock, linkCrc, sectorCommand } from "./link_reference.mjs";

const repo = process.argv[2] || new URL("../../..", import.meta.url).pathname;
const checks = emulatedChecks();
const { check } = checks;
const model = process.argv[3] || "Master";
const wanted = (process.argv[4] || "read,write,speed,noise,end").split(",");
const only = process.argv[5] ? process.argv[5].split(",").map(Number) : null;
const shown = (a) => (a.length > 80 ? `${a.length} bytes` : JSON.stringify(text(a)));

const { adl, logical } = blankAdl(17, { files: 3 });
const program = readResource(repo, "zaradovo.bas").toString("latin1");
const m = await bootMaster(model);
m.loadAdl(0, adl);
await m.loadBasic(program);
await m.type("MODE 7");
await m.type("RUN");
await m.run(3000 * CYCLES_PER_MS);
{
    const r = await m.exchange(bytes("*FADFS\r"));
    check(isMarker(r), `*FADFS answers the ready marker (${shown(r)})`);
}
const run = (ms) => m.run(ms * CYCLES_PER_MS);
const spike = () => m.send([0], { baud: 9000 });
const sectorsOnDisc = (first, count) => {
    const out = new Uint8Array(count * 256);
    const disc = m.readAdl(0);
    for (let s = 0; s < count; s++) {
        const at = adlOffset(first + s);
        out.set(disc.subarray(at, at + 256), s * 256);
    }
    return out;
};
// The host's bytes are put on the line one at a time when due (the line
// queues what it is given, so a spike must be given between them): `queue`
// holds {at (ms from start), byte}; the spike goes out at spikeMs. Runs to
// untilMs collecting what the BBC sends, noting its speeds a second after the
// spike.
const BYTE_MS = 10000 / 19200;
const paced = (list, fromMs = 0, gapMs = BYTE_MS) => list.map((byte, i) => ({ at: fromMs + i * gapMs, byte }));
async function runWithSpike(start, spikeMs, untilMs, note, queue = [], onReply = null) {
    const got = [];
    let spiked = false;
    for (;;) {
        const t = (m.line.now() - start) / CYCLES_PER_MS;
        while (queue.length && queue[0].at <= t) m.send([queue.shift().byte]);
        if (!spiked && t >= spikeMs) {
            spike();
            spiked = true;
        }
        if (spiked && !note.after && t >= spikeMs + 1000) note.after = m.baud();
        if (t >= untilMs && !queue.length) break;
        await run(0.5);
        got.push(...m.fromBBC.splice(0));
        if (onReply) onReply(got, t, queue);
    }
    // Then on to the reader's 200 ms of silence.
    if (got.length) got.push(...(await m.collect(200)));
    return got;
}
// The PC's drain (2 s of silence; the BBC's own waits end sooner), then "B".
async function settled(what) {
    for (let silent = 0, t = 0; silent < 2000 && t < 30000; t += 10) {
        await run(10);
        if (m.fromBBC.length) {
            m.fromBBC.length = 0;
            silent = 0;
        } else silent += 10;
    }
    const r = await m.exchange(bytes("B\r"));
    check(text(r) === "8192\r" && m.baud() === "19200/19200", `${what}: "B" answered after a drain (${shown(r)}, BBC at ${m.baud()})`);
    m.fromBBC.length = 0;
}
const readAnswer = (r) => {
    const block = decodeBlock(r);
    if (block.error) return null;
    const crcText = text(r.slice(block.end));
    if (!/^\d+\r/.test(crcText) || Number(crcText.split("\r")[0]) !== linkCrc(r.slice(0, block.end))) return null;
    return block.data;
};

if (wanted.includes("read")) {
    console.log(`--- a spike at each moment of a read (${model})`);
    const moments = [0, 1, 2, 3, 4, 5, 6, 10, 20, 30, 40, 60, 80, 120, 200, 300, 450, 600, 800, 1000, 1150, 1200, 1250];
    for (const at of only || moments) {
        const first = 40 + 8 * (moments.indexOf(at) + 1);
        m.fromBBC.length = 0;
        const start = m.line.now();
        const note = {};
        const r = await runWithSpike(start, at, Math.max(at + 1100, 2500), note, paced(bytes(sectorCommand("A", 0, first, 8))));
        const data = readAnswer(r);
        const want = logical.subarray(first * 256, (first + 8) * 256);
        const right = data && data.length === want.length && data.every((b, i) => b === want[i]);
        check(!data || right, `spike ${at} ms into a read of ${first}: ${data ? (right ? "a right answer" : "AN ANSWER WHOSE CRC MATCHES WITH WRONG SECTORS") : `no whole answer (${shown(r)}${r.length > 80 ? ` ending ${JSON.stringify(text(r.slice(-12)))}` : ""})`}`);
        check(note.after === "19200/19200", `  a second after the spike the BBC is at ${note.after}`);
        await settled(`  spike ${at} ms into a read`);
    }
}

if (wanted.includes("write")) {
    console.log(`--- a spike at each moment of a write (${model})`);
    const moments = [0, 2, 4, 6, 20, 35, 45, 60, 100, 150, 250, 260, 300, 500, 1000, 1500, 2000, 2300, 2350, 2380, 2400, 2450];
    for (const at of only || moments) {
        const first = 900 + 8 * (moments.indexOf(at) + 1);
        const data = new Uint8Array(8 * 256);
        let x = first;
        for (let i = 0; i < data.length; i++) {
            x = (x * 1103515245 + 12345) >>> 0;
            data[i] = i % 7 === 0 ? 27 : x >>> 24;
        }
        const block = encodeBlock(data);
        m.fromBBC.length = 0;
        const start = m.line.now();
        const note = {};
        // The PC sends the block 200 ms after the marker ends (its reader's silence), a byte a ms.
        let sent = false;
        let lastAt = -1;
        let seen = 0;
        let got = await runWithSpike(start, at, Math.max(at + 1100, 4000), note, paced(bytes(sectorCommand("a", 0, first, 8))), (g, t, queue) => {
            if (g.length !== seen) {
                seen = g.length;
                lastAt = t;
            }
            if (!sent && isMarker(g) && t >= lastAt + 200) {
                queue.push(...paced([...block], t, 1));
                sent = true;
                g.length = 0;
                seen = 0;
            }
        });
        // An answer the BBC gives only once the line has been quiet (it never heard the end).
        if (sent && !got.length) got.push(...(await m.collect(6000)));
        const reply = text(got);
        const agreed = sent && reply === `${linkCrc(block)}\r`;
        const onDisc = sectorsOnDisc(first, 8);
        const written = onDisc.every((b, i) => b === data[i]);
        check(!agreed || written, `spike ${at} ms into a write of ${first}: ${sent ? `reply ${JSON.stringify(reply.slice(0, 40))}` : `no marker (${shown(got)})`}, ${agreed ? (written ? "block written" : "CRC AGREED BUT THE DISC DIFFERS") : "not agreed"}`);
        check(note.after === "19200/19200", `  a second after the spike the BBC is at ${note.after}`);
        await settled(`  spike ${at} ms into a write`);
    }
}

// The application's connect: the speed command at 1200 a byte every 10 ms,
// its port at 19200 10 ms later, the reply 500 ms on; a reply that is not the
// marker is drained (2 s of silence) and the command said once more.
async function reconnect(spikeAtByte) {
    let r = [];
    for (let attempt = 0; attempt < 2; attempt++) {
        m.fromBBC.length = 0;
        m.line.hostBaud = 1200;
        const command = bytes(" S19200\r");
        for (let i = 0; i < command.length; i++) {
            m.send([command[i]]);
            if (attempt === 0 && i === spikeAtByte) {
                await run(4);
                spike();
            }
            await run(10);
        }
        await run(10);
        m.line.hostBaud = 19200;
        await run(500);
        r = await m.collect();
        if (isMarker(r)) return { r, attempt };
        let silent = 0;
        for (let t = 0; t < 30000 && silent < 2000; t += 10) {
            await run(10);
            if (m.fromBBC.length) {
                m.fromBBC.length = 0;
                silent = 0;
            } else silent += 10;
        }
    }
    return { r, attempt: 2 };
}

if (wanted.includes("speed")) {
    console.log(`--- a spike at each byte of a Reconnect's speed command (${model})`);
    for (let at = 0; at < 8; at++) {
        const { r, attempt } = await reconnect(at);
        check(isMarker(r), `spike at byte ${at} of " S19200": the connect gets the marker (attempt ${attempt + 1}, ${shown(r)})`);
        await settled(`  spike at byte ${at} of the speed command`);
    }
}

if (wanted.includes("noise")) {
    console.log(`--- two seconds of noise at a wrong speed (${model})`);
    for (const baud of [4800, 9600, 2400]) {
        const noise = [];
        let x = baud;
        for (let i = 0; i < baud / 10 * 2; i++) {
            x = (x * 1103515245 + 12345) >>> 0;
            noise.push(x >>> 24);
        }
        m.fromBBC.length = 0;
        m.send(noise, { baud });
        await run(2000);
        await run(1000);
        const said = m.fromBBC.splice(0);
        console.log(`     noise at ${baud}: the BBC said ${shown(said)}`);
        await settled(`  after noise at ${baud}`);
    }
}

// A spike in the last half second of a write block: the BBC hears the block's
// end at the wrong speed and answers the CRC of what came once the line has
// been quiet. The PC, reading that answer (a CRC that is not its block's),
// sends the write again after the reply's 200 ms of silence, or after
// draining the line (2 s of silence): when is it answered?
if (wanted.includes("end")) {
    console.log(`--- a spike in the last half second of a write block (${model})`);
    for (const [beforeEnd, resendMs] of [[300, 2000], [150, 2000], [450, 200]]) {
        const first = 1200;
        const data = new Uint8Array(8 * 256);
        let x = first + beforeEnd;
        for (let i = 0; i < data.length; i++) {
            x = (x * 1103515245 + 12345) >>> 0;
            data[i] = x >>> 24;
        }
        const block = encodeBlock(data);
        let r = await m.exchange(bytes(sectorCommand("a", 0, first, 8)));
        check(isMarker(r), "the write answers the ready marker");
        m.fromBBC.length = 0;
        const start = m.line.now();
        const cut = block.length - beforeEnd;
        const queue = [...paced([...block.slice(0, cut)], 0, 1), ...paced([...block.slice(cut)], cut + 2, 1)];
        const note = {};
        r = await runWithSpike(start, cut + 1, block.length + 100, note, queue);
        const endMs = block.length;
        if (!r.length) r = await m.collect(10000);
        const replyAt = (m.line.now() - start) / CYCLES_PER_MS - 200;
        check(/^\d+\r$/.test(text(r)) && text(r) !== `${linkCrc(block)}\r`, `spike ${beforeEnd} bytes before the end: a CRC that is not the block's, ${(replyAt - endMs).toFixed(0)} ms after the end (${shown(r)})`);
        for (let silent = 200; silent < resendMs; silent += 10) {
            await run(10);
            if (m.fromBBC.length) check(false, `  nothing after the reply (${shown(m.fromBBC.splice(0))})`);
        }
        r = await m.exchange(bytes(sectorCommand("a", 0, first, 8)));
        // Sent 200 ms after the reply, the write is dropped with the rest
        // of the block the BBC still waits to pass: the PC drains first.
        if (resendMs < 2000) {
            console.log(`     the write sent again ${resendMs} ms after the reply: ${isMarker(r) ? "answered" : "dropped"} (${shown(r)})`);
            await settled(`  after the spike ${beforeEnd} bytes before the end`);
            continue;
        }
        check(isMarker(r), `  the write sent again after 2 s of silence is answered (${shown(r)})`);
        if (isMarker(r)) {
            r = await m.exchange(block, 1);
            check(text(r) === `${linkCrc(block)}\r`, `  and its block is taken (${shown(r)})`);
        }
        await settled(`  after the spike ${beforeEnd} bytes before the end`);
    }
}

checks.finish();
