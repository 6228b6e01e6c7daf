// Smoke test of the disc formatter "Aform" on an emulated BBC Master with its
// real ROMs: the assembled program is put into memory at &2FB3 (not sent over
// the link), called, answered on the keyboard, and the formatted disc checked.
//
//   node tests/e2e/bbc/aform_smoke.mjs AFORM_FILE [size S|M|L] [jsbeeb model: Master, B1770A]
import { readFileSync } from "node:fs";
import { bootMaster, emulatedChecks } from "./bbc_machine.mjs";
import { adlOffset } from "./link_reference.mjs";

const checks = emulatedChecks();
const { check } = checks;
const aform = readFileSync(process.argv[2]);
const size = (process.argv[3] || "L").toUpperCase();
const total = { S: 640, M: 1280, L: 2560 }[size];

const model = process.argv[4] || "Master";
const m = await bootMaster(model);
// A disc full of noise: nothing of it may survive where the format writes.
const noise = new Uint8Array(655360);
let x = 99;
for (let i = 0; i < noise.length; i++) noise[i] = (x = (x * 1103515245 + 12345) >>> 0) >>> 24;
m.loadAdl(0, noise);
for (let i = 0; i < aform.length; i++) m.tm.writebyte(0x2fb3 + i, aform[i]);
await m.type("CALL &2FB3");
const keys = async (text) => {
    for (const ch of text) {
        const key = m.tm._charToKey(ch === "Y" || ch === "L" || ch === "S" || ch === "M" ? ch.toLowerCase() : ch);
        m.tm.processor.sysvia.keyDown(key.code);
        await m.run(40000);
        m.tm.processor.sysvia.keyUp(key.code);
        await m.run(40000);
    }
};
await m.run(200000);
await keys("0");
await keys(size);
await keys("Y");
// A Model B with only the 8271 has no 1770: the formatter must say so and leave the disc alone.
const expectRefusal = model === "B-DFS1.2";
let screen = "";
for (let t = 0; t < 600 && !/Format complete|failed|No 1770/.test(screen); t++) {
    await m.run(2000000);
    screen += m.screenText();
}
console.log(screen.replace(/\s+/g, " ").slice(-200));
if (expectRefusal) {
    check(screen.includes("No 1770 disc controller found"), "without a 1770 the formatter says so");
    const disc = m.readAdl(0);
    check(disc.every((b, i) => b === noise[i]), "and leaves the disc untouched");
    checks.finish();
}
check(screen.includes("Format complete"), "the formatter reports completion");

const disc = m.readAdl(0);
const sector = (s) => disc.subarray(adlOffset(s), adlOffset(s) + 256);
const want = new Uint8Array(7 * 256);
const put24 = (o, v) => { want[o] = v & 255; want[o + 1] = (v >> 8) & 255; want[o + 2] = v >> 16; };
want[0] = 7; put24(252, total); put24(256, total - 7); want[510] = 3; want[512] = 1; want[1786] = 1;
want.set([72, 117, 103, 111], 513); want.set([72, 117, 103, 111], 1787);
want[1740] = 36; want[1741] = 13; want[1753] = 36; want[1754] = 13;
const sum = (base) => { let a = 255, c = 0; for (let i = 254; i >= 0; i--) { const t = a + want[base + i] + c; a = t & 255; c = t >> 8; } return a; };
want[255] = sum(0); want[511] = sum(256);
let catOk = true;
for (let s = 0; s < 7; s++) for (let i = 0; i < 256; i++) if (sector(s)[i] !== want[s * 256 + i]) { if (catOk) console.log(`byte ${s * 256 + i}: ${sector(s)[i]} want ${want[s * 256 + i]}`); catOk = false; }
check(catOk, `sectors 0 to 6 hold the blank map and root for ${total} sectors`);
let fresh = true;
for (let s = 7; s < total; s++) if (!sector(s).every((b) => b === 0xe5)) { fresh = false; console.log(`sector ${s} not formatted`); break; }
check(fresh, "every other sector of the chosen size was laid down fresh");

m.screenText();
await m.type("*CAT");
await m.run(4000000);
const cat = m.screenText();
check(cat.includes("$") && !cat.includes("Broken"), `ADFS catalogues the new disc (${cat.replace(/\s+/g, " ").slice(0, 120)})`);
checks.finish();
