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
for (const [index, c] of table.entries()) {
    if (only ? c.name !== only : index % shards !== shard) continue;
    const m = await bootMaster(model);
    m.loadAdl(0, adl);
    const disc = m.tm.processor.fdc.drives[0].disc;
    await m.loadBasic(program);
    await m.type("MODE 7");
    await m.type("RUN");
    await m.run(3000 * CYCLES_PER_MS);
    const r = await m.exchange(bytes("*FADFS\r"));
    if (!isMarker(r)) {
        check(false, `${c.name}: *FADFS answers the ready marker (${shown(r)})`);
        continue;
    }
    m.fromBBC.length = 0;
    // LINE_EVENTS_TRACE=1: every byte the PC reads, with its time in ms from the case's start.
    const t0 = m.line.now();
    if (process.env.LINE_EVENTS_TRACE) {
        m.line.logging = true;
        m.line.log.toHost.length = 0;
    }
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
    if (process.env.LINE_EVENTS_TRACE)
        for (const { t, value } of m.line.log.toHost) console.log(`  ${((t - t0) / CYCLES_PER_MS).toFixed(1)} ms: ${value}`);
    if (!failed) check(true, c.name);
}
checks.finish();
