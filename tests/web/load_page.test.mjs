// The Load part of zx81tape.html in Debian's headless chromium, driven as a
// person would by its stable ids: the microphone for real (chromium's fake
// capture device plays hello.p's tape, made by zx81save and sox), and
// recordings chosen as files. What the page offers for download must be the
// P-files zx81save was given, byte for byte. Screenshots of the phone and
// the desktop size while listening and after a failure are left in
// build-web/web-results/ to be looked at.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { DESKTOP, PHONE, close_browser, launch_chromium, open_page_in, serve_page } from './browser.mjs';
import {
    HELLO, RAW_INPUT, path_from_environment, program_bytes, read_wav, run_native, run_native_load, sox,
} from './helpers.mjs';

const html_path = path_from_environment('ZX81TAPE_HTML');
const results = path_from_environment('ZX81TAPE_RESULTS');
const folder = mkdtempSync(join(tmpdir(), 'zx81tape-load-page-'));
const at = (name) => join(folder, name);

const hello = HELLO();
const game = program_bytes(3000, 5);
const hello_raw = run_native('hello.p', hello, ['hello.raw']).stream;
const game_raw = run_native('game.p', game, ['game.raw', '-fGAME2']).stream;
writeFileSync(at('hello.raw'), hello_raw);
writeFileSync(at('both.raw'), Buffer.concat([hello_raw, game_raw]));
writeFileSync(at('cut.raw'), hello_raw.subarray(0, Math.floor(hello_raw.length * 0.6)));
// The microphone's tape: what a sound card records, 16-bit at 48 kHz.
sox(...RAW_INPUT, at('hello.raw'), '-r', '48000', '-b', '16', at('hello-48000.wav'));
sox(...RAW_INPUT, at('both.raw'), '-r', '44100', '-b', '16', at('both.wav'));
sox(...RAW_INPUT, at('cut.raw'), '-r', '44100', '-b', '16', at('cut.wav'));

let server;
let origin;
let browser;
let context;

before(async () => {
    mkdirSync(results, { recursive: true });
    ({ server, origin } = await serve_page(html_path));
    browser = await launch_chromium([
        // The microphone: allowed without asking, and fed from the file,
        // which chromium plays again and again, as a tape played twice.
        '--use-fake-ui-for-media-stream',
        '--use-fake-device-for-media-stream',
        `--use-file-for-fake-audio-capture=${at('hello-48000.wav')}`,
    ]);
    context = browser.context;
});

after(async () => {
    if (browser)
        await close_browser(browser, server);
    rmSync(folder, { recursive: true, force: true });
});

// A screenshot of the Load part alone (its two sections), at full size.
async function screenshot_load_part(page, path) {
    const clip = await page.evaluate(() => {
        const first = document.getElementById('load').getBoundingClientRect();
        const last = document.getElementById('found').getBoundingClientRect();
        const top = Math.min(first.top, last.top) + window.scrollY - 8;
        const bottom = Math.max(first.bottom, last.bottom) + window.scrollY + 8;
        return { x: 0, y: Math.max(0, top), width: document.documentElement.clientWidth, height: bottom - top };
    });
    await page.screenshot({ path, fullPage: true, clip });
}

const open_page = (viewport = PHONE, address = `${origin}/zx81tape.html`) => open_page_in(context, address, viewport);

// Chooses a recording as the file dialog would and waits until it is heard.
async function hear_file(page, path, name = path.split('/').at(-1)) {
    await page.setInputFiles('#load-file', { name, mimeType: 'application/octet-stream', buffer: readFileSync(path) });
    await page.waitForSelector('#load-programs[data-finished="true"]', { timeout: 60000 });
}

// The programs in the list: name and verdict.
async function listed(page) {
    return page.$$eval('#load-programs > li', (items) => items.map((li) => `${li.dataset.name} ${li.dataset.loads}`));
}

// The bytes behind a program's download link, as the browser saves them.
async function download(page, name) {
    const link = `#load-programs > li[data-name="${name}"] a.load-p`;
    const [file] = await Promise.all([page.waitForEvent('download'), page.click(link)]);
    return { name: file.suggestedFilename(), bytes: readFileSync(await file.path()) };
}

// The programs that zx81load --list finds on a recording, as the page lists
// them: name and verdict.
function listed_by_native(path) {
    const { printed } = run_native_load('--list', path);
    const programs = [];
    for (const line of printed.split('\n')) {
        const program = /^program \d+: (.*)$/.exec(line);
        if (program)
            programs.push(program[1]);
        const length = /^ {2}length {4}.*, (loads|does not load)$/.exec(line);
        if (length)
            programs[programs.length - 1] += length[1] === 'loads' ? ' true' : ' false';
    }
    return programs;
}

test('Listen: the tape from the microphone, HELLO while it plays, Stop, the take heard as zx81load hears it', async () => {
    // Served, the sound comes through an AudioWorklet; from file://, which
    // cannot load a worklet from a Blob, through a ScriptProcessor.
    for (const [size, viewport, address] of [
        ['390x844', PHONE, () => `${origin}/zx81tape.html`],
        ['1280x800', DESKTOP, () => pathToFileURL(html_path).href],
    ]) {
        const page = await open_page(viewport, address());
        assert.equal(await page.isDisabled('#load-stop'), true);
        await page.click('#load-listen');
        // The tape plays again and again. Chromium's fake capture device
        // drops 10 ms of sound now and then, more often on a busy machine,
        // and a pass with such a gap fails as it would on the ZX81; so the
        // page listens until a pass loads or six passes have been heard.
        const named = '#load-programs > li[data-name="HELLO"]';
        await page.waitForSelector(named, { timeout: 30000 });
        assert.equal(await page.isEnabled('#load-stop'), true, 'still listening when HELLO appears');
        await screenshot_load_part(page, join(results, `zx81tape-listening-${size}.png`));
        await page.waitForFunction((selector) => {
            const passes = document.querySelectorAll(selector);
            const loaded = [...passes].filter((item) => item.dataset.loads === 'true');
            return (passes.length >= 2 && loaded.length >= 1) || passes.length >= 6;
        }, named, { timeout: 90000 });
        await page.click('#load-stop');
        await page.waitForSelector('#load-programs[data-finished="true"]');
        const heard = await listed(page);
        assert.deepEqual(heard.filter((line) => line.endsWith(' true') && line !== 'HELLO true'), []);

        // The take: a WAV at the context's rate that holds the tape, and
        // what the page heard is what zx81load hears on it, gaps and all.
        const [file] = await Promise.all([page.waitForEvent('download'), page.click('#load-take')]);
        const take_path = at(`take-${size}.wav`);
        writeFileSync(take_path, readFileSync(await file.path()));
        const take = read_wav(readFileSync(take_path));
        assert.ok(take.rate >= 8000);
        assert.ok(take.samples.length / take.rate > 4, 'the take holds the tape');
        assert.ok(take.samples.some((sample) => Math.abs(sample) > 0.3), 'the take holds the pulses');
        assert.deepEqual(heard, listed_by_native(take_path));

        // A pass that loaded is hello.p, byte for byte.
        if (heard.includes('HELLO true')) {
            const program = await download(page, 'HELLO');
            assert.equal(program.name, 'HELLO.p');
            assert.ok(program.bytes.equals(hello), 'HELLO.p is not examples/hello.p');
        }
        assert.deepEqual(page.errors, []);
        await page.close();
    }
});

test('a recording with two programs: both listed, both downloadable, byte for byte', async () => {
    const page = await open_page(DESKTOP);
    await hear_file(page, at('both.wav'));
    assert.deepEqual(await listed(page), ['HELLO true', 'GAME2 true']);
    // Beside its download, what the program holds, as LIST shows it.
    assert.equal(await page.textContent('#load-programs > li[data-name="HELLO"] pre.load-basic'),
        '10 PRINT "HELLO, WORLD"\n20 GOTO 10\n');
    for (const [name, bytes] of [['HELLO', hello], ['GAME2', game]]) {
        const program = await download(page, name);
        assert.equal(program.name, `${name}.p`);
        assert.ok(program.bytes.equals(bytes), `${name}.p differs`);
    }
    assert.match(await page.textContent('#load-message'), /^2 programs found: 2 load\.$/);

    // Verify against hello.p: HELLO is the same, GAME2 is not.
    await page.click('#load-advanced summary');
    await page.setInputFiles('#load-verify', { name: 'hello.p', mimeType: 'application/octet-stream', buffer: hello });
    await page.waitForSelector('#load-programs .verify');
    const verdicts = await page.$$eval('#load-programs .verify', (lines) => lines.map((line) => line.textContent));
    assert.equal(verdicts[0], 'HELLO: 176 bytes, the same as hello.p');
    assert.match(verdicts[1], /^zx81load: both\.wav: does not match hello\.p: byte \d+ loaded as 0x[0-9A-F]{2}, the file holds 0x[0-9A-F]{2}$/);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('a recording cut inside the data: the failure and its place, nothing to download', async () => {
    for (const [size, viewport] of [['390x844', PHONE], ['1280x800', DESKTOP]]) {
        const page = await open_page(viewport);
        await hear_file(page, at('cut.wav'));
        assert.deepEqual(await listed(page), ['HELLO false']);
        const problem = await page.textContent('#load-programs > li .problem');
        assert.match(problem, /^zx81load: cut\.wav: the recording ends inside the program HELLO at byte \d+ of 176$/);
        assert.equal(await page.$$eval('#load-programs a.load-p', (links) => links.length), 0);
        assert.match(await page.textContent('#load-message'), /^1 program found: it does not load\.$/);
        await screenshot_load_part(page, join(results, `zx81tape-load-failed-${size}.png`));
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.equal(overflow, 0, `the page is wider than ${size}`);
        assert.deepEqual(page.errors, []);
        await page.close();
    }
});

test('the raw stream zx81save writes loads', async () => {
    const page = await open_page();
    await hear_file(page, at('hello.raw'));
    assert.deepEqual(await listed(page), ['HELLO true']);
    assert.ok((await download(page, 'HELLO')).bytes.equals(hello));
    await page.close();
});
