// The table of line events (tests/link/line_events.table) read and checked as
// the emulated BBC's runner needs it; the simulated BBC's runner reads the
// same file with its own reader (tests/link/line_events_test.cpp). See the
// head of the table for its form.
import { readFileSync } from "node:fs";
import { decodeBlock, encodeBlock, linkCrc } from "./link_reference.mjs";

const unescape = (s) =>
    s.replace(/\\(x[0-9a-fA-F]{2}|.)/g, (_, e) =>
        e[0] === "x" ? String.fromCharCode(parseInt(e.slice(1), 16)) : { r: "\r", n: "\n", e: "\x1b", "\\": "\\", '"': '"' }[e] ?? e);

function tokens(line) {
    const out = [];
    const re = /"((?:[^"\\]|\\.)*)"|(\S+)/g;
    let m;
    while ((m = re.exec(line))) out.push(m[1] !== undefined ? { text: unescape(m[1]) } : m[2]);
    return out;
}

// [{name, steps: [{op, args}]}]
export function readTable(path) {
    const cases = [];
    for (const raw of readFileSync(path, "latin1").split("\n")) {
        const line = raw.trim();
        if (!line || line.startsWith("#")) continue;
        const [op, ...args] = tokens(line);
        if (op === "case") cases.push({ name: args[0], steps: [] });
        else cases.at(-1).steps.push({ op, args });
    }
    return cases;
}

// The data of a write block: `count` sectors holding a run of zeros and text
// that read as commands would answer "B", make a directory and quit.
export function blockData(count, seed) {
    const out = new Uint8Array(count * 256);
    let x = seed >>> 0;
    for (let i = 0; i < out.length; i++) {
        x = (Math.imul(x, 1103515245) + 12345) >>> 0;
        out[i] = i < 300 ? 0 : x >>> 24;
    }
    const commands = [..."B\r*CDIR HACKED\rQ\r"].map((c) => c.charCodeAt(0));
    for (let at = 320; at + commands.length < out.length; at += 600) out.set(commands, at);
    return out;
}
export const codedBlock = (count, seed) => encodeBlock(blockData(count, seed));

// The expected text split at its {tokens}: literal strings and tokens.
function parts(expected, block) {
    const out = [];
    const re = /\{([^}]*)\}/g;
    let last = 0;
    let m;
    while ((m = re.exec(expected))) {
        if (m.index > last) out.push(expected.slice(last, m.index));
        const [name, ...n] = m[1].split(" ");
        if (name === "crc") out.push(String(linkCrc(block.slice(Number(n[0]), n[1] === "end" ? block.length : Number(n[1])))));
        else out.push({ name, n: n.map(Number) });
        // {check F N} is resolved against the disc when matched
        last = re.lastIndex;
    }
    if (last < expected.length) out.push(expected.slice(last));
    return out;
}

// Whether the bytes the PC read match what the table expects; `sectors(first,
// count)` gives the disc's own bytes for {read first count}. Literals match
// exactly; {read F N} is a coded block decoding to those sectors, its CRC and
// CR; {any} is any bytes (the output of a * command); {some} is at least one
// byte (what a BBC sends at a speed the PC does not listen at); {check F N}
// the CRC of those sectors in decimal.
export function matches(got, expected, block, sectors) {
    const ps = parts(expected, block);
    const s = String.fromCharCode(...got);
    function at(i, k) {
        if (k === ps.length) return i === s.length;
        const p = ps[k];
        if (typeof p === "string") return s.startsWith(p, i) && at(i + p.length, k + 1);
        if (p.name === "any" || p.name === "some") {
            for (let j = s.length; j >= i + (p.name === "some" ? 1 : 0); j--) if (at(j, k + 1)) return true;
            return false;
        }
        if (p.name === "check") {
            const crc = String(linkCrc(sectors(p.n[0], p.n[1])));
            return s.startsWith(crc, i) && at(i + crc.length, k + 1);
        }
        if (p.name === "read") {
            const d = decodeBlock(got.slice(i));
            if (d.error) return false;
            const want = sectors(p.n[0], p.n[1]);
            if (d.data.length !== want.length || d.data.some((b, x) => b !== want[x])) return false;
            const crc = `${linkCrc(got.slice(i, i + d.end))}\r`;
            return s.startsWith(crc, i + d.end) && at(i + d.end + crc.length, k + 1);
        }
        throw new Error(`unknown token {${p.name}}`);
    }
    return at(0, 0);
}
