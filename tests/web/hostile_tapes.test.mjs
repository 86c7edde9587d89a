// Tape files that would cost the page more than any tape is worth, chosen
// in the Save part in headless chromium: each gets an answer in the page's
// words, and the page answers the next file. The files are made here: a
// TZX of one program and sixteen million loop ends, a .p81 of a million
// tiny programs, .p81s whose tape would play longer than a cassette holds.
// Beside them, in node, the time the page gives a tape against the length
// of zx81save's own stream.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { close_page, page_in_chromium } from './browser.mjs';
import { HELLO, path_from_environment, program_bytes, run_native } from './helpers.mjs';
import { SAMPLE_RATE } from '../../web/page/sound_bytes.mjs';
import { PAUSE_SAMPLES, tape_seconds } from '../../web/page/tape_queue.mjs';

const hello = HELLO();
const MIB16 = 16 * 1024 * 1024;

// A .p81 of the programs, each under a one-letter name.
function p81_of(programs) {
    return Buffer.concat(programs.flatMap((bytes, at) => [Buffer.from([0x26 + at % 26 | 0x80]), Buffer.from(bytes)]));
}

// A TZX of hello.p, as zx81load writes one: a generalised data block of the
// ZX81's two symbols holding its name, HELLO, and its bytes.
function tzx_of_hello() {
    const data = Buffer.concat([Buffer.from([0x2d, 0x2a, 0x31, 0x31, 0x34 | 0x80]), hello]);
    const symbols = [4, 9].map((highs) => {
        const symbol = Buffer.alloc(37);
        symbol[0] = 3; // starts high
        for (let i = 0; i < highs; ++i) {
            symbol.writeUInt16LE(530, 1 + 4 * i);
            symbol.writeUInt16LE(i + 1 < highs ? 520 : 4689, 3 + 4 * i);
        }
        return symbol;
    });
    const head = Buffer.alloc(19);
    head[0] = 0x19;
    head.writeUInt32LE(14 + 2 * 37 + data.length, 1);
    head.writeUInt16LE(1000, 5); // the pause after it
    head.writeUInt32LE(8 * data.length, 13); // a symbol a bit
    head[17] = 18;
    head[18] = 2;
    return Buffer.concat([Buffer.from('ZXTape!\x1a\x01\x14', 'latin1'), head, ...symbols, data]);
}

test('the time the page gives a tape is within a few percent of zx81save\'s stream', () => {
    // At the defaults and at settings far from them; a program with many
    // zero bits and one of random bytes.
    for (const settings of [{ i: 22, o: 22, p: 29, q: 29, 1: 76, 0: 76 }, { i: 3, o: 150, p: 120, q: 7, 1: 10, 0: 99 }]) {
        const args = Object.entries(settings).map(([key, value]) => `${key}=${value}`);
        const programs = [{ name: 'HELLO', bytes: hello }, { name: 'RANDOM', bytes: program_bytes(3000, 7) }];
        let samples = 0;
        for (const program of programs) {
            const run = run_native(`${program.name.toLowerCase()}.p`, program.bytes, ['out.raw', ...args]);
            assert.equal(run.status, 0, run.errors);
            samples += run.stream.length;
        }
        samples += PAUSE_SAMPLES;
        const estimate = tape_seconds(programs.map((program) => ({ name: program.name, length: program.bytes.length })), settings);
        const seconds = samples / SAMPLE_RATE;
        assert.ok(Math.abs(estimate - seconds) < 0.05 * seconds, `${estimate} s against ${seconds} s at ${args}`);
    }
});

const chromium = page_in_chromium({ html_path: path_from_environment('ZX81TAPE_HTML') });

// The page, with a file chosen in its Save part; waits, generously, until
// it has answered: a queue, or words on why no tape is made.
async function choose_and_wait(page, name, bytes) {
    await page.setInputFiles('#save-file', { name, mimeType: 'application/octet-stream', buffer: bytes });
    await page.waitForFunction(() => !document.querySelector('#save-problems').hidden ||
        !document.querySelector('#save-tape').hidden, null, { timeout: 120_000 });
}

const problem_words = (page) => page.textContent('#save-problems-words');
const queue_length = (page) => page.$$eval('#save-queue > li', (items) => items.length);

test('files that hold more than any tape: a loop of sixteen million blocks, a million programs, ten thousand, over two hours of tape', async () => {
    const page = await chromium.open();
    // One program and loop ends to 16 MiB: the program, and a note that the
    // rest is not read.
    const loops = Buffer.alloc(MIB16, 0x25);
    tzx_of_hello().copy(loops);
    await choose_and_wait(page, 'loops.tzx', loops);
    assert.equal(await queue_length(page), 1);
    assert.match(await page.textContent('#save-tape-notes'), /the file is read no further: more than 1048576 blocks/);
    await page.waitForFunction(() => document.querySelector('#save-raw').hasAttribute('href'), null, { timeout: 120_000 });

    const tiny = program_bytes(13, 1);
    for (const row of [
        // 16 MiB of programs of 13 bytes, each with a name of one letter.
        { name: 'many.p81', bytes: p81_of(Array(Math.floor(MIB16 / 14)).fill(tiny)),
          words: /holds 1,198,372 programs\. A cassette holds 2 hours .* no more than 3,601 fit on one.*Split the file/ },
        { name: 'tenk.p81', bytes: p81_of(Array(10_000).fill(hello)), words: /holds 10,000 programs/ },
        // 1,000 programs of hello.p: fewer than a tape holds, but over 2 hours.
        { name: 'long.p81', bytes: p81_of(Array(1000).fill(hello)),
          words: /^These 1,000 programs would make 2 hours \d+ minutes of tape, and a cassette holds 2 hours .* Split the file into smaller ones of about 8\d\d programs each/ },
    ]) {
        await choose_and_wait(page, row.name, row.bytes);
        assert.match(await problem_words(page), row.words, row.name);
        assert.equal(await page.isHidden('#save-tape'), true, row.name);
        assert.equal(await page.textContent('#save-duration'), 'no tape', row.name);
    }
    // The page answers the next file.
    await choose_and_wait(page, 'tape.p81', p81_of([hello, hello]));
    assert.equal(await queue_length(page), 2);
    await close_page(page);
});

test('settings that make the queue\'s tape longer than a cassette: no tape, and why', async () => {
    const page = await chromium.open();
    // Chosen while a setting holds no number: the queue is taken at the
    // defaults, a tape of 73 minutes, and none is made until it does.
    await page.click('#save-advanced summary');
    await page.fill('#save-intro', 'x');
    await choose_and_wait(page, 'short.p81', p81_of(Array(1000).fill(program_bytes(13, 1))));
    assert.equal(await queue_length(page), 1000);
    assert.equal(await page.textContent('#save-duration'), 'no tape: see Advanced');
    await page.fill('#save-intro', '300');
    await page.dispatchEvent('#save-intro', 'change');
    await page.waitForFunction(() => !document.querySelector('#save-problems').hidden);
    assert.match(await problem_words(page), /^These 1,000 programs would make 4 hours \d+ minutes of tape/);
    assert.equal(await page.textContent('#save-duration'), 'no tape');
    await close_page(page);
});

test('a module that fails while it reads a file: words, and the next file is read by a new one', async () => {
    const page = await chromium.open();
    // The listener module aborts at the reading of a tape file, as one does
    // that runs out of memory.
    await page.evaluate(() => {
        const make = globalThis.createTapeListener;
        globalThis.createTapeListener = async () => {
            const module = await make();
            module._listener_tape = () => { throw new WebAssembly.RuntimeError('Aborted()'); };
            globalThis.createTapeListener = make;
            return module;
        };
    });
    await choose_and_wait(page, 'tape.p81', p81_of([hello]));
    assert.match(await problem_words(page), /^This file could not be read here: .*\(Aborted\(\)\)/);
    await choose_and_wait(page, 'tape.p81', p81_of([hello, hello]));
    assert.equal(await queue_length(page), 2);
    await close_page(page);
});
