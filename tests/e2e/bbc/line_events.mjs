// The table of line events (tests/link/line_events.table) played on an
// emulated BBC running zaradovo.bas with its real ROMs, over the modelled line
// (serial_line.mjs). The simulated BBC of the link tests reads the same
// table (tests/link/line_events_test.cpp), so where the two BBCs part, one of
// these checks fails.
//
//   node tests/e2e/bbc/line_events.mjs [repo] [jsbeeb model] [shard/shards] [case name]
import { bootMaster, bytes, CYCLES_PER_MS, emulatedChecks, isMarker, readResource, text } from "./bbc_machine.mjs";
import { adlOffset, blankAdl } from "./link_reference.mjs";
import { codedBlock, matches, readTable } from "./line_events_table.mjs";

const repo = process.argv[2] || new URL("../../..", import.meta.url).pathname;
const model = process.argv[3] || "Master";
const [shard, shards] = (process.argv[4] || "0/1").split("/").map(Number);
const only = process.argv[5] || "";
const checks = emulatedChecks();
const { check } = checks;

const { adl } = blankAdl(11, { files: 3 });
const program = readResource(repo, "zaradovo.bas").toString("latin1");
const shown = (a) => (a.length > 80 ? `${a.length} bytes` : JSON.stringify(text(a)));

const table = readTable(process.env.LINE_EVENTS_TABLE || `${repo}/tests/link/line_events.table`);
check(table.length > 0, `the table holds ${table.length} cases`);
// The BBC each case starts from, booted once: the program running, ADFS
// selected. Each case starts from its snapshot, as a fresh boot would.
const m = await bootMaster(model);
m.loadAdl(0, adl);
const disc = m.tm.processor.fdc.drives[0].disc;
await m.loadBasic(program);
await m.type("MODE 7");
await m.type("RUN");
await m.run(3000 * CYCLES_PER_MS);
const started = await m.exchange(bytes("*FADFS\r"));
check(isMarker(started), `*FADFS answers the ready marker (${shown(started)})`);
m.fromBBC.length = 0;
await m.run(1000 * CYCLES_PER_MS);
const fresh = m.snapshot();
// Plays a case from the snapshot; returns whether every expect held and
// every byte the PC read with its time from the case's start.
async function play(c) {
    m.restore(fresh);
    const t0 = m.line.now();
    m.line.logging = true;
    m.line.log.toHost.length = 0;
    let block = [];
    let failed = false;
    // The sectors as the disc in drive 0 holds them now.
    const sectors = (first, count) => {
        const now = m.readAdl(0);
        const out = new Uint8Array(count * 256);
        for (let s = 0; s < count; s++) out.set(now.subarray(adlOffset(first + s), adlOffset(first + s) + 256), s * 256);
        return out;
    };
    for (const { op, args } of c.steps) {
        const num = (i) => Number(args[i]);
        if (op === "send") {
            m.send(bytes(args[2].text), { baud: num(0), gapCycles: num(1) * CYCLES_PER_MS });
            await m.run(m.line.pending());
        } else if (op === "listen") m.line.hostBaud = num(0);
        else if (op === "wait") await m.run(num(0) * CYCLES_PER_MS);
        else if (op === "block") block = codedBlock(num(0), num(1));
        else if (op === "damage") block[num(0)] = num(1);
        else if (op === "insert") block.splice(num(0), 0, ...bytes(args[1].text));
        else if (op === "sendblock") {
            const to = args[3] === "end" ? block.length : num(3);
            m.send(block.slice(num(2), to), { baud: num(0), gapCycles: num(1) * CYCLES_PER_MS });
            await m.run(m.line.pending());
        } else if (op === "disc") m.tm.processor.fdc.drives[0].setDisc(args[0] === "in" ? disc : undefined);
        else if (op === "expect") {
            const got = m.fromBBC.splice(0);
            const ok = matches(got, args[0].text, block, sectors);
            if (!ok) {
                check(false, `${c.name}: expected ${JSON.stringify(args[0].text)}, read ${shown(got)}`);
                failed = true;
                break;
            }
        } else throw new Error(`unknown step ${op}`);
    }
    const trace = m.line.log.toHost.map(({ t, value }) => `${((t - t0) / CYCLES_PER_MS).toFixed(1)} ms: ${value}`);
    return { failed, trace };
}

let first = null;
for (const [index, c] of table.entries()) {
    if (only ? c.name !== only : index % shards !== shard) continue;
    const { failed, trace } = await play(c);
    // LINE_EVENTS_TRACE=1: every byte the PC reads, with its time in ms from the case's start.
    if (process.env.LINE_EVENTS_TRACE) for (const line of trace) console.log(`  ${line}`);
    if (!failed) check(true, c.name);
    first ??= { c, trace };
}
// The snapshot stands for a fresh boot only if nothing a case did outlives
// it: the first case played again, after all the others, reads the same
// bytes at the same times.
if (first) {
    const again = await play(first.c);
    const same = again.trace.length === first.trace.length && again.trace.every((l, i) => l === first.trace[i]);
    check(same, `${first.c.name} played again from the snapshot after every other case reads the same bytes at the same times (${first.trace.length} bytes, then ${again.trace.length})`);
}
checks.finish();
