// zx81load's hearing in WebAssembly (web/tape_listener.cpp), driven as the
// page drives it (make_listener in web/page/listener_bridge.mjs), against
// the native zx81load on the same recordings: the same listing, line for
// line, the same failure and --verify lines, and the programs' bytes as the
// P-files that zx81save was given. The recordings are made here: zx81save's
// stream through sox, as a sound card, a cable or a quiet tape would change
// it.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import {
    HELLO, RAW_INPUT, path_from_environment, sound_program_bytes, read_wav, run_native, run_native_load, run_native_load_in,
    sox, with_dropout, with_timing_noise,
} from './helpers.mjs';

const create_listener = createRequire(import.meta.url)(path_from_environment('TAPE_LISTENER_JS'));
const page_module = (name) => import(pathToFileURL(join(path_from_environment('ZX81TAPE_SOURCE'), 'web/page', name)).href);
const { make_listener, make_rebuilder } = await page_module('listener_bridge.mjs');
const { raw_samples } = await page_module('sound_bytes.mjs');

// One instance for every case, as the page keeps one for a session.
const listener = make_listener(await create_listener());
const folder = mkdtempSync(join(tmpdir(), 'zx81tape-listener-'));
after(() => rmSync(folder, { recursive: true, force: true }));
const at = (name) => join(folder, name);

const hello = HELLO();
const game = sound_program_bytes(3000, 5);
writeFileSync(at('hello.p'), hello);
writeFileSync(at('game.p'), game);
writeFileSync(at('hello.raw'), run_native('hello.p', hello, ['hello.raw']).stream);
writeFileSync(at('game.raw'), run_native('game.p', game, ['game.raw', '-fGAME2']).stream);
writeFileSync(at('both.raw'), Buffer.concat([readFileSync(at('hello.raw')), readFileSync(at('game.raw'))]));
const hello_raw = readFileSync(at('hello.raw'));
// Cut at 60 %: HELLO's data runs from 1.0 to 5.1 seconds of 6.1.
writeFileSync(at('cut.raw'), hello_raw.subarray(0, Math.floor(hello_raw.length * 0.6)));

// Hears a whole recording in blocks of block samples: the programs, their
// bytes, the inverted-only loads. The native zx81load reads 65536 at a time.
function hear(path, block = 65536) {
    const name = path.split('/').at(-1);
    const { rate, samples } = name.endsWith('.raw')
        ? { rate: 22050, samples: raw_samples(readFileSync(path)) }
        : read_wav(readFileSync(path));
    assert.equal(listener.start(rate), 0);
    listener.measure(samples);
    for (let i = 0; i < samples.length; i += block)
        listener.hear(samples.subarray(i, i + block));
    const count = listener.end();
    const programs = [];
    for (let i = 0; i < count; ++i) {
        const program = listener.program(i, path);
        program.data = listener.data(i, program.bytes);
        programs.push(program);
    }
    return { programs, inverted: listener.inverted() };
}

const P_FILES = { HELLO: hello, GAME2: game };

// Each row: how the recording is made from zx81save's streams, and the
// programs on it with whether they load.
const recordings = [
    // The stream itself, as zx81save writes it.
    { name: 'hello.raw', make: () => {}, expect: ['HELLO loads'] },
    // A sound card's usual format.
    { name: 'hello-44100-16.wav', make: (out) => sox(...RAW_INPUT, at('hello.raw'), '-r', '44100', '-b', '16', out),
      expect: ['HELLO loads'] },
    // What the browser's audio hands over: floats, at 48 kHz.
    { name: 'hello-48000-float.wav',
      make: (out) => sox(...RAW_INPUT, at('hello.raw'), '-r', '48000', '-e', 'floating-point', '-b', '32', out),
      expect: ['HELLO loads'] },
    // A cable or a sound card that inverts.
    { name: 'hello-inverted.wav',
      make: (out) => sox(...RAW_INPUT, at('hello.raw'), '-r', '44100', '-b', '16', out, 'vol', '-1'),
      expect: ['HELLO loads'] },
    // A quiet recording (-20 dB) with hiss 20 dB below it.
    { name: 'hello-quiet-noise.wav', make: (out) => {
        sox(...RAW_INPUT, at('hello.raw'), '-r', '44100', '-b', '16', at('quiet.wav'), 'vol', '0.1');
        sox('-R', '-n', '-r', '44100', '-b', '16', at('noise.wav'), 'synth', '6.2', 'whitenoise', 'vol', '0.01');
        sox('-m', '-v', '1', at('quiet.wav'), '-v', '1', at('noise.wav'), '-b', '16', out);
    }, expect: ['HELLO loads'] },
    // Two programs one after the other.
    { name: 'both-44100-16.wav', make: (out) => sox(...RAW_INPUT, at('both.raw'), '-r', '44100', '-b', '16', out),
      expect: ['HELLO loads', 'GAME2 loads'] },
    // A recording that ends inside the data.
    { name: 'cut-22050-16.wav', make: (out) => sox(...RAW_INPUT, at('cut.raw'), '-b', '16', out),
      expect: ['HELLO fails'] },
    // A dropout of 30 ms inside the data, then the tape again: what the
    // machine reads after the failure is the rest of HELLO, not a program.
    { name: 'dropout-44100-16.wav', make: (out) => {
        writeFileSync(at('dropout.raw'), Buffer.concat([with_dropout(hello_raw, 2.5, 0.03), hello_raw]));
        sox(...RAW_INPUT, at('dropout.raw'), '-r', '44100', '-b', '16', out);
    }, expect: ['HELLO fails', 'HELLO loads'], rest: [1, 0] },
];

test('the module hears each recording as the native zx81load does', async (t) => {
    for (const row of recordings) {
        await t.test(row.name, () => {
            const path = at(row.name);
            row.make(path);
            const heard = hear(path);
            assert.deepEqual(heard.programs.map((p) => `${p.name} ${p.loads ? 'loads' : 'fails'}`), row.expect);
            assert.deepEqual(heard.programs.map((p) => p.rest.length), row.rest ?? row.expect.map(() => 0));

            // --list: the same lines, and the same status.
            const native_list = run_native_load('--list', path);
            const listing = heard.programs.map((p) => p.listing).join('') + heard.inverted.map((l) => l.line).join('');
            assert.equal(listing, native_list.printed);
            assert.equal(native_list.status, heard.programs.every((p) => p.loads) ? 0 : 1);

            // Every program that loads is its P-file, byte for byte.
            for (const program of heard.programs.filter((p) => p.loads))
                assert.ok(Buffer.from(program.data).equals(P_FILES[program.name]), `${program.name}'s bytes`);

            // The first program as zx81load without --list takes it: written,
            // or refused with the same line.
            const first = heard.programs[0];
            const native_load = run_native_load(path, at('loaded.p'));
            if (first.loads) {
                assert.equal(native_load.status, 0);
                assert.ok(readFileSync(at('loaded.p')).equals(Buffer.from(first.data)));
            } else {
                assert.equal(native_load.status, 1);
                assert.equal(first.message, native_load.errors);
            }
        });
    }
});

test('blocks of any size give the same programs, places and bytes', () => {
    const summary = ({ programs }) => programs.map((p) =>
        [p.name, p.outcome, p.bytes, p.start, p.end, p.zero, p.one, p.listing, Buffer.from(p.data).toString('hex')]);
    for (const name of ['both-44100-16.wav', 'cut-22050-16.wav']) {
        const whole = summary(hear(at(name)));
        for (const block of [128, 4099, 48000])
            assert.deepEqual(summary(hear(at(name), block)), whole, `${name} in blocks of ${block}`);
    }
});

test('the cut recording: the failure, its place and nothing to keep', () => {
    const { programs } = hear(at('cut-22050-16.wav'));
    const [cut] = programs;
    assert.equal(cut.outcome, 'recording_ended');
    assert.equal(cut.length, 176);
    assert.ok(cut.bytes > 13 && cut.bytes < 176, `ended at byte ${cut.bytes}`);
    assert.match(cut.message, new RegExp(`ends inside the program HELLO at byte ${cut.bytes} of 176: it stops before the program ends; record the whole program\\n$`));
    assert.match(cut.problems, /^the recording ends inside the data at byte \d+$/);
});

test('Verify says what zx81load --verify says', async (t) => {
    const changed = Uint8Array.from(hello);
    changed[100] ^= 0x40;
    // Each row: the P-file compared with HELLO as heard in the 44.1 kHz recording.
    for (const [label, bytes, verdict] of [
        ['the same file', hello, 'same'], // the line for standard output
        ['one byte changed', changed, 'differs'], // the first differing byte, both values
        ['one byte short', hello.subarray(0, hello.length - 1), 'differs'], // the lengths
        ['a longer file', Buffer.concat([hello, Buffer.from([0])]), 'differs'], // the lengths, the other way
    ]) {
        await t.test(label, () => {
            const path = at('hello-44100-16.wav');
            hear(path);
            writeFileSync(at('verify.p'), bytes);
            const result = listener.verify(0, bytes, path, at('verify.p'));
            const native = run_native_load('--verify', at('verify.p'), path);
            assert.equal(result.verdict, verdict);
            assert.equal(native.status, verdict === 'same' ? 0 : 1);
            assert.equal(result.text, verdict === 'same' ? native.printed : native.errors);
        });
    }
});

test('start refuses a rate the machine cannot be heard at and a name the ZX81 has not', () => {
    assert.equal(listener.start(7999), 1);
    assert.equal(listener.start(1000001), 1);
    assert.equal(listener.start(8000), 0);
    assert.equal(listener.start(44100, 'hello!'), 2);
    assert.equal(listener.start(44100, 'hello'), 0);
});

test('LOAD "GAME2" passes HELLO by and loads GAME2', () => {
    const { samples } = read_wav(readFileSync(at('both-44100-16.wav')));
    assert.equal(listener.start(44100, 'game2'), 0);
    listener.hear(samples);
    assert.equal(listener.end(), 1);
    const program = listener.program(0, 'both.wav');
    assert.equal(program.name, 'GAME2');
    assert.ok(Buffer.from(listener.data(0, program.bytes)).equals(game));
});

// The rebuild from several takes, as the page drives it, against the native
// zx81load --recover on the same files under the same names: the same
// report, the same last line, and the same program.
test('the rebuild from several takes says and writes what zx81load --recover does', async (t) => {
    const rebuilder = make_rebuilder(await create_listener());
    // A sound program: only such a one is called rebuilt.
    const small = hello;
    writeFileSync(at('small.p'), small);
    const stream = run_native('small.p', small, ['small.raw', '-fSMALL']).stream;
    // A take: one playing of the stream, with its own timing (seed), and
    // dropouts (at seconds, for seconds), as a sound card records it. A copy
    // of one playing votes once: each take is a playing of its own.
    const take = (name, dropouts, seed) => {
        let damaged = with_timing_noise(stream, seed);
        for (const [seconds, length] of dropouts)
            damaged = with_dropout(damaged, seconds, length);
        writeFileSync(at(`${name}.raw`), damaged);
        sox(...RAW_INPUT, at(`${name}.raw`), '-r', '44100', '-b', '16', at(name));
    };
    take('t1.wav', [[2.0, 0.03]], 1);
    take('t2.wav', [[3.0, 0.03]], 2);
    take('t3.wav', [[4.0, 0.03]], 3);
    take('u1.wav', [[2.5, 0.08]], 4);
    take('u2.wav', [[2.5, 0.08], [3.5, 0.03]], 5);
    // One playing with its own dropout, and a copy of it turned up: they
    // vote once, and the byte it lost stays open.
    take('v1.wav', [[2.5, 0.08]], 6);
    sox(at('v1.wav'), at('v1-louder.wav'), 'vol', '0.1dB');
    sox('-n', '-r', '44100', '-b', '16', at('quiet.wav'), 'trim', '0', '3');
    writeFileSync(at('t1-copy.wav'), readFileSync(at('t1.wav')));

    // Each row: the takes in order, and how the rebuild ends.
    for (const [takes, outcome] of [
        [['t1.wav', 't2.wav', 't3.wav'], 'rebuilt'], // each damaged elsewhere: the others outvote it
        [['u1.wav', 'u2.wav'], 'uncertain'], // both lost the same place: it stays open, by line
        [['quiet.wav', 't1.wav', 't2.wav'], 'rebuilt'], // a take without the program is left out
        [['t1.wav', 't1-copy.wav'], 'uncertain'], // a copy votes once: one damaged take settles nothing
        [['v1.wav', 'v1-louder.wav'], 'uncertain'], // so does one playing turned up
        [['quiet.wav'], 'no_take'], // nothing to rebuild
    ]) {
        await t.test(takes.join(' '), () => {
            assert.equal(rebuilder.start(''), 0);
            for (const name of takes) {
                const { rate, samples } = read_wav(readFileSync(at(name)));
                assert.equal(rebuilder.begin_take(name, rate), 0);
                for (let i = 0; i < samples.length; i += 48000)
                    rebuilder.hear(samples.subarray(i, i + 48000));
                rebuilder.end_take();
            }
            const result = rebuilder.run('out.p');
            rmSync(at('out.p'), { force: true });
            const native = run_native_load_in(folder, '--recover', 'out.p', ...takes);
            assert.equal(result.outcome, outcome);
            assert.equal(result.report, native.printed);
            assert.equal(result.end, native.errors);
            assert.equal(native.status, outcome === 'rebuilt' ? 0 : 1);
            if (outcome === 'rebuilt') {
                const data = Buffer.from(rebuilder.data(result.bytes));
                assert.ok(data.equals(small), 'the rebuilt program is small.p');
                assert.ok(readFileSync(at('out.p')).equals(data));
            } else {
                assert.equal(result.bytes, 0);
            }
        });
    }
});
