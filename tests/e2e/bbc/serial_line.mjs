// The serial line between the host's port and an emulated BBC's RS423 port,
// modelled as a real line behaves where the emulator does not:
//
// - Each end has its own speed: the host's (the pseudo-terminal's termios,
//   handed in by the bridge) and the BBC's, read from its serial ULA (&FE10,
//   bits 0-2 transmit, 3-5 receive) with the rate codes the real ULA uses
//   (the emulator's own table swaps 9600/1200 and 2400/150).
// - Each direction is a waveform: the bytes a sender puts on the wire, each
//   10 bits (8N1) at the sender's speed, the line idle (high) between them.
//   A receiver samples that waveform at its own speed, as a 6850 does: it
//   waits for a falling edge, checks that the start bit is still low at its
//   middle samples (7, 8 and 9 sixteenths of a bit in; a shorter low is a
//   glitch), samples eight data bits and the stop bit at the middle of each
//   of its own bit times, and delivers the frame at its stop-bit sample. A
//   stop bit sampled low is a framing error (on the BBC the ACIA's bit 4, so
//   the MOS raises its RS423 error event), and the receiver then starts the
//   next frame on the low level itself, with no falling edge; a frame whose
//   stop bit happens to be high arrives as a plain, wrong byte. A frame may
//   span several bytes of a faster sender. At equal speeds every byte
//   arrives as sent, 9.5 bit times after its start bit.
// - With the serial ULA set to the cassette, the ACIA's receiver is off the
//   RS423 line: it sees no edges, and a frame it was receiving is lost.
// - The ACIA holds one received byte: a frame arriving while the last one is
//   still unread is lost (the older byte stays) and sets the overrun bit. The host ignores the
//   BBC's RTS (the link uses no flow control); how often the BBC raised it
//   (asking the host to stop) is counted, with the framing errors and overruns.
// - The BBC's transmitter is the 6850's: a shift register and one transmit
//   data register. A byte written while the shift register is busy waits in
//   the register (TDRE clear) and goes out when the byte before has left; one
//   written while the register is still full replaces the waiting byte (the
//   waiting byte is lost, and counted). So the BBC never sends faster than
//   one frame time a byte.
//
// All of the line's time is the emulator's own clock (its 2 MHz cycles), so
// a loaded machine slows a run but does not change what arrives.
export const ULA_RATES = [19200, 1200, 4800, 150, 9600, 300, 2400, 75];
export const CYCLES_PER_SECOND = 2_000_000;
const BITS = 10;

// The level of bit k of a frame: start bit low, data bits LSB first, stop bit high.
function bitLevel(byte, k) {
    if (k <= 0) return 0;
    if (k <= 8) return (byte >> (k - 1)) & 1;
    return 1;
}

// One direction of the line: bytes {start, baud, byte, bit} in time order
// (bit = cycles a bit), never overlapping.
class Wire {
    constructor() {
        this.bytes = [];
        this.free = 0; // when the sender has finished the last byte
    }
    put(byte, at, baud) {
        const bit = CYCLES_PER_SECOND / baud;
        const start = Math.max(at, this.free);
        this.bytes.push({ start, baud, byte, bit });
        this.free = start + BITS * bit;
        return start;
    }
    // The last byte starting at or before t (binary search), or -1.
    #index(t) {
        let lo = 0;
        let hi = this.bytes.length - 1;
        let found = -1;
        while (lo <= hi) {
            const mid = (lo + hi) >> 1;
            if (this.bytes[mid].start <= t) {
                found = mid;
                lo = mid + 1;
            } else hi = mid - 1;
        }
        return found;
    }
    byteAt(t) {
        const i = this.#index(t);
        if (i < 0) return null;
        const b = this.bytes[i];
        return t < b.start + BITS * b.bit ? b : null;
    }
    level(t) {
        const b = this.byteAt(t);
        return b ? bitLevel(b.byte, Math.floor((t - b.start) / b.bit + 1e-9)) : 1;
    }
    // The first falling edge (high, then low) after `from`, or null while the
    // line stays idle as far as anything has been sent. Before a start bit
    // the line is high (idle, or the stop bit of the byte before).
    nextFallingEdge(from) {
        for (let i = Math.max(0, this.#index(from)); i < this.bytes.length; i++) {
            const b = this.bytes[i];
            for (let k = 0; k < BITS; k++) {
                const t = b.start + k * b.bit;
                if (t <= from) continue;
                const before = k === 0 ? 1 : bitLevel(b.byte, k - 1);
                if (before === 1 && bitLevel(b.byte, k) === 0) return t;
            }
        }
        return null;
    }
    prune(before) {
        while (this.bytes.length && this.bytes[0].start + BITS * this.bytes[0].bit < before) this.bytes.shift();
    }
}

// A 6850-like receiver on a wire: frames found from `from` on, each
// {value, framingError, start, end, bit} with times in cycles. The frame is
// worked out only once its stop-bit sample lies in the past of everything
// sent, so it can be asked for step by step as time passes.
function frameAt(wire, start, bit) {
    for (const k of [7, 8, 9]) if (wire.level(start + (k * bit) / 16) !== 0) return null; // a glitch, not a start bit
    let value = 0;
    for (let k = 0; k < 8; k++) value |= wire.level(start + (k + 1.5) * bit) << k;
    const end = start + 9.5 * bit;
    return { value, framingError: wire.level(end) === 0, start, end, bit };
}

// The frames a receiver at recvBaud finds in one byte sent at sendBaud, the
// line idle (high) before and after it: [{value, framingError, end}] with end
// the time of the stop-bit sample in seconds from the byte's start bit.
export function sampleByte(byte, sendBaud, recvBaud) {
    const wire = new Wire();
    wire.put(byte, 0, sendBaud);
    const bit = CYCLES_PER_SECOND / recvBaud;
    const frames = [];
    let from = -1;
    let onLow = false;
    for (;;) {
        const edge = onLow ? from : wire.nextFallingEdge(from);
        if (edge === null) break;
        const f = frameAt(wire, edge, bit);
        if (!f) {
            from = edge + bit / 16;
            onLow = false;
            continue;
        }
        frames.push({ value: f.value, framingError: f.framingError, end: f.end / CYCLES_PER_SECOND });
        from = f.end;
        onLow = f.framingError;
    }
    return frames;
}

// A receiver following a wire in the emulator's time; rate() is its speed
// now, deliver(frame, garbled) takes each frame at its stop-bit sample.
class Receiver {
    constructor(scheduler, wire, rate, deliver) {
        this.scheduler = scheduler;
        this.wire = wire;
        this.rate = rate;
        this.deliver = deliver;
        this.from = -1;
        this.onLow = false; // after a framing error: the next frame starts on the low level at `from`
        this.frame = null; // {start, baud} while a frame is being received
        this.task = scheduler.newTask(() => this.run());
    }
    now() {
        return this.scheduler.epoch;
    }
    wake(at) {
        this.task.reschedule(Math.max(0, Math.ceil(at - this.now())));
    }
    run() {
        for (;;) {
            const now = this.now();
            if (!this.frame) {
                const edge = this.onLow ? this.from : this.wire.nextFallingEdge(this.from);
                this.onLow = false;
                if (edge === null) return this.task.cancel();
                if (edge > now) return this.wake(edge);
                // The receiver's speed when the frame starts is the one it
                // samples with; a receiver off the line (speed 0) sees it idle.
                const baud = this.rate();
                if (!baud) {
                    this.from = edge;
                    continue;
                }
                this.frame = { start: edge, baud };
            }
            const bit = CYCLES_PER_SECOND / this.frame.baud;
            const end = this.frame.start + 9.5 * bit;
            if (end > now) return this.wake(end);
            const { start, baud } = this.frame;
            this.frame = null;
            if (this.rate() !== baud) {
                // The receiver was set to another speed (or taken off the
                // line) mid-frame: the frame is lost.
                this.from = now;
                continue;
            }
            const f = frameAt(this.wire, start, bit);
            if (!f) {
                this.from = start + bit / 16;
                continue;
            }
            this.from = f.end;
            this.onLow = f.framingError && this.wire.level(f.end) === 0;
            const sent = this.wire.byteAt(start);
            this.deliver(f, !sent || sent.baud !== baud || Math.abs(sent.start - start) > 1e-6);
            this.wire.prune(Math.min(this.from, now) - 1);
        }
    }
    // The sender put something on the wire: look again.
    poke() {
        if (!this.frame) this.run();
    }
}

export class SerialLine {
    constructor(processor) {
        this.processor = processor;
        this.acia = processor.acia;
        this.scheduler = processor.scheduler;
        this.hostBaud = 19200;
        this.toHost = [];
        this.stats = {
            framingErrors: 0,
            overruns: 0,
            rtsRaised: 0,
            garbledToHost: 0,
            bytesToBBC: 0,
            txOverwritten: 0,
            bytesToHost: 0,
        };
        // Bytes each way since the line was made (never reset).
        this.totals = { toBBC: 0, toHost: 0 };
        // With `logging` set, every frame delivered, with its time in cycles:
        // {t, value, framingError} (toBBC: into the ACIA; toHost: to the host's port).
        this.logging = false;
        this.log = { toBBC: [], toHost: [] };
        this.toBBCWire = new Wire();
        this.toHostWire = new Wire();
        // With the serial ULA set to the cassette (bit 6 clear) the ACIA's
        // receiver is not fed from the RS423 line: it sees no edges.
        const bbcListening = () => (this.#rs423Selected() ? this.bbcReceiveBaud() : 0);
        this.bbcReceiver = new Receiver(this.scheduler, this.toBBCWire, bbcListening, (f) => {
            if (!this.#rs423Selected()) return;
            if (this.logging) this.log.toBBC.push({ t: this.now(), value: f.value, framingError: f.framingError });
            this.#receive(f.value, f.framingError);
        });
        this.hostReceiver = new Receiver(this.scheduler, this.toHostWire, () => this.hostBaud, (f, garbled) => {
            this.stats.bytesToHost++;
            this.totals.toHost++;
            if (garbled) this.stats.garbledToHost++;
            if (this.logging) this.log.toHost.push({ t: this.now(), value: f.value, framingError: f.framingError });
            this.toHost.push(f.value);
        });

        // The 6850's transmitter: shift register and transmit data register.
        this.tx = { busyUntil: 0, waiting: null };
        this.txTask = this.scheduler.newTask(() => this.#shiftNext());
        const acia = this.acia;
        const originalWrite = acia.write.bind(acia);
        acia.write = (addr, val) => {
            if (addr & 1 && acia.rs423Selected) {
                this.#writeTdr(val & 0xff);
                return;
            }
            const wasClear = acia.rts();
            originalWrite(addr, val);
            if ((addr & 1) === 0 && (val & 3) === 3) {
                // Master reset empties the transmit data register.
                this.tx.waiting = null;
                acia.sr |= 0x02;
            }
            if (!(addr & 1) && wasClear && !acia.rts() && acia.cr & 0x80) {
                // RTS raised with the receiver's interrupt on: the MOS asks
                // the host to stop (its input buffer is nearly full). Turning
                // RS423 off raises RTS too, with the interrupt off.
                this.stats.rtsRaised++;
            }
        };
        acia.setRs423Handler({
            onTransmit: () => {}, // the transmitter above puts bytes on the wire
            tryReceive: () => -1, // the line delivers through its own receiver
        });
    }

    now() {
        return this.scheduler.epoch;
    }
    #cyclesPerByte(baud) {
        return (BITS * CYCLES_PER_SECOND) / baud;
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
        let t = Math.max(at, this.now());
        for (const byte of bytes) {
            const start = this.toBBCWire.put(byte, t, baud);
            t = start + gapCycles;
        }
        this.bbcReceiver.poke();
    }
    // Cycles until the last byte handed to send() has left the host.
    pending() {
        return Math.max(0, Math.ceil(this.toBBCWire.free - this.now()));
    }
    // Two frames reaching the ACIA back to back, as they do when the BBC
    // leaves its interrupts off for longer than a byte: the second overruns.
    overrunNow(first, second) {
        this.#receive(first, false);
        this.#receive(second, false);
    }

    #receive(value, framingError) {
        const acia = this.acia;
        this.stats.bytesToBBC++;
        this.totals.toBBC++;
        if (acia.sr & 0x01) {
            // The unread byte stays; the new one is lost.
            this.stats.overruns++;
            acia.sr |= 0x20;
            acia.updateIrq();
            return;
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

    // BBC -> host through the 6850's two registers.
    #writeTdr(val) {
        const acia = this.acia;
        if (this.now() >= this.tx.busyUntil && this.tx.waiting === null) {
            this.#shiftOut(val);
            acia.sr |= 0x02;
            return;
        }
        if (this.tx.waiting !== null) this.stats.txOverwritten++;
        this.tx.waiting = val;
        acia.sr &= ~0x02;
    }
    #shiftOut(val) {
        const baud = this.bbcTransmitBaud();
        const start = this.toHostWire.put(val, this.now(), baud);
        this.tx.busyUntil = start + this.#cyclesPerByte(baud);
        this.txTask.reschedule(Math.max(1, Math.ceil(this.tx.busyUntil - this.now())));
        this.hostReceiver.poke();
    }
    #shiftNext() {
        if (this.tx.waiting === null) return;
        const val = this.tx.waiting;
        this.tx.waiting = null;
        this.#shiftOut(val);
        this.acia.sr |= 0x02;
    }
}
