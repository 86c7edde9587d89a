// The bytes of sounds, as the page handles them: zx81save's stream
// (unsigned 8-bit mono at 22050 Hz, 128 its silence), the WAV header that
// makes samples a file, the samples of a raw stream for the hearing, the
// rate a WAV's or a FLAC's header gives, and where in a stream its name and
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
