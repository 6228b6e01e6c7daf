// The empty-drive journey at real time on an emulated BBC Master (real ROMs,
// the modelled line), driven by the application's real link code
// (empty_drive_run): the transfer program runs with no disc in drive 0; a
// receive is told the drive could not be selected; a disc goes in; the next
// receive works first time and brings the disc's used sectors byte for byte.
//
//   node empty_drive_journey.mjs REPO BUILD_DIR
//
// Run so, it makes a scratch folder and a small disc (blank_adl.py), starts
// itself as the BBC behind a pseudo-terminal (pty_bridge.py ... --bridge),
// runs BUILD_DIR/tests/empty_drive_run against it and exits with its status.
//
//   node empty_drive_journey.mjs --bridge --program zaradovo.bas --disc X.adl --insert-when FILE
//
// The BBC: the program put into memory and run, drive 0 empty. Once FILE
// exists the disc goes into drive 0 and FILE + ".done" is written. Standard
// input and output are the line, framed as pty_bridge.py frames them.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync, openSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const opt = (name) => {
    const i = args.indexOf(`--${name}`);
    return i >= 0 ? args[i + 1] : undefined;
};

if (args[0] === "--bridge") await bridge();
else await journey();

async function journey() {
    const [repo, build] = args;
    const { cannotRun, jsbeebAvailable } = await import("./bbc_machine.mjs");
    const why = jsbeebAvailable();
    if (why) cannotRun(why);
    const runner = join(build, "tests", "empty_drive_run");
    if (!existsSync(runner)) {
        console.log(`FAIL: ${runner} is not built`);
        process.exit(1);
    }
    const work = mkdtempSync(join(tmpdir(), "sectrove-empty-drive-"));
    const disc = join(work, "disc.adl");
    const used = "40";
    spawnSync("python3", [join(here, "blank_adl.py"), disc, "--used", used], { stdio: "inherit" });
    const log = join(work, "bridge.log");
    const tty = join(work, "bbc-tty");
    const insert = join(work, "insert");
    const bbc = spawn(
        "python3",
        [join(here, "pty_bridge.py"), "--link", tty, "--", process.execPath, fileURLToPath(import.meta.url), "--bridge",
         "--program", join(repo, "resources", "zaradovo.bas"), "--disc", disc, "--insert-when", insert],
        { stdio: ["ignore", "inherit", openSync(log, "w")] },
    );
    let ready = false;
    for (let s = 0; s < 180 && !ready && bbc.exitCode === null; s++) {
        await new Promise((r) => setTimeout(r, 1000));
        const text = existsSync(log) ? readFileSync(log, "latin1") : "";
        if (/^(SKIP|FAIL): /m.test(text)) {
            console.log(text);
            process.exit(/^SKIP: /m.test(text) ? 77 : 1);
        }
        ready = text.includes("transfer program running");
    }
    let status = 1;
    if (!ready) {
        console.log("FAIL the emulated BBC did not start");
    } else {
        const run = spawnSync(runner, ["--port", tty, "--disc", disc, "--used", used, "--work", work, "--insert", insert], {
            stdio: "inherit",
            env: { ...process.env, QT_QPA_PLATFORM: "offscreen" },
        });
        status = run.status ?? 1;
    }
    bbc.kill("SIGTERM");
    await new Promise((r) => (bbc.exitCode !== null ? r() : bbc.on("exit", r)));
    const lines = readFileSync(log, "latin1").split("\n").filter((l) => l.startsWith("bridge: "));
    console.log(lines.join("\n"));
    if (status === 0) rmSync(work, { recursive: true, force: true });
    else console.log(`work folder: ${work}`);
    console.log(status === 0 ? "PASS: the empty-drive journey" : "FAIL: the empty-drive journey");
    process.exit(status === 0 ? 0 : 1);
}

async function bridge() {
    // Standard output is the BBC's serial line: the emulator's own log goes to stderr.
    console.log = (...parts) => process.stderr.write(`${parts.join(" ")}\n`);
    const { bootMaster, cannotRun, jsbeebAvailable } = await import("./bbc_machine.mjs");
    const { CYCLES_PER_SECOND } = await import("./serial_line.mjs");
    const why = jsbeebAvailable();
    if (why) cannotRun(why);
    const log = (s) => process.stderr.write(`bridge: ${s}\n`);
    const CYCLES_PER_MS = 2000;
    const m = await bootMaster("Master");
    await m.loadBasic(readFileSync(opt("program"), "latin1"));
    await m.type("RUN");
    await m.run(3000 * CYCLES_PER_MS); // assemble and set up
    m.line.resetStats();
    log("transfer program running, drive 0 empty");

    // The host's chunks on the line in the emulator's time, keeping the gaps
    // between their reads (as bbc_bridge.mjs does).
    let pending = "";
    let lastStamp = null;
    let lastWallMs = 0;
    process.stdin.on("data", (chunk) => {
        pending += chunk.toString("latin1");
        let nl;
        while ((nl = pending.indexOf("\n")) >= 0) {
            const frame = JSON.parse(pending.slice(0, nl));
            pending = pending.slice(nl + 1);
            if (frame.baud) m.line.hostBaud = frame.baud;
            if (!frame.data) continue;
            const now = m.line.now();
            const stamp =
                lastStamp === null ? now : Math.max(now, lastStamp + ((frame.t - lastWallMs) * CYCLES_PER_SECOND) / 1000);
            lastStamp = stamp;
            lastWallMs = frame.t;
            m.send(Buffer.from(frame.data, "hex"), { at: Math.round(stamp) });
        }
    });
    let stopping = false;
    process.on("SIGTERM", () => (stopping = true));
    process.stdin.on("end", () => (stopping = true));

    const insert = opt("insert-when");
    let inserted = false;
    const start = Date.now();
    let emulatedMs = 0;
    while (!stopping) {
        await m.run(10 * CYCLES_PER_MS);
        emulatedMs += 10;
        if (m.fromBBC.length) process.stdout.write(Buffer.from(m.fromBBC.splice(0)));
        if (!inserted && emulatedMs % 100 === 0 && existsSync(insert)) {
            inserted = true;
            m.loadAdl(0, new Uint8Array(readFileSync(opt("disc"))));
            writeFileSync(`${insert}.done`, "");
            log(`disc in drive 0 at ${(emulatedMs / 1000).toFixed(1)} s`);
        }
        const ahead = emulatedMs - (Date.now() - start);
        if (ahead > 0) await new Promise((r) => setTimeout(r, ahead));
    }
    log(`line: ${JSON.stringify(m.line.stats)}`);
    process.exit(0);
}
