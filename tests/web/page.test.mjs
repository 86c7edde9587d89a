// zx81tape.html in Debian's chromium, headless, driven as a person would by
// its stable ids: served from 127.0.0.1 by a small server of the test's own,
// and opened from file://. What it offers for download is compared byte for
// byte with the native zx81save. Screenshots of the phone and the desktop
// size are left in build-web/web-results/ to be looked at.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { DESKTOP, PHONE, close_browser, launch_chromium, open_page_in, serve_page } from './browser.mjs';
import { HELLO, path_from_environment, run_native } from './helpers.mjs';

const html_path = path_from_environment('ZX81TAPE_HTML');
const results = path_from_environment('ZX81TAPE_RESULTS');
const hello = HELLO();
const native_hello = run_native('hello.p', hello, ['hello.raw']);

let server;
let origin;
let browser;
let context;
const requests = [];

before(async () => {
    mkdirSync(results, { recursive: true });
    ({ server, origin } = await serve_page(html_path));
    browser = await launch_chromium();
    context = browser.context;
    context.on('request', (request) => requests.push(request.url()));
});

after(async () => {
    if (browser)
        await close_browser(browser, server);
});

// Opens the page at its address, with nothing chosen yet; any script error
// on the page fails the test that opened it.
const open_page = (address, viewport = PHONE) => open_page_in(context, address, viewport);

// Chooses a file as the file dialog would, and waits for the run it starts.
async function choose(page, name, bytes) {
    const before_run = await page.getAttribute('#save-raw', 'href');
    await page.setInputFiles('#save-file', { name, mimeType: 'application/octet-stream', buffer: bytes });
    await settled(page, before_run);
}

// Waits until the page has finished a conversion started after the raw
// link was `before_run`: a new download, or a message with no download.
async function settled(page, before_run) {
    await page.waitForFunction((old) => {
        const href = document.querySelector('#save-raw').getAttribute('href');
        const status = document.querySelector('#save-status').textContent;
        return (href && href !== old) || (!href && status !== '');
    }, before_run);
}

// The bytes behind a download link, saved as the browser saves them.
async function download(page, selector) {
    const [file] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
    return { name: file.suggestedFilename(), bytes: readFileSync(await file.path()) };
}

// The raw stream after a change that starts a new run.
async function raw_after(page, change) {
    const before_run = await page.getAttribute('#save-raw', 'href');
    await change();
    await settled(page, before_run);
    return (await download(page, '#save-raw')).bytes;
}

for (const [where, address] of [
    ['served from 127.0.0.1', () => `${origin}/zx81tape.html`],
    ['opened from file://', () => pathToFileURL(html_path).href],
]) {
    describe(`the page ${where}`, () => {
        test('hello.p: its name, length and time; the WAV and the raw sound are the native stream', async () => {
            const page = await open_page(address());
            assert.equal(await page.isDisabled('#save-play'), true, 'nothing to play before a file is chosen');
            assert.equal(await page.getAttribute('#save-wav', 'href'), null);
            await choose(page, 'hello.p', hello);

            const length = native_hello.stream.length;
            assert.equal(await page.inputValue('#save-name'), 'HELLO');
            assert.match(await page.textContent('#save-length'), new RegExp(length.toLocaleString('en')));
            assert.match(await page.textContent('#save-duration'), /^0:06\b/); // 135299 samples: 6.1 s
            assert.equal(await page.isHidden('#save-message'), true);

            const raw = await download(page, '#save-raw');
            assert.equal(raw.name, 'hello.raw');
            assert.ok(raw.bytes.equals(native_hello.stream), 'the raw sound is not the native stream');

            const wav = await download(page, '#save-wav');
            assert.equal(wav.name, 'hello.wav');
            const pad = length % 2;
            assert.equal(wav.bytes.length, 44 + length + pad);
            assert.ok(wav.bytes.subarray(44, 44 + length).equals(native_hello.stream), 'the WAV data is not the stream');

            // The browser's own WAV reader takes it as 8-bit mono at 22050 Hz,
            // sample for sample, each within one step of 8 bits (chromium
            // scales the two halves of the range a little differently).
            const decoded = await page.evaluate(async () => {
                const fetch_bytes = async (id) =>
                    new Uint8Array(await (await fetch(document.getElementById(id).href)).arrayBuffer());
                const [wav_bytes, raw_bytes] = [await fetch_bytes('save-wav'), await fetch_bytes('save-raw')];
                const audio = await new OfflineAudioContext(1, 1, 22050).decodeAudioData(wav_bytes.buffer);
                const samples = audio.getChannelData(0);
                let worst = 0;
                for (let i = 0; i < raw_bytes.length; ++i)
                    worst = Math.max(worst, Math.abs(samples[i] - (raw_bytes[i] - 128) / 128));
                return { rate: audio.sampleRate, channels: audio.numberOfChannels, length: audio.length,
                         within_a_step: worst < 1 / 128 };
            });
            assert.deepEqual(decoded, { rate: 22050, channels: 1, length, within_a_step: true });
            assert.deepEqual(page.errors, []);
            await page.close();
        });

        test('Play starts the tape, the progress moves, Stop stops it', async () => {
            const page = await open_page(address());
            await choose(page, 'hello.p', hello);
            await page.check('#save-left');
            await page.click('#save-play');
            await page.waitForFunction(() => document.querySelector('#save-progress').value > 0.05);
            assert.match(await page.textContent('#save-time'), /^0:0\d played, 0:0\d left$/);
            assert.equal(await page.isDisabled('#save-play'), true);
            await page.click('#save-stop');
            assert.equal(await page.isDisabled('#save-stop'), true);
            assert.equal(await page.isEnabled('#save-play'), true);
            const stopped_at = await page.$eval('#save-progress', (bar) => bar.value);
            await page.waitForTimeout(600);
            assert.equal(await page.$eval('#save-progress', (bar) => bar.value), stopped_at, 'the tape went on');
            assert.ok(stopped_at > 0.05 && stopped_at < 1);
            assert.deepEqual(page.errors, []);
            await page.close();
        });

        test('my-game.p: the refusal, status 255, and the suggested name that loads', async () => {
            const page = await open_page(address());
            await choose(page, 'my-game.p', hello);
            const native = run_native('my-game.p', hello, ['my-game.raw']);
            assert.equal(native.status, 255);
            assert.equal(await page.textContent('#save-errors'), native.errors);
            assert.match(await page.textContent('#save-status'), /status 255/);
            assert.equal(await page.getAttribute('#save-wav', 'href'), null);
            assert.equal(await page.isDisabled('#save-play'), true);
            assert.equal(await page.textContent('#save-suggest'), 'MYGAME');
            await page.screenshot({ path: join(results, 'zx81tape-refused-390x844.png'), fullPage: true });

            const raw = await raw_after(page, () => page.click('#save-suggest'));
            assert.equal(await page.inputValue('#save-name'), 'MYGAME');
            assert.ok(raw.equals(run_native('my-game.p', hello, ['my-game.raw', '-fMYGAME']).stream));
            assert.equal(await page.isHidden('#save-message'), true);
            await page.close();
        });

        test('a typed name and the settings change the sound as the command line would', async () => {
            const page = await open_page(address());
            await choose(page, 'hello.p', hello);
            const native = (...options) => run_native('hello.p', hello, ['hello.raw', ...options]).stream;

            let raw = await raw_after(page, () => page.fill('#save-name', 'game2').then(() => page.press('#save-name', 'Enter')));
            assert.ok(raw.equals(native('-fgame2')), 'typed name');

            // An empty name field gives the name from the file again.
            raw = await raw_after(page, () => page.fill('#save-name', '').then(() => page.press('#save-name', 'Enter')));
            assert.ok(raw.equals(native_hello.stream), 'name field emptied');

            await page.click('#save-advanced summary');
            const set = (id, value) => async () => {
                await page.fill(id, value);
                await page.press(id, 'Tab');
            };
            raw = await raw_after(page, set('#save-intro', '5'));
            assert.ok(raw.equals(native('i=5')), 'i=5');
            raw = await raw_after(page, set('#save-gap-one', '40'));
            raw = await raw_after(page, set('#save-rate-zero', '0'));
            raw = await raw_after(page, set('#save-outro', '1'));
            raw = await raw_after(page, set('#save-gap-zero', '12'));
            raw = await raw_after(page, set('#save-rate-one', '150'));
            const every = ['i=5', 'o=1', 'p=40', 'q=12', '1=150', '0=0'];
            assert.ok(raw.equals(native(...every)), every.join(' '));
            assert.equal(await page.textContent('#save-command'), `zx81save hello.p hello.raw ${every.join(' ')}`);

            raw = await raw_after(page, () => page.click('#save-reset'));
            assert.ok(raw.equals(native_hello.stream), 'reset to the defaults');
            assert.equal(await page.inputValue('#save-rate-one'), '76');
            assert.deepEqual(page.errors, []);
            await page.close();
        });
    });
}

test('screenshots at phone and desktop size, with hello.p chosen', async () => {
    for (const [size, viewport] of [
        ['390x844', PHONE],
        ['1280x800', DESKTOP],
    ]) {
        const page = await open_page(`${origin}/zx81tape.html`, viewport);
        await choose(page, 'hello.p', hello);
        await page.click('#save-advanced summary');
        await page.waitForTimeout(200);
        await page.screenshot({ path: join(results, `zx81tape-${size}.png`), fullPage: true });
        // Nothing sticks out sideways on either screen.
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.equal(overflow, 0, `the page is wider than ${size}`);
        await page.close();
    }
});

test('the page asks no other host for anything', () => {
    assert.ok(requests.length > 0);
    const foreign = requests.filter(
        (url) => !url.startsWith(origin + '/') && !/^(file|blob|data):/.test(url),
    );
    assert.deepEqual(foreign, []);
});
