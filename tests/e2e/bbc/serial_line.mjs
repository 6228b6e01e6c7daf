// The serial line between the host's port and an emulated BBC's RS423 port,
// modelled as a real line behaves where the emulator does not:
//
// - Each end has its own speed: the host's (the pseudo-terminal's termios,
//   handed in by the bridge) and the BBC's, read from its serial ULA (&FE10,
//   bits 0-2 transmit, 3-5 receive) with the rate codes the real ULA uses
//   (the emulator's own table swaps 9600/1200 and 2400/150).
// - A byte occupies the line for its 10 bits (8N1) at the sender's speed; the
//   receiver samples the waveform at its own speed. At equal speeds the byte
//   arrives as sent; at different speeds it arrives as the frames the receiver
//   finds in the waveform, garbled, and on the BBC with the ACIA's framing
//   error bit set, so that the MOS raises its RS423 error event and drops them.
// - The ACIA holds one received byte: a byte arriving while the last one is
//   still unread overwrites it and sets the overrun bit. The host ignores the
//   BBC's RTS (the link uses no flow control); how often the BBC raised it
//   (asking the host to stop) is counted, with the framing errors and overruns.
// - The BBC's transmitter takes the real time of a byte at its transmit rate.
//
// All of the line's time is the emulator's own clock (its 2 MHz cycles), so
// a loaded machine slows a run but does not change what arrives.
export const ULA_RATES = [19200, 1200, 4800, 150, 9600, 300, 2400, 75];
export const CYCLES_PER_SECOND = 2_000_000;
const BITS = 10;

// The frames a receiver at recvBaud finds in one byte sent at sendBaud, the
// line idle (high) before and after it: [{value, framingError, end}] with end
// the time of the stop-bit sample in seconds from the byte's start bit.
export function sampleByte(byte, sendBaud, recvBaud) {
    const ts = 1 / sendBaud;
    const tr = 1 / recvBaud;
    const level = (t) => {
        if (t < 0) return 1;
        const bit = Math.floor(t / ts + 1e-9);
        if (bit === 0) return 0;
        if (bit <= 8) return (byte >> (bit - 1)) & 1;
        return 1;
    };
    const frames = [];
    const step = tr / 16;
    let t = 0;
    while (t < BITS * ts) {
        while (t < BITS * ts && level(t) === 1) t += step;
        if (t >= BITS * ts) break;
        if (level(t + tr / 2) !== 0) {
            t += step; // a glitch, not a start bit
            continue;
        }
        let value = 0;
        for (let k = 0; k < 8; k++) value |= level(t + (k + 1.5) * tr) << k;
        const end = t + 9.5 * tr;
        const framingError = level(end) === 0;
        frames.push({ value, framingError, end });
        t = end;
        if (framingError) while (t < BITS * ts && level(t) === 0) t += step;
    }
    return frames;
}

export class SerialLine {
    constructor(processor) {
        this.processor = processor;
        this.acia = processor.acia;
        this.scheduler = processor.scheduler;
        this.hostBaud = 19200;
        this.toHost = [];
        this.events = []; // {t, kind: "start" | "frame", ...} in time order
        this.lineFree = 0;
        this.stats = { framingErrors: 0, overruns: 0, rtsRaised: 0, garbledToHost: 0, bytesToBBC: 0 };
        this.task = this.scheduler.newTask(() => this.#run());

        const acia = this.acia;
        const originalWrite = acia.write.bind(acia);
        acia.write = (addr, val) => {
            const wasClear = acia.rts();
            originalWrite(addr, val);
            if (addr & 1) {
                // The transmitter is busy for a whole byte at the transmit rate.
                acia.txCompleteTask.reschedule(this.#cyclesPerByte(this.bbcTransmitBaud()));
            } else if (wasClear && !acia.rts() && acia.cr & 0x80) {
                // RTS raised with the receiver's interrupt on: the MOS asks
                // the host to stop (its input buffer is nearly full). Turning
                // RS423 off raises RTS too, with the interrupt off.
                this.stats.rtsRaised++;
            }
        };
        acia.setRs423Handler({
            onTransmit: (b) => this.#fromBBC(b),
            tryReceive: () => -1, // the line delivers through its own events
        });
    }

    now() {
        return this.scheduler.epoch;
    }
    #cyclesPerByte(baud) {
        return Math.round((BITS * CYCLES_PER_SECOND) / baud);
    }
    #ula() {
        return this.processor.serial.reg;
    }
    bbcReceiveBaud() {
        return ULA_RATES[(this.#ula() >> 3) & 7];
    }
    bbcTransmitBaud() {
        return ULA_RATES[this.#ula() & 7];
    }
    #rs423Selected() {
        return (this.#ula() & 0x40) !== 0;
    }
    resetStats() {
        for (const k of Object.keys(this.stats)) this.stats[k] = 0;
    }

    // Host -> BBC: bytes written by the host at its current speed; the first
    // leaves no earlier than cycle `at`, the others at least gapCycles apart.
    send(bytes, { at = this.now(), gapCycles = 0, baud = this.hostBaud } = {}) {
        let t = at;
        for (const byte of bytes) {
            const start = Math.max(t, this.lineFree);
            this.lineFree = start + this.#cyclesPerByte(baud);
            this.#add({ t: start, kind: "start", byte, baud });
            t = start + gapCycles;
        }
    }
    // Cycles until the last byte handed to send() has left the host.
    pending() {
        return Math.max(0, this.lineFree - this.now());
    }

    #add(event) {
        let i = this.events.length;
        while (i > 0 && this.events[i - 1].t > event.t) i--;
        this.events.splice(i, 0, event);
        this.#reschedule();
    }
    #reschedule() {
        if (!this.events.length) return this.task.cancel();
        this.task.reschedule(Math.max(0, this.events[0].t - this.now()));
    }
    #run() {
        while (this.events.length && this.events[0].t <= this.now()) {
            const e = this.events.shift();
            if (e.kind === "start") {
                // The receiver samples the byte at the speed it is set to now.
                const rate = this.bbcReceiveBaud();
                for (const f of sampleByte(e.byte, e.baud, rate))
                    this.#add({
                        t: e.t + Math.round(f.end * CYCLES_PER_SECOND),
                        kind: "frame",
                        value: f.value,
                        framingError: f.framingError || rate !== e.baud,
                        rate,
                    });
            } else if (this.#rs423Selected() && e.rate === this.bbcReceiveBaud()) {
                // (A receiver set to another speed mid-frame loses the frame.)
                this.#receive(e.value, e.framingError);
            }
        }
        this.#reschedule();
    }
    #receive(value, framingError) {
        const acia = this.acia;
        this.stats.bytesToBBC++;
        if (acia.sr & 0x01) {
            this.stats.overruns++;
            acia.sr |= 0x20;
        }
        acia.dr = value;
        acia.sr |= 0x81;
        if (framingError) {
            this.stats.framingErrors++;
            acia.sr |= 0x10;
        } else {
            acia.sr &= ~0x10;
        }
        acia.updateIrq();
    }

    // BBC -> host: sampled at the host's speed.
    #fromBBC(byte) {
        const sendBaud = this.bbcTransmitBaud();
        if (sendBaud === this.hostBaud) {
            this.toHost.push(byte);
            return;
        }
        this.stats.garbledToHost++;
        for (const f of sampleByte(byte, sendBaud, this.hostBaud)) this.toHost.push(f.value);
    }
}
