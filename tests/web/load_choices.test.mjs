// The Load part's choices and its words when a recording holds no program,
// in chromium at a phone's size: the tape on the second channel of a
// stereo file is named and then heard from the channel chosen; WAV files of
// every coding the page reads itself are heard as zx81load hears them; an
// empty file and a file of silence are said as such; and "Invert the
// polarity" turns the sound over before it is heard.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { PHONE, close_page, page_in_chromium } from './browser.mjs';
import { HELLO, RAW_INPUT, path_from_environment, program_bytes, run_native, run_native_load, sox } from './helpers.mjs';

const html_path = path_from_environment('ZX81TAPE_HTML');
const folder = mkdtempSync(join(tmpdir(), 'zx81tape-load-choices-'));
const at = (name) => join(folder, name);

writeFileSync(at('hello.raw'), run_native('hello.p', HELLO(), ['hello.raw']).stream);
// The tape on the right channel only, the left silent.
sox(...RAW_INPUT, at('hello.raw'), '-r', '44100', '-b', '16', '-c', '2', at('right.wav'), 'remix', '0', '1');
sox('-n', '-r', '44100', '-b', '16', '-c', '1', at('empty.wav'), 'trim', '0', '0');
sox('-n', '-r', '44100', '-b', '16', '-c', '1', at('silence.wav'), 'trim', '0', '2');

// Two programs one after the other, the second of random bytes (which
// loads, its check aside).
writeFileSync(at('second.raw'), run_native('second.p', program_bytes(300, 5), ['second.raw', '-fSECOND']).stream);
writeFileSync(at('two.raw'), Buffer.concat([readFileSync(at('hello.raw')), readFileSync(at('second.raw'))]));

const chromium = page_in_chromium({ html_path });

after(() => rmSync(folder, { recursive: true, force: true }));

async function hear_file(page, name) {
    // By its path: chromium reads the file itself, which is quicker than
    // its bytes sent through playwright.
    await page.setInputFiles('#load-file', at(name));
    await page.waitForSelector('#load-programs[data-finished="true"]', { state: 'attached', timeout: 60000 });
    await page.waitForSelector('#load-listen:enabled');
}

const listed = (page) => page.$$eval('#load-programs > li', (items) => items.map((li) => `${li.dataset.name} ${li.dataset.loads}`));

test('the tape on channel 2 is named, and heard once channel 2 is chosen', async () => {
    const page = await chromium.open(PHONE);
    await hear_file(page, 'right.wav');
    assert.deepEqual(await listed(page), []);
    assert.match(await page.textContent('#load-message'),
        /^The tape is on channel 2 of right\.wav, and channel 1 is nearly silent: choose channel 2 above/);
    await page.selectOption('#load-channel', '2');
    await hear_file(page, 'right.wav');
    assert.deepEqual(await listed(page), ['HELLO true']);
    await close_page(page);
});

// The programs zx81load --list finds on a recording, as the page lists
// them: name and verdict.
function listed_by_native(...args) {
    const programs = [];
    for (const line of run_native_load('--list', ...args).printed.split('\n')) {
        const program = /^program \d+: (.*)$/.exec(line);
        if (program)
            programs.push(program[1]);
        const length = /^ {2}length {4}.*, (loads|does not load)$/.exec(line);
        if (length)
            programs[programs.length - 1] += length[1] === 'loads' ? ' true' : ' false';
    }
    return programs;
}

test('a WAV of each coding the page reads itself is heard as zx81load hears it', async () => {
    const page = await chromium.open(PHONE);
    // Each row: the file, sox's options and effects for it, and the channel
    // heard. The tape is on every channel but the last of a file of three,
    // which is silent; at 8 kHz the machine's timing is lost.
    const rows = [
        ['u8.wav', ['-r', '22050', '-e', 'unsigned-integer', '-b', '8'], [], 1],
        ['s24.wav', ['-r', '48000', '-e', 'signed-integer', '-b', '24'], [], 1],
        ['s32-stereo.wav', ['-r', '64000', '-e', 'signed-integer', '-b', '32', '-c', '2'], [], 2],
        ['f32-three.wav', ['-r', '44100', '-e', 'floating-point', '-b', '32'], ['remix', '1', '1', '0'], 2],
        ['f64.wav', ['-r', '32000', '-e', 'floating-point', '-b', '64'], [], 1],
        ['s16-8k.wav', ['-r', '8000', '-e', 'signed-integer', '-b', '16'], [], 1],
    ];
    for (const [name, coding, effects, channel] of rows) {
        sox(...RAW_INPUT, at('two.raw'), ...coding, at(name), ...effects);
        await page.selectOption('#load-channel', String(Math.min(channel, 2)));
        await hear_file(page, name);
        const native = listed_by_native('--channel', String(channel), at(name));
        assert.ok(native.length > 0, name);
        assert.deepEqual(await listed(page), native, name);
    }
    await close_page(page);
});

test('a recording with no sound, or only silence, is said as such', async () => {
    const page = await chromium.open(PHONE);
    for (const [name, words] of [
        ['empty.wav', /^empty\.wav holds no sound: it is empty\./],
        ['silence.wav', /^silence\.wav holds only silence, or a sound too quiet to hear:/],
    ]) {
        await hear_file(page, name);
        assert.match(await page.textContent('#load-message'), words);
    }
    await close_page(page);
});

// Keeps the first block of samples that the hearing measures, as the page
// hands it to the listener module.
const KEEP_FIRST_BLOCK = () => {
    window.first_samples = [];
    let create;
    Object.defineProperty(window, 'createTapeListener', {
        get: () => async (...args) => {
            const module = await create(...args);
            const measure = module._listener_measure;
            module._listener_measure = (count) => {
                const pointer = module._listener_samples(count);
                if (window.first_samples.length === 0)
                    window.first_samples = [...module.HEAPF32.subarray(pointer >> 2, (pointer >> 2) + count)];
                return measure(count);
            };
            return module;
        },
        set: (value) => {
            create = value;
        },
    });
};

test('with "Invert the polarity" ticked the sound is turned over before it is heard', async () => {
    const heard = [];
    for (const invert of [false, true]) {
        const page = await chromium.open(PHONE, { script: KEEP_FIRST_BLOCK });
        await page.setChecked('#load-invert', invert);
        await hear_file(page, 'hello.raw');
        assert.deepEqual(await listed(page), ['HELLO true']);
        heard.push(await page.evaluate(() => window.first_samples));
        await close_page(page);
    }
    const loud = heard[0].findIndex((sample) => Math.abs(sample) > 0.5);
    assert.ok(loud >= 0, 'the first block holds the pulses');
    assert.equal(heard[1][loud], -heard[0][loud]);
});

test('noise the machine gives up on is a brief line under the programs, not a program that fails', async () => {
    // Pink noise before the tape, which the machine starts to read as a
    // name and times out on; zx81load --list names it as noise too.
    sox('-R', '-n', '-r', '22050', '-c', '1', '-b', '8', '-e', 'unsigned', at('noise.wav'), 'synth', '0.6', 'pinknoise', 'vol', '0.9');
    sox(...RAW_INPUT, at('hello.raw'), at('tape.wav'));
    sox(at('noise.wav'), at('tape.wav'), at('noise_first.wav'));
    const native = run_native_load('--list', at('noise_first.wav'));
    assert.match(native.printed, /^noise at [\d.]+ to [\d.]+ seconds: the machine starts to read it and gives up$/m);

    const page = await chromium.open(PHONE);
    await hear_file(page, 'noise_first.wav');
    assert.deepEqual(await listed(page), ['HELLO true']);
    assert.equal(await page.textContent('#load-message'), '1 program found: it loads.');
    assert.match(await page.textContent('#load-noise'),
        /^Noise at [\d.]+ to [\d.]+ s: the machine starts to read it and gives up, then listens on\./);
    await page.locator('#load-programs').evaluate((list) => list.scrollIntoView());
    await page.screenshot({ path: join(path_from_environment('ZX81TAPE_RESULTS'), 'zx81tape-noise-390x844.png') });
    await close_page(page);
});
