// The link's CRC and block coding written out again for the end-to-end
// scripts, independently of the application's own code.
export function linkCrc(bytes) {
    let crc = 0;
    for (const b of bytes) {
        crc ^= b << 8;
        for (let i = 0; i < 8; i++) crc = crc & 0x8000 ? ((crc << 1) ^ 0xaf) & 0xffff : (crc << 1) & 0xffff;
    }
    return crc;
}

// A read ("A"), write ("a") or check ("c") command: the drive, first sector
// and count, then their check (9 drive + 3 first + 7 count) MOD 65521, each
// field ended by CR.
export function sectorCommand(letter, drive, first, count) {
    return `${letter}${drive}\r${first}\r${count}\r${(9 * drive + 3 * first + 7 * count) % 65521}\r`;
}

export function encodeBlock(data) {
    const out = [];
    let i = 0;
    while (i < data.length) {
        let run = 1;
        while (run < 255 && i + run < data.length && data[i + run] === data[i]) run++;
        if (run >= 4) out.push(27, 0, run, data[i]);
        else for (let k = 0; k < run; k++) data[i] === 27 ? out.push(27, 1) : out.push(data[i]);
        i += run;
    }
    out.push(27, 3);
    return out;
}

// Decodes a coded block; returns {data, end, error} where end is the index
// after ESC 3 (or ESC 2 for error).
export function decodeBlock(bytes) {
    const data = [];
    for (let i = 0; i < bytes.length; i++) {
        const b = bytes[i];
        if (b !== 27) {
            data.push(b);
            continue;
        }
        const code = bytes[++i];
        if (code === 0) {
            const n = bytes[++i];
            const v = bytes[++i];
            for (let k = 0; k < n; k++) data.push(v);
        } else if (code === 1) data.push(27);
        else if (code === 2) return { data, end: i + 1, error: "read error" };
        else if (code === 3) return { data, end: i + 1, error: "" };
        else return { data, end: i + 1, error: `bad escape ${code}` };
    }
    return { data, end: bytes.length, error: "unterminated" };
}

// Logical ADFS sector -> offset in an interleaved .adl file.
export function adlOffset(sector) {
    const side = sector >= 1280 ? 1 : 0;
    const track = (sector % 1280) >> 4;
    return ((track * 2 + side) * 16 + (sector & 15)) * 256;
}

// A blank 640K ADFS disc (old map), in .adl order, with its free space
// filled by a seeded pattern so reads have something to compare; with
// `files`, the root lists that many files FILE00, FILE01... of one sector
// each from sector 7 (the map's free space starts after them).
export function blankAdl(seed = 1, { files = 0 } = {}) {
    const logical = new Uint8Array(655360);
    let x = seed;
    for (let i = 7 * 256; i < logical.length; i++) {
        x = (x * 1103515245 + 12345) >>> 0;
        logical[i] = (i >> 8) % 5 === 0 ? 0xe5 : x >>> 24; // some runs, some noise
    }
    logical.fill(0, 0, 7 * 256);
    const put24 = (off, v) => { logical[off] = v & 255; logical[off + 1] = (v >> 8) & 255; logical[off + 2] = (v >> 16) & 255; };
    const used = 7 + files;
    logical.fill(0x41, 7 * 256, used * 256);
    put24(0, used);
    put24(0xfc, 2560);
    put24(0x100, 2560 - used);
    logical[0x1fe] = 3;
    const sum = (base) => { let a = 255, c = 0; for (let i = 0xfe; i >= 0; i--) { const t = a + logical[base + i] + c; a = t & 255; c = t >> 8; } return a; };
    const root = 2 * 256;
    logical.set([0x48, 0x75, 0x67, 0x6f], root + 1);
    logical.set([0x48, 0x75, 0x67, 0x6f], root + 0x4fb);
    for (let i = 0; i < files; i++) {
        const entry = root + 5 + i * 26;
        const name = `FILE${String(i).padStart(2, "0")}`;
        for (let k = 0; k < 10; k++) logical[entry + k] = k < name.length ? name.charCodeAt(k) : 13;
        logical[entry] |= 0x80; // readable
        logical[entry + 1] |= 0x80; // writable
        logical[entry + 19] = 1; // length 256 (bytes 18 to 21, little-endian)
        put24(entry + 22, 7 + i);
    }
    logical[root + 0x4cc] = 0x24; logical[root + 0x4cd] = 13;
    put24(root + 0x4d6, 2);
    logical[root + 0x4d9] = 0x24; logical[root + 0x4da] = 13;
    logical[0xff] = sum(0);
    logical[0x1ff] = sum(256);
    const adl = new Uint8Array(655360);
    for (let s = 0; s < 2560; s++) adl.set(logical.subarray(s * 256, s * 256 + 256), adlOffset(s));
    return { adl, logical };
}
