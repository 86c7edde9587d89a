// The page's handling of sound files and streams (web/page/sound_bytes.mjs)
// in node: the WAV header it writes, read back by sox; the rate it finds in
// the headers of WAV and FLAC files that sox writes, and of a WAV with a
// chunk of odd length before its format; zx81save's raw samples as the
// hearing takes them; the samples of WAV files of every coding the page
// reads itself, and of broken ones; and where a stream's name and program
// lie.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { path_from_environment, random_bytes, sox } from './helpers.mjs';

const {
    SILENCE, first_sound, header_rate, last_sound, program_segments, raw_samples, read_wav_frames, wav_header,
    wav_layout,
} = await import(pathToFileURL(join(path_from_environment('ZX81TAPE_SOURCE'), 'web/page/sound_bytes.mjs')).href);

const folder = mkdtempSync(join(tmpdir(), 'zx81tape-sound-bytes-'));
after(() => rmSync(folder, { recursive: true, force: true }));
const at = (name) => join(folder, name);

// What sox reads in a file's header: rate, bits and samples.
function sox_info(path) {
    const info = (option) => spawnSync('sox', ['--i', option, path], { encoding: 'utf8' }).stdout.trim();
    return { rate: Number(info('-r')), bits: Number(info('-b')), samples: Number(info('-s')) };
}

test('a WAV of the page\'s header is read by sox as the samples it holds, with the pad byte after odd data', () => {
    // Each row: the samples' length in bytes, rate and bits.
    for (const [length, rate, bits] of [
        [1001, 22050, 8], // zx81save's stream, of odd length: one pad byte
        [1000, 22050, 8],
        [2 * 4800, 48000, 16], // a take of the microphone
    ]) {
        const data = random_bytes(length, length);
        const wav = Buffer.concat([wav_header(length, rate, bits), data, Buffer.alloc(length % 2, SILENCE)]);
        writeFileSync(at('page.wav'), wav);
        assert.deepEqual(sox_info(at('page.wav')), { rate, bits, samples: length / (bits / 8) }, `${length} ${rate} ${bits}`);
        // sox copies it whole: the sizes in the header are right.
        sox(at('page.wav'), at('copy.wav'));
        assert.ok(Buffer.from(data).equals(readFileSync(at('copy.wav')).subarray(44, 44 + length)), `${length} ${rate} ${bits}`);
        assert.equal(header_rate(wav), rate);
    }
});

test('the rate of a recording is read from its WAV or FLAC header, and 0 for anything else', () => {
    // A WAV with a LIST chunk of 3 bytes (and its pad byte) before 'fmt ':
    // the chunks are walked, not read at fixed places.
    const format = wav_header(0, 32000, 16).subarray(12, 36);
    const list = Buffer.concat([Buffer.from('LIST'), Buffer.from([3, 0, 0, 0]), Buffer.from('abc'), Buffer.from([0])]);
    const listed = Buffer.concat([Buffer.from('RIFF'), Buffer.alloc(4), Buffer.from('WAVE'), list, format]);
    // Each row: a file, the rate its header gives.
    const rows = [['listed.wav', listed, 32000]];
    for (const rate of [8000, 44100, 96000]) {
        for (const kind of ['wav', 'flac']) {
            sox('-n', '-r', String(rate), '-b', '16', '-c', '1', at(`tone.${kind}`), 'synth', '0.01', 'sine', '1000');
            rows.push([`${rate}.${kind}`, readFileSync(at(`tone.${kind}`)), rate]);
        }
    }
    sox('-n', '-r', '44100', '-c', '1', at('tone.ogg'), 'synth', '0.1', 'sine', '1000');
    rows.push(['44100.ogg', readFileSync(at('tone.ogg')), 0]);
    rows.push(['cut.wav', readFileSync(at('tone.wav')).subarray(0, 27), 0]); // cut inside the rate
    rows.push(['riff.avi', Buffer.concat([Buffer.from('RIFF'), Buffer.alloc(4), Buffer.from('AVI '), format]), 0]);
    rows.push(['empty', Buffer.alloc(0), 0]);
    for (const [name, bytes, rate] of rows)
        assert.equal(header_rate(new Uint8Array(bytes)), rate, name);
});

test('zx81save\'s raw samples are heard around its silence, at full scale', () => {
    assert.deepEqual([...raw_samples(new Uint8Array([0, 64, 128, 192, 255]))], [-1, -0.5, 0, 0.5, 127 / 128]);
});

test('where a stream sounds, across its chunks, and where its name and program lie', () => {
    const chunks = (...lists) => lists.map((list) => new Uint8Array(list));
    const S = SILENCE;
    // Each row: the chunks, the first and last sample that sound.
    for (const [stream, first, last] of [
        [chunks([S, S], [S, 200, S], [50, S]), 3, 5],
        [chunks([S], [], [S, S]), 3, -1], // silence alone
        [chunks([], [90]), 0, 0],
        [chunks(), 0, -1],
    ]) {
        assert.equal(first_sound(stream), first, `${stream.map((c) => [...c])}`);
        assert.equal(last_sound(stream), last, `${stream.map((c) => [...c])}`);
    }
    // A program's tape: lead-in, its name (as the empty file's tape sounds
    // it), its bytes, lead-out; from 100 on in a longer tape.
    const result = { status: 0, chunks: chunks([S, S, 1, 2], [3, 4, S, 5, S, S]), length: 10 };
    const empty = { status: 0, chunks: chunks([S, S, 1], [2, S, S]), length: 6 };
    assert.deepEqual(program_segments(result, empty, 100), { start: 100, first: 102, name_end: 104, end: 108, length: 10 });
    // An empty file that zx81save refused leaves the name no length.
    assert.deepEqual(program_segments(result, { status: 255, chunks: [], length: 0 }),
        { start: 0, first: 2, name_end: 2, end: 8, length: 10 });
});

// A WAV read as the page reads it: the layout, then every frame of one
// channel (from 0) in steps of step frames. null when the page leaves the
// file to the browser.
function read_whole(bytes, channel = 0, step = 1000) {
    const layout = wav_layout(new Uint8Array(bytes));
    if (!layout)
        return null;
    const samples = new Float32Array(layout.frames);
    const peaks = new Array(layout.channels).fill(0);
    for (let first = 0; first < layout.frames; first += step) {
        const end = Math.min(layout.frames, first + step);
        read_wav_frames(new Uint8Array(bytes), layout, channel, first, end, samples.subarray(first, end), peaks);
    }
    return { layout, samples: [...samples], peaks };
}

// The same samples in every channel count and coding: multiples of 1/128,
// which every coding holds exactly, each channel its own.
const FRAMES = 300;
const source_sample = (frame, channel) => (((frame * 37 + channel * 101) % 256) - 128) / 128;
const source_channel = (channel) => Array.from({ length: FRAMES }, (_, frame) => source_sample(frame, channel));

test('a WAV of every coding and channel count that sox writes is read as the samples it holds', () => {
    // Each row: sox's encoding and bits; 8-bit is unsigned, wider integers
    // signed, and sox writes an extensible format chunk past 16 bits or 2
    // channels.
    const codings = [['unsigned-integer', 8], ['signed-integer', 16], ['signed-integer', 24], ['signed-integer', 32],
        ['floating-point', 32], ['floating-point', 64]];
    for (const channels of [1, 2, 3]) {
        const interleaved = new Float32Array(FRAMES * channels);
        for (let frame = 0; frame < FRAMES; ++frame)
            for (let c = 0; c < channels; ++c)
                interleaved[frame * channels + c] = source_sample(frame, c);
        writeFileSync(at('source.f32'), Buffer.from(interleaved.buffer));
        for (const [encoding, bits] of codings) {
            const label = `${channels} channels, ${encoding} ${bits}`;
            sox('-t', 'raw', '-r', '44100', '-e', 'floating-point', '-b', '32', '-c', String(channels), at('source.f32'),
                '-D', '-e', encoding, '-b', String(bits), at('coded.wav'));
            const bytes = readFileSync(at('coded.wav'));
            for (let channel = 0; channel < channels; ++channel) {
                const read = read_whole(bytes, channel, 7);
                assert.ok(read, label);
                assert.equal(read.layout.rate, 44100, label);
                assert.equal(read.layout.channels, channels, label);
                assert.deepEqual(read.samples, source_channel(channel), `${label}, channel ${channel + 1}`);
                assert.deepEqual(read.peaks, Array.from({ length: channels }, () => 1), label);
            }
        }
    }
});

// A WAV of 16-bit mono samples, its chunks as given: [id, body] each, the
// size written as body's length unless given as a third.
function riff(chunks) {
    const parts = [];
    for (const [id, body, size = body.length] of chunks) {
        const head = Buffer.alloc(8);
        head.write(id, 0, 'latin1');
        head.writeUInt32LE(size >>> 0, 4);
        parts.push(head, body, Buffer.alloc(body.length % 2));
    }
    const content = Buffer.concat(parts);
    const head = Buffer.alloc(12);
    head.write('RIFF', 0, 'latin1');
    head.writeUInt32LE(4 + content.length, 4);
    head.write('WAVE', 8, 'latin1');
    return Buffer.concat([head, content]);
}
const format = (coding = 1, channels = 1, bits = 16, frame = (channels * bits) / 8) => {
    const body = Buffer.alloc(16);
    body.writeUInt16LE(coding, 0);
    body.writeUInt16LE(channels, 2);
    body.writeUInt32LE(8000, 4);
    body.writeUInt32LE(8000 * frame, 8);
    body.writeUInt16LE(frame, 12);
    body.writeUInt16LE(bits, 14);
    return body;
};
const int16 = (...values) => Buffer.from(new Int16Array(values).buffer);

test('a broken or foreign WAV is read as far as it holds together, or left to the browser', () => {
    const data = int16(16384, -32768, 32767, 0);
    const heard = [0.5, -1, 32767 / 32768, 0];
    // Each row: what the file is, its bytes, the samples read (null: left
    // to the browser's decoder).
    for (const [what, bytes, samples] of [
        ['a plain WAV', riff([['fmt ', format()], ['data', data]]), heard],
        ['a chunk of odd size, with its pad byte, before the format', riff([['LIST', Buffer.from('abc')], ['fmt ', format()], ['data', data]]), heard],
        ['a data chunk that claims more than the file holds', riff([['fmt ', format()], ['data', data, 1000]]), heard],
        ['a data chunk of the size a recorder leaves unwritten', riff([['fmt ', format()], ['data', data, 0xffffffff]]), heard],
        ['a data chunk cut inside a sample', riff([['fmt ', format()], ['data', data.subarray(0, 7)]]), heard.slice(0, 3)],
        ['a data chunk cut inside a frame', riff([['fmt ', format(1, 2)], ['data', data.subarray(0, 6)]]), [0.5]],
        ['no samples', riff([['fmt ', format()], ['data', Buffer.alloc(0)]]), []],
        ['a format chunk longer than 16 bytes', riff([['fmt ', Buffer.concat([format(), Buffer.alloc(2)])], ['data', data]]), heard],
        ['the data before the format', riff([['data', data], ['fmt ', format()]]), null],
        ['no data chunk', riff([['fmt ', format()]]), null],
        ['a format chunk of 14 bytes', riff([['fmt ', format().subarray(0, 14)], ['data', data]]), null],
        ['a format chunk that claims more than the file holds', riff([['fmt ', format().subarray(0, 12), 16]]), null],
        ['a chunk before the data that claims more than the file holds', riff([['LIST', Buffer.alloc(4), 0xfffffff0], ['fmt ', format()], ['data', data]]), null],
        ['IMA ADPCM', riff([['fmt ', format(0x11, 1, 4, 256)], ['data', data]]), null],
        ['MPEG layer 3', riff([['fmt ', format(0x55, 1, 0, 1)], ['data', data]]), null],
        ['12-bit samples', riff([['fmt ', format(1, 1, 12, 2)], ['data', data]]), null],
        ['16-bit floats', riff([['fmt ', format(3, 1, 16)], ['data', data]]), null],
        ['a frame size that is not the samples\' own', riff([['fmt ', format(1, 1, 16, 4)], ['data', data]]), null],
        ['no channels', riff([['fmt ', format(1, 0, 16, 0)], ['data', data]]), null],
        ['an extensible chunk too short for its coding', riff([['fmt ', Buffer.concat([format(0xfffe), Buffer.alloc(2)])], ['data', data]]), null],
        ['a RIFF of another form', Buffer.concat([Buffer.from('RIFF\0\0\0\0AVI '), Buffer.alloc(40)]), null],
        ['an empty file', Buffer.alloc(0), null],
    ])
        assert.deepEqual(read_whole(bytes)?.samples ?? null, samples, what);
});

test('no cut or damage of a WAV makes the reader throw, hang or read past the file', () => {
    writeFileSync(at('mono.f32'), Buffer.from(new Float32Array(source_channel(0)).buffer));
    sox('-t', 'raw', '-r', '8000', '-e', 'floating-point', '-b', '32', '-c', '1', at('mono.f32'),
        '-e', 'signed-integer', '-b', '24', '-c', '2', at('whole.wav'));
    const whole = readFileSync(at('whole.wav')).subarray(0, 200);
    const damaged = random_bytes(4096, 81);
    const cases = [];
    for (let length = 0; length <= whole.length; ++length)
        cases.push(whole.subarray(0, length));
    // Every byte of the header (as far as the first samples) set to a byte
    // of noise, one at a time.
    for (let at_byte = 0; at_byte < 80; ++at_byte)
        for (let n = 0; n < 8; ++n) {
            const copy = Buffer.from(whole);
            copy[at_byte] = damaged[at_byte * 8 + n];
            cases.push(copy);
        }
    for (const bytes of cases) {
        const read = read_whole(bytes, 1);
        if (read)
            assert.ok(read.layout.start + read.layout.frames * read.layout.frame <= bytes.length);
    }
});
