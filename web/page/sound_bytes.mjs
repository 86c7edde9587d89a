// The bytes of sounds, as the page handles them: zx81save's stream
// (unsigned 8-bit mono at 22050 Hz, 128 its silence), the WAV header that
// makes samples a file, the samples of a raw stream for the hearing, the
// rate a WAV's or a FLAC's header gives, the samples of a WAV of PCM or
// floats read as they lie in the file, and where in a stream its name and
// its program lie. Nothing here needs a document.

// zx81save writes unsigned 8-bit mono samples at this rate, with no header.
export const SAMPLE_RATE = 22050;

// The sample value of silence, the middle of the unsigned range.
export const SILENCE = 128;

// The 44-byte header that makes samples a WAV file: one RIFF chunk of the
// form WAVE holding a format chunk and the data chunk. Numbers are little
// endian. A data chunk of odd length is followed by one pad byte, which the
// RIFF size counts and the data size does not. One channel, of 8 bits
// (unsigned, as zx81save's stream) or 16 bits (signed, as a recording).
export function wav_header(length, rate = SAMPLE_RATE, bits = 8) {
    const pad = length % 2;
    const bytes_per_sample = bits / 8;
    const header = new DataView(new ArrayBuffer(44));
    const text = (offset, four) => [...four].forEach((c, i) => header.setUint8(offset + i, c.charCodeAt(0)));
    text(0, 'RIFF'); // the file is one RIFF chunk
    header.setUint32(4, 36 + length + pad, true); // its size: everything after this field
    text(8, 'WAVE'); // of the form WAVE
    text(12, 'fmt '); // the format chunk
    header.setUint32(16, 16, true); // its size: the plain PCM fields below
    header.setUint16(20, 1, true); // format 1: PCM, samples as integers
    header.setUint16(22, 1, true); // one channel
    header.setUint32(24, rate, true); // samples per second
    header.setUint32(28, rate * bytes_per_sample, true); // bytes per second
    header.setUint16(32, bytes_per_sample, true); // bytes per sample of all channels
    header.setUint16(34, bits, true); // bits per sample: 8-bit WAV is unsigned, 16-bit signed
    text(36, 'data'); // the data chunk
    header.setUint32(40, length, true); // its size in bytes, after this field
    return new Uint8Array(header.buffer);
}

// The longest stream a WAV can hold: its sizes are 32-bit.
export const WAV_LIMIT = 0xffffffff - 36 - 1;

// The samples of a raw recording as zx81save writes it: unsigned 8-bit, 128
// is silence.
export function raw_samples(bytes) {
    const samples = new Float32Array(bytes.length);
    for (let i = 0; i < bytes.length; ++i)
        samples[i] = (bytes[i] - SILENCE) / SILENCE;
    return samples;
}

// The sample rate written in a WAV's or a FLAC's header, so that the
// browser decodes the file at its own rate; 0 for another kind of file.
export function header_rate(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const text = (at) => (at + 4 <= bytes.length ? String.fromCharCode(...bytes.subarray(at, at + 4)) : '');
    if (text(0) === 'RIFF' && text(8) === 'WAVE') {
        // Chunks of an 8-byte head (four letters, a 32-bit size) and an even
        // length; the rate is the 32-bit field 4 bytes into 'fmt '.
        for (let at = 12; at + 16 <= bytes.length; at += 8 + view.getUint32(at + 4, true) + (view.getUint32(at + 4, true) % 2))
            if (text(at) === 'fmt ')
                return view.getUint32(at + 12, true);
        return 0;
    }
    // FLAC: 'fLaC', a 4-byte block head, then STREAMINFO, whose rate is the
    // 20 bits from its 10th byte (18 from the start of the file).
    if (text(0) === 'fLaC' && bytes.length >= 21)
        return (bytes[18] << 12) | (bytes[19] << 4) | (bytes[20] >> 4);
    return 0;
}

// The layout of a WAV whose samples the page reads itself: integers of 8
// (unsigned, 128 the middle), 16, 24 or 32 bits (signed), or floats of 32
// or 64 bits, in a plain or an extensible format chunk, of any count of
// channels, interleaved one frame after the other. null for any other file,
// or a WAV whose header does not hold together, or of a compressed coding:
// those are left to the browser's decoder.
//
// Chunks have an 8-byte head (four letters, a 32-bit size) and an even
// length: a chunk of odd size is followed by a pad byte. The data chunk's
// size is trusted only as far as the file goes, and only whole frames are
// read, so a recording cut short (or a header that claims more than was
// written) is read up to where it stops.
//
// Returns { rate, channels, kind, size (bytes of one sample), frame (bytes
// of one frame), start (of the data), frames }.
export function wav_layout(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const text = (at) => String.fromCharCode(...bytes.subarray(at, at + 4));
    if (bytes.length < 12 || text(0) !== 'RIFF' || text(8) !== 'WAVE')
        return null;
    let format = null;
    for (let at = 12; at + 8 <= bytes.length;) {
        const size = view.getUint32(at + 4, true);
        const body = at + 8;
        if (text(at) === 'fmt ') {
            format = wav_format(bytes, view, body, Math.min(size, bytes.length - body));
            if (!format)
                return null;
        } else if (text(at) === 'data') {
            if (!format)
                return null;
            const frames = Math.floor(Math.min(size, bytes.length - body) / format.frame);
            return { ...format, start: body, frames };
        }
        at = body + size + (size % 2);
    }
    return null;
}

// The two bytes of a format chunk's coding: integers, and floats.
const WAVE_PCM = 1;
const WAVE_FLOAT = 3;
// An extensible format chunk names its coding by the first two bytes of a
// GUID whose other fourteen are these.
const WAVE_EXTENSIBLE = 0xfffe;
const EXTENSIBLE_TAIL = [0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71];

// The fields of a format chunk of length bytes at body, or null when the
// page does not read its samples itself.
function wav_format(bytes, view, body, length) {
    if (length < 16)
        return null;
    let coding = view.getUint16(body, true);
    const channels = view.getUint16(body + 2, true);
    const rate = view.getUint32(body + 4, true);
    const frame = view.getUint16(body + 12, true);
    const bits = view.getUint16(body + 14, true);
    if (coding === WAVE_EXTENSIBLE) {
        // The size of the extension, then valid bits, the speaker mask and
        // the GUID of the coding. The samples are as wide as bits says;
        // fewer valid bits lie at the top of them, so they read the same.
        if (length < 40 || view.getUint16(body + 16, true) < 22 ||
            EXTENSIBLE_TAIL.some((byte, i) => bytes[body + 26 + i] !== byte))
            return null;
        coding = view.getUint16(body + 24, true);
    }
    const size = bits / 8;
    const kind = coding === WAVE_PCM && [1, 2, 3, 4].includes(size) ? `int${bits}` :
        coding === WAVE_FLOAT && [4, 8].includes(size) ? `float${bits}` : '';
    if (!kind || channels === 0 || rate === 0 || frame !== channels * size)
        return null;
    return { rate, channels, kind, size, frame };
}

// Each kind of sample as a number from -1 to 1 (floats as they are): the
// typed array that holds it, the value of the middle (8-bit samples are
// unsigned) and the factor after it. Integers are divided by the half of
// their range, as the browser's decoder and zx81load read them. 24-bit
// samples have no typed array: they are put together from their bytes.
const SAMPLE_KINDS = {
    int8: { array: Uint8Array, middle: 128, scale: 1 / 128 },
    int16: { array: Int16Array, middle: 0, scale: 1 / 32768 },
    int24: { array: null, middle: 0, scale: 1 / 8388608 },
    int32: { array: Int32Array, middle: 0, scale: 1 / 2147483648 },
    float32: { array: Float32Array, middle: 0, scale: 1 },
    float64: { array: Float64Array, middle: 0, scale: 1 },
};

// Typed arrays read the machine's own byte order; a WAV's is little endian.
const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

// The frames from first to end (not included) of a WAV of the given
// layout: the samples of channel (from 0) written into samples from its
// start, turned over when invert; and each channel's loudest sample
// (its distance from zero) raised into peaks.
export function read_wav_frames(bytes, layout, channel, first, end, samples, peaks, invert = false) {
    const { frame, size, channels, kind } = layout;
    const { array, middle, scale } = SAMPLE_KINDS[kind];
    const sign = invert ? -scale : scale;
    let part = bytes.subarray(layout.start + first * frame, layout.start + end * frame);
    let values;
    if (array && (LITTLE_ENDIAN || size === 1)) {
        // A typed array must start at a multiple of its element's size.
        if (part.byteOffset % size !== 0)
            part = part.slice();
        values = new array(part.buffer, part.byteOffset, part.length / size);
    } else {
        values = new Float64Array(part.length / size);
        const view = new DataView(part.buffer, part.byteOffset, part.length);
        const read = {
            int16: (at) => view.getInt16(at, true),
            int24: (at) => (view.getInt8(at + 2) << 16) | view.getUint16(at, true),
            int32: (at) => view.getInt32(at, true),
            float32: (at) => view.getFloat32(at, true),
            float64: (at) => view.getFloat64(at, true),
        }[kind];
        for (let i = 0; i < values.length; ++i)
            values[i] = read(i * size);
    }
    for (let c = 0; c < channels; ++c) {
        let peak = peaks[c] / scale;
        if (c === channel) {
            for (let i = 0, at = c; i < samples.length && at < values.length; ++i, at += channels) {
                const value = values[at] - middle;
                samples[i] = sign * value;
                const swing = value < 0 ? -value : value;
                if (swing > peak)
                    peak = swing;
            }
        } else {
            for (let at = c; at < values.length; at += channels) {
                const value = values[at] - middle;
                const swing = value < 0 ? -value : value;
                if (swing > peak)
                    peak = swing;
            }
        }
        peaks[c] = peak * scale;
    }
}

// The first sample of a stream (its chunks) that is not silence; the
// stream's length when every sample is.
export function first_sound(chunks) {
    let at = 0;
    for (const chunk of chunks) {
        for (let i = 0; i < chunk.length; ++i)
            if (chunk[i] !== SILENCE)
                return at + i;
        at += chunk.length;
    }
    return at;
}

// The last sample of a stream that is not silence; -1 when every sample is.
export function last_sound(chunks) {
    let at = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
    for (let c = chunks.length - 1; c >= 0; --c) {
        const chunk = chunks[c];
        at -= chunk.length;
        for (let i = chunk.length - 1; i >= 0; --i)
            if (chunk[i] !== SILENCE)
                return at + i;
    }
    return -1;
}

// Where the parts of one program's tape lie, from start on (where the tape
// of a program begins in a longer one): the lead-in ends at the first
// sample that is not silence; the name ends where the stream of an empty
// file of the same name and settings (a second run of zx81save, empty)
// stops sounding; the program ends at the last sample that is not silence.
// An empty run that failed leaves the name no length.
export function program_segments(result, empty, start = 0) {
    const first = first_sound(result.chunks);
    const name_end = empty.status === 0 ? Math.max(first, last_sound(empty.chunks) + 1) : first;
    return {
        start,
        first: start + first,
        name_end: start + name_end,
        end: start + last_sound(result.chunks) + 1,
        length: result.length,
    };
}
