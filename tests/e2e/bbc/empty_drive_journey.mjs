// The empty-drive journey at real time on an emulated BBC Master (real ROMs,
// the modelled line), driven by the application's real link code
// (empty_drive_run): the transfer program runs with no disc in drive 0; a
// receive is told the drive could not be selected; a disc goes in; the next
// receive works first time and brings the disc's used sectors byte for byte.
//
//   node empty_drive_journey.mjs REPO BUILD_DIR
//
// It makes a scratch folder and a small disc (blank_adl.py), starts the BBC
// behind a pseudo-terminal (pty_bridge.py and bbc_bridge.mjs: the program put
// into memory and run, drive 0 empty until empty_drive_run asks for the disc),
// runs BUILD_DIR/tests/empty_drive_run against it and exits with its status.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, openSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { cannotRun, jsbeebAvailable } from "./bbc_machine.mjs";

const here = dirname(fileURLToPath(import.meta.url));
await journey();

async function journey() {
    const [repo, build] = process.argv.slice(2);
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
        [join(here, "pty_bridge.py"), "--link", tty, "--", process.execPath, join(here, "bbc_bridge.mjs"), "--mode", "memory",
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
