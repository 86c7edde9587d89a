// The Load part's choices and its words when a recording holds no program,
// in chromium at a phone's size: the tape on the second channel of a
// stereo file is named and then heard from the channel chosen; an empty
// file and a file of silence are said as such; and "Invert the polarity"
// turns the sound over before it is heard.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { PHONE, close_page, page_in_chromium } from './browser.mjs';
import { HELLO, RAW_INPUT, path_from_environment, run_native, sox } from './helpers.mjs';

const html_path = path_from_environment('ZX81TAPE_HTML');
const folder = mkdtempSync(join(tmpdir(), 'zx81tape-load-choices-'));
const at = (name) => join(folder, name);

writeFileSync(at('hello.raw'), run_native('hello.p', HELLO(), ['hello.raw']).stream);
// The tape on the right channel only, the left silent.
sox(...RAW_INPUT, at('hello.raw'), '-r', '44100', '-b', '16', '-c', '2', at('right.wav'), 'remix', '0', '1');
sox('-n', '-r', '44100', '-b', '16', '-c', '1', at('empty.wav'), 'trim', '0', '0');
sox('-n', '-r', '44100', '-b', '16', '-c', '1', at('silence.wav'), 'trim', '0', '2');

const chromium = page_in_chromium({ html_path });

after(() => rmSync(folder, { recursive: true, force: true }));

async function hear_file(page, name) {
    await page.setInputFiles('#load-file', { name, mimeType: 'application/octet-stream', buffer: readFileSync(at(name)) });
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
