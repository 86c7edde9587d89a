// The page's handling of sound files and streams (web/page/sound_bytes.mjs)
// in node: the WAV header it writes, read back by sox; the rate it finds in
// the headers of WAV and FLAC files that sox writes, and of a WAV with a
// chunk of odd length before its format; zx81save's raw samples as the
// hearing takes them; and where a stream's name and program lie.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { path_from_environment, random_bytes, sox } from './helpers.mjs';

const {
    SILENCE, first_sound, header_rate, last_sound, program_segments, raw_samples, wav_header,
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
