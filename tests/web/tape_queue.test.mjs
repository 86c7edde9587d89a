// The queue of a tape file (web/page/tape_queue.mjs) and the words of the
// command lines the page shows (web/page/command_lines.mjs), in node: the
// names the programs go on tape with, the moves of the queue's buttons and
// where the keyboard goes after them, the tape of the queue joined with
// the silence between its programs, and every word read back by a shell
// as it was.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { path_from_environment } from './helpers.mjs';

const page_module = (name) => import(pathToFileURL(join(path_from_environment('ZX81TAPE_SOURCE'), 'web/page', name)).href);
const { PAUSE_SAMPLES, joined_tape, make_queue, press_in_queue, programs_to_make, segment_at, tape_name_of } =
    await page_module('tape_queue.mjs');
const { shell_word } = await page_module('command_lines.mjs');

// A queue of programs named as given, each of length bytes; all sound.
const queue_of = (...names) => make_queue('tape.p81', {
    programs: names.map((name) => ({ name, length: 3, bytes: new Uint8Array(3) })),
}, () => ({ sound: true }));
const places = (queue) => queue.programs.map((program) => program.place);

test('a program goes on tape with its own name where zx81save can write it, else its letters and digits', () => {
    for (const [name, on_tape] of [
        ['HELLO', 'HELLO'],
        ['GAME2', 'GAME2'],
        ['MY GAME', 'MYGAME'],
        ['"3D" MAZE', '3DMAZE'],
        ['', 'PROGRAM'], // nothing to keep
        ['+-*/', 'PROGRAM'],
    ])
        assert.equal(tape_name_of(name), on_tape, name);
});

test('the queue\'s buttons move, take out and put on tape anyway, and say where the keyboard goes', () => {
    // Each row: the program pressed (its place in the file), the button,
    // the queue's order after, and the focus (null: nothing changed).
    for (const [key, button, order, focus] of [
        [2, 'queue-up', [2, 1, 3], { key: 2, button: 'queue-up' }],
        [1, 'queue-up', [1, 2, 3], null], // already first
        [2, 'queue-down', [1, 3, 2], { key: 2, button: 'queue-down' }],
        [3, 'queue-down', [1, 2, 3], null], // already last
        [2, 'queue-remove', [1, 3], { key: 3, button: 'queue-remove' }], // the next one takes its place
        [3, 'queue-remove', [1, 2], { key: 2, button: 'queue-remove' }], // the last: the one before
        [1, 'queue-name', [1, 2, 3], null], // not a button that does anything
    ]) {
        const queue = queue_of('ONE', 'TWO', 'THREE');
        assert.deepEqual(press_in_queue(queue.programs, key, button), focus, `${key} ${button}`);
        assert.deepEqual(places(queue), order, `${key} ${button}`);
    }
    const one = queue_of('ONE');
    assert.deepEqual(press_in_queue(one.programs, 1, 'queue-remove'), { key: 0, button: '' });
    assert.deepEqual(one.programs, []);

    const faulty = make_queue('tape.tzx', { programs: [{ name: 'BAD', length: 3, bytes: new Uint8Array(3) }] },
        () => ({ sound: false }));
    assert.deepEqual(press_in_queue(faulty.programs, 1, 'queue-anyway'), { key: 1, button: 'queue-anyway' });
    assert.equal(faulty.programs[0].anyway, true);
});

test('the tape of a queue is its programs in order with the silence between, and says where each lies', () => {
    const queue = queue_of('A', 'B$', 'C');
    // Each program's stream: 2 samples of lead-in, its name and bytes, 1 of
    // lead-out; made at the settings 'i=3'.
    queue.programs.forEach((program, index) => {
        const stream = [128, 128, 10 + index, 20 + index, 30 + index, 128];
        program.made = {
            key: 'i=3',
            result: { chunks: [new Uint8Array(stream.slice(0, 3)), new Uint8Array(stream.slice(3))], length: 6 },
            segment: { first: 2, name_end: 3, end: 5 },
        };
    });
    queue.programs[2].made.key = 'i=4';
    assert.deepEqual(programs_to_make(queue.programs, 'i=3').map((program) => program.name), ['C']);
    press_in_queue(queue.programs, 3, 'queue-up'); // A, C, B$

    const tape = joined_tape(queue);
    assert.equal(tape.output_name, 'tape.raw');
    assert.equal(tape.length, 3 * 6 + 2 * PAUSE_SAMPLES);
    const samples = Buffer.concat(tape.chunks);
    assert.equal(samples.length, tape.length);
    const pause = Buffer.alloc(PAUSE_SAMPLES, 128);
    assert.ok(samples.equals(Buffer.concat([Buffer.from([128, 128, 10, 20, 30, 128]), pause,
        Buffer.from([128, 128, 12, 22, 32, 128]), pause, Buffer.from([128, 128, 11, 21, 31, 128])])));
    const second = 6 + PAUSE_SAMPLES;
    assert.deepEqual(tape.segments, [
        { name: 'A', start: 0, first: 2, name_end: 3, end: 5, length: 6 },
        { name: 'C', start: second, first: second + 2, name_end: second + 3, end: second + 5, length: 6 },
        { name: 'B', start: 2 * second, first: 2 * second + 2, name_end: 2 * second + 3, end: 2 * second + 5, length: 6 },
    ]);
    // While it plays: the silence before a program counts as the program's.
    for (const [sample, at] of [[0, 0], [5, 0], [6, 1], [second + 5, 1], [second + 6, 2], [tape.length - 1, 2], [tape.length, -1]])
        assert.equal(segment_at(tape.segments, sample), at, `sample ${sample}`);
});

test('each word of a command line is read back by the shell as it was', () => {
    const words = ['zx81save', 'hello.p', '-fGAME2', 'i=300', 'MY GAME.p', "it's", '"3D"', '$HOME', 'a\\b', '*', 'x;y',
        '`id`', '', 'new\nline', '-'];
    const run = spawnSync('sh', ['-c', `printf '%s\\0' ${words.map(shell_word).join(' ')}`], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    assert.deepEqual(run.stdout.split('\0').slice(0, -1), words);
    // A plain word is shown as it is.
    assert.deepEqual(['hello.p', '-fGAME2', 'i=300', 'a/b+c'].map(shell_word), ['hello.p', '-fGAME2', 'i=300', 'a/b+c']);
});
