// An emulated BBC Master with its real ROMs, from the npm package jsbeeb,
// installed outside the repository (see scripts/install-jsbeeb). Shared by the
// end-to-end scripts: boots the machine, loads an .adl disc, puts a BASIC
// program in memory or types it, and joins the RS423 port to a host peer
// through a modelled serial line (serial_line.mjs).
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { homedir } from "node:os";
import { pathToFileURL } from "node:url";
import { SerialLine } from "./serial_line.mjs";

// SECTROVE_JSBEEB_DIR names the folder scripts/install-jsbeeb installs into.
export const JSBEEB_DIR = join(
    process.env.SECTROVE_JSBEEB_DIR || join(homedir(), ".cache", "sectrove-jsbeeb"),
    "node_modules",
    "jsbeeb",
);

export function jsbeebAvailable() {
    const [major] = process.versions.node.split(".").map(Number);
    if (major < 20) return `Node ${process.versions.node} is older than 20`;
    if (!existsSync(join(JSBEEB_DIR, "tests", "test-machine.js"))) return `jsbeeb is not installed at ${JSBEEB_DIR}`;
    return "";
}

// A check that cannot run says why; under CI it fails, elsewhere it is
// skipped (exit 77, which ctest reports as skipped).
export function cannotRun(why) {
    const ci = /^(1|true|yes)$/i.test(process.env.CI || "");
    console.log(`${ci ? "FAIL" : "SKIP"}: ${why}`);
    process.exit(ci ? 1 : 77);
}

// The start of every emulated check: one that cannot run stops here, saying
// why; then each check prints an "ok" or "FAIL" line and finish() prints the
// verdict and exits non-zero on any failure.
export function emulatedChecks() {
    const why = jsbeebAvailable();
    if (why) cannotRun(why);
    let failures = 0;
    return {
        check(ok, what) {
            console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
            if (!ok) failures++;
        },
        get failures() {
            return failures;
        },
        finish() {
            console.log(`${failures === 0 ? "PASS" : "FAIL"}: ${failures} failed`);
            process.exit(failures ? 1 : 0);
        },
    };
}

export const CYCLES_PER_MS = 2000;
export const MARKER = "-----BBC-----PC-----";
export const EMARKER = "-----BBCerror1-----PC-----";
export const bytes = (s) => [...s].map((c) => c.charCodeAt(0));
export const text = (a) => String.fromCharCode(...a);
// The ready marker, alone, or as BASIC's PRINT or the program's send ends it.
export const isMarker = (r) => [MARKER, MARKER + "\r", MARKER + "\n\r"].includes(text(r));

export async function bootMaster(model = "Master") {
    const { TestMachine } = await import(pathToFileURL(join(JSBEEB_DIR, "tests", "test-machine.js")).href);
    const utils = await import(pathToFileURL(join(JSBEEB_DIR, "src", "utils.js")).href);
    const fdc = await import(pathToFileURL(join(JSBEEB_DIR, "src", "fdc.js")).href);
    utils.setNodeBasePath(JSBEEB_DIR);
    const tm = new TestMachine(model);
    await tm.initialise();
    await tm.runUntilInput(30);
    let line = new SerialLine(tm.processor);
    const machine = {
        tm,
        line,
        // Bytes the BBC sent, as the host's port received them.
        fromBBC: line.toHost,
        // Bytes the host sends at its port's speed (see SerialLine.send).
        send(bytes, options) {
            line.send(bytes, options);
        },
        loadAdl(drive, bytes) {
            tm.processor.fdc.loadDisc(drive, fdc.discFor(tm.processor.fdc, "disc.adl", bytes));
        },
        // The .adl (track-interleaved) bytes of the disc in a drive.
        readAdl(drive) {
            const adl = new Uint8Array(655360);
            const disc = tm.processor.fdc.drives[drive].disc;
            for (let t = 0; t < 80; t++)
                for (let side = 0; side < 2; side++)
                    for (const s of disc.getTrack(side === 1, t).findSectors())
                        adl.set(s.sectorData.subarray(0, 256), ((t * 2 + side) * 16 + s.sectorNumber) * 256);
            return adl;
        },
        async type(text) {
            await tm.type(text);
        },
        // A program's text as the PC types it: its lines without a number are
        // obeyed at the prompt as they would be when typed (first, since they
        // come first), the numbered lines go straight into memory.
        async loadBasic(source) {
            const lines = source.split(/\r\n|\r|\n/);
            for (const line of lines) if (line.trim() && !/^\s*\d/.test(line)) await tm.type(line);
            await tm.loadBasic(lines.filter((line) => /^\s*\d/.test(line)).join("\n"));
        },
        // Runs the machine for `cycles` of 2 MHz time (unthrottled).
        async run(cycles) {
            await tm.runFor(cycles);
        },
        screenText() {
            return tm.drainText({ raw: true });
        },
        // The application's reply reader: the first byte within limitMs of
        // emulator time, the reply ending at 200 ms of silence; firstMs is the
        // time to its first byte (-1: none came).
        firstMs: -1,
        async collect(limitMs = 10000) {
            const got = [];
            let silent = 0;
            this.firstMs = -1;
            for (let t = 0; t < 120000; t += 10) {
                await tm.runFor(10 * CYCLES_PER_MS);
                if (line.toHost.length) {
                    if (this.firstMs < 0) this.firstMs = t + 10;
                    got.push(...line.toHost.splice(0));
                    silent = 0;
                } else if (got.length) {
                    silent += 10;
                    if (silent >= 200) break;
                } else if (t >= limitMs) break;
            }
            return got;
        },
        // Bytes sent at the host's speed, gapMs from one start to the next,
        // then the reply to them.
        async exchange(out, gapMs = 0) {
            line.toHost.length = 0;
            line.send(out, { gapCycles: gapMs * CYCLES_PER_MS });
            await tm.runFor(line.pending());
            return this.collect();
        },
        // Everything the BBC says in the next `ms` of emulator time.
        async listen(ms) {
            await tm.runFor(ms * CYCLES_PER_MS);
            return line.toHost.splice(0);
        },
        // The BBC's serial ULA speeds, receive/transmit.
        baud() {
            return `${line.bbcReceiveBaud()}/${line.bbcTransmitBaud()}`;
        },
        // The machine's whole state (processor, memory, chips, the serial
        // ULA, the discs' tracks), to go back to with restore().
        snapshot() {
            const { reg, transmitRate, receiveRate } = tm.processor.serial;
            return {
                processor: tm.processor.snapshotState(),
                // The emulator's own snapshot leaves the serial ULA out.
                serialUla: { reg, transmitRate, receiveRate },
                discs: tm.processor.fdc.drives.map((d) => d.disc),
            };
        },
        // Back to a snapshot, each drive holding the disc it held then, with a
        // fresh line (the restore cancels every task the old one had).
        restore(state) {
            state.discs.forEach((disc, i) => tm.processor.fdc.drives[i].setDisc(disc));
            tm.processor.restoreState(state.processor);
            Object.assign(tm.processor.serial, state.serialUla);
            line = new SerialLine(tm.processor);
            this.line = line;
            this.fromBBC = line.toHost;
        },
        // BREAK (the machine's soft reset), then OLD to get the program back.
        async pressBreakAndOld() {
            tm.processor.reset(false);
            await tm.runUntilInput(30);
            await tm.type("OLD");
        },
    };
    tm.startCapture();
    return machine;
}

export function readResource(repo, name) {
    return readFileSync(join(repo, "resources", name));
}
