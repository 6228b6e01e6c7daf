// The bridge carries the host's pacing, never the machine's load: with the
// emulator held behind the wall clock (--load-ms: each 10 ms slice costs
// 25 ms), a host typing a byte every 10 ms at 1200 baud for 2 s (the user's
// keyboard steps done, so the BBC listens at 1200) must see its bytes reach
// the BBC's ACIA steadily in emulator time, with no silence on the line that
// it did not make. The bridge's clock file (rewritten every 100 ms of
// emulator time) gives the emulator's cycles and the bytes delivered.
//
//   node tests/e2e/bbc/bridge_pacing_check.mjs
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { emulatedChecks } from "./bbc_machine.mjs";

const checks = emulatedChecks();
const { check } = checks;
const work = mkdtempSync(join(tmpdir(), "bridge-pacing-"));
const clock = join(work, "clock");
const bridge = spawn(process.execPath, [new URL("./bbc_bridge.mjs", import.meta.url).pathname, "--mode", "typed", "--clock", clock, "--load-ms", "25"], {
    stdio: ["pipe", "ignore", "pipe"],
});
let log = "";
bridge.stderr.on("data", (d) => (log += d));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const readClock = () => {
    try {
        return JSON.parse(readFileSync(clock, "utf8"));
    } catch {
        return null;
    }
};
// The bridge is up once the keyboard steps are done and its clock runs.
for (let i = 0; i < 1200 && !(log.includes("typing may start") && readClock()); i++) await sleep(100);
check(readClock() !== null, "the bridge keeps its clock file");

// The host: a byte every 10 ms of wall time, framed as pty_bridge.py frames it.
const samples = [];
const t0 = performance.now();
let sent = 0;
let hostGap = 0; // the longest pause the host itself made (wall ms)
let lastWrite = t0;
while (performance.now() - t0 < 2000) {
    hostGap = Math.max(hostGap, performance.now() - lastWrite);
    lastWrite = performance.now();
    bridge.stdin.write(`${JSON.stringify({ t: performance.now(), baud: 1200, data: "55" })}\n`);
    sent++;
    await sleep(10);
    const c = readClock();
    if (c && (!samples.length || c.cycles !== samples[samples.length - 1].cycles)) samples.push(c);
}
// Then until every byte has reached the BBC, or 5 s of emulator time have
// passed without (the wall clock only bounds a bridge that stopped).
const endedAt = readClock()?.cycles ?? 0;
for (let i = 0; i < 12000; i++) {
    const c = readClock();
    if (c && c.cycles !== samples[samples.length - 1]?.cycles) samples.push(c);
    if (c && (c.totalToBBC >= sent || c.cycles - endedAt > 5 * 2_000_000)) break;
    await sleep(10);
}
// A bridge that never looks at its input does not see SIGTERM either.
const exited = new Promise((r) => bridge.on("exit", r));
bridge.kill("SIGTERM");
if (!(await Promise.race([exited.then(() => true), sleep(10000).then(() => false)]))) {
    bridge.kill("SIGKILL");
    await exited;
}
rmSync(work, { recursive: true, force: true });

const last = samples[samples.length - 1];
// The longest stretch of emulator time, between the first byte and the last,
// in which no byte arrived (the clock's 100 ms steps give the resolution).
let longest = 0;
let since = null;
for (let i = 1; i < samples.length; i++) {
    if (samples[i].totalToBBC > samples[i - 1].totalToBBC) {
        if (since !== null) longest = Math.max(longest, (samples[i].cycles - since) / 2000);
        since = samples[i].cycles;
    }
}
const wallBehind = samples.length > 1 ? "" : " (no clock samples)";
check(last && last.totalToBBC === sent, `all ${sent} bytes reached the BBC (${last ? last.totalToBBC : 0})${wallBehind}`);
// Bytes 10 ms apart, seen through a clock rewritten every 100 ms: up to
// 200 ms between two readings that show new bytes, plus any pause the host
// itself made (the bridge keeps those).
const bound = 200 + hostGap;
check(longest > 0 && longest <= bound,
    `no silence the host did not make: the longest stretch without a byte was ${longest.toFixed(0)} ms of emulator time (bound ${bound.toFixed(0)})`);
// Nor faster than the host wrote them, however far behind the emulator ran:
// the host waited at least 10 ms after each byte, and the clock's readings
// place the first and the last byte within 100 ms each.
const firstSeen = samples.find((c) => c.totalToBBC > 0);
const allSeen = samples.find((c) => c.totalToBBC >= sent);
const spanMs = firstSeen && allSeen ? (allSeen.cycles - firstSeen.cycles) / 2000 : 0;
check(spanMs >= (sent - 1) * 10 - 100,
    `no faster than the host: ${sent} bytes over ${spanMs.toFixed(0)} ms of emulator time (at least ${(sent - 1) * 10 - 100})`);
if (checks.failures) console.log(log.split("\n").filter((l) => l.startsWith("bridge")).join("\n"));
checks.finish();
