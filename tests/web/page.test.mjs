// zx81tape.html in Debian's chromium, headless, driven as a person would by
// its stable ids: served from 127.0.0.1 by a small server of the test's own,
// and opened from file://. What it offers for download is compared byte for
// byte with the native zx81save, and what it says of a program with what the
// native zx81load says of its tape. Screenshots of the phone and the desktop
// size, in each state the Save part can be in, are left in
// build-web/web-results/ to be looked at.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { DESKTOP, PHONE, close_page, page_in_chromium } from './browser.mjs';
import {
    HELLO, path_from_environment, program_bytes, random_bytes, run_native, run_native_load,
} from './helpers.mjs';

const html_path = path_from_environment('ZX81TAPE_HTML');
const results = path_from_environment('ZX81TAPE_RESULTS');
const hello = HELLO();
const native_hello = run_native('hello.p', hello, ['hello.raw']);

mkdirSync(results, { recursive: true });
// Every address the browser asks for, to find any of another host.
const requests = [];
const chromium = page_in_chromium({
    html_path,
    started: (context) => context.on('request', (request) => requests.push(request.url())),
});

// Opens the page at its address, with nothing chosen yet.
const open_page = (address, viewport = PHONE) => chromium.open(viewport, { address });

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
    ['served from 127.0.0.1', () => `${chromium.origin}/zx81tape.html`],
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
            await close_page(page);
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
            await close_page(page);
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
            // The page's own words name the character and the way out; the
            // program's lines and status are kept in a closed fold.
            assert.match(await page.textContent('#save-words'), /cannot save the name MY-GAME: .*"-" is neither/);
            assert.equal(await page.$eval('#save-said', (fold) => fold.open), false);
            assert.equal(await page.$eval('#save-errors', (pre) => pre.closest('details').id), 'save-said');
            assert.doesNotMatch(await page.innerText('#save-message'), /status|option|ZXNAME/);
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
            await close_page(page);
        });
    });
}

// ---- What the page takes, and what it refuses ----------------------------

const SIZES = [
    ['390x844', PHONE],
    ['1280x800', DESKTOP],
];

// Chooses a file and waits until the page has settled on it: a tape made,
// a run refused, or the file refused or kept off tape by its check.
async function choose_any(page, name, bytes) {
    await page.setInputFiles('#save-file', { name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
    await page.waitForFunction(() =>
        !/^(checking|making)…/.test(document.querySelector('#save-duration').textContent));
}

// What the native programs say of a P-file: zx81save makes its tape, and
// zx81load --list and --basic hear it; the check's line and the listing.
function native_verdict(bytes) {
    const folder = mkdtempSync(join(tmpdir(), 'zx81tape-page-check-'));
    try {
        const tape = join(folder, 'tape.raw');
        writeFileSync(tape, run_native('check.p', bytes, ['check.raw', '-fCHECK']).stream);
        const check = /^ {2}check {5}(.*)$/m.exec(run_native_load('--list', tape).printed)[1];
        // The line of a program that loads comes before its listing; a
        // program with faults is no load, and its listing stands alone.
        const basic = run_native_load('--basic', tape, join(folder, 'out.p')).printed.replace(/^CHECK: \d+ bytes\n/, '');
        return { check, basic };
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
}

// hello.p with its VERSN not 0 and NXTLIN inside its second line: two faults.
const hello_faulty = (() => {
    const bytes = Buffer.from(hello);
    bytes[0] = 1;
    bytes[0x20] = 0x99;
    return bytes;
})();

// Counts the sizes of the reads of a file, so that a test sees how much of
// it the page read.
const COUNT_READS = () => {
    const read = Blob.prototype.arrayBuffer;
    window.read_sizes = [];
    Blob.prototype.arrayBuffer = function () {
        window.read_sizes.push(this.size);
        return read.call(this);
    };
};

test('a file is checked as a ZX81 program before a tape is made of it', async () => {
    const page = await open_page(`${chromium.origin}/zx81tape.html`);
    await page.addInitScript(COUNT_READS);
    await page.reload();

    // A sound program: its listing and RAM as zx81load says them of its
    // tape, no problems, and the tape at once.
    await choose(page, 'hello.p', hello);
    const native = native_verdict(hello);
    assert.equal(await page.isHidden('#save-problems'), true);
    assert.equal(await page.textContent('#save-basic pre'), native.basic);
    const ram = /^The program (.*)\.$/.exec(await page.textContent('#save-ram'))[1];
    assert.equal(native.check, `sound; ${ram}`);

    // A program reaching above 0x8000, where a 16K machine's RAMTOP stands
    // after power-on: the RAM line says what to type before LOAD.
    await choose_any(page, 'big.p', program_bytes(20_000, 9));
    assert.match(await page.textContent('#save-ram'),
        /^The program needs \d+ bytes .*: more than a 16K ZX81 loads; with more RAM, POKE 16389,\d+ and NEW before LOAD\.$/);

    // Two faults: each in the words zx81load's check gives, with its byte
    // and address; no tape until asked for, and then the native one.
    await choose_any(page, 'faulty.p', hello_faulty);
    const faulty = native_verdict(hello_faulty);
    const findings = await page.$$eval('#save-findings li', (items) => items.map((item) => item.textContent));
    assert.equal(findings.length, 2);
    for (const finding of findings) {
        const [, offset, address, text] = /^byte (\d+) \(address (0x[0-9A-F]{4})\): (.*)$/.exec(finding);
        assert.ok(faulty.check.includes(`offset ${offset} (${address}): ${text}`), finding);
    }
    assert.equal(await page.textContent('#save-basic pre'), faulty.basic);
    assert.equal(await page.getAttribute('#save-raw', 'href'), null);
    assert.equal(await page.isDisabled('#save-play'), true);
    for (const [size, viewport] of SIZES) {
        await page.setViewportSize(viewport);
        await page.screenshot({ path: join(results, `zx81tape-problems-${size}.png`), fullPage: true });
    }
    await page.setViewportSize(PHONE);
    const raw = await raw_after(page, () => page.click('#save-anyway'));
    assert.ok(raw.equals(run_native('faulty.p', hello_faulty, ['faulty.raw']).stream), 'the tape made anyway');
    assert.equal(await page.isHidden('#save-anyway'), true);

    // Each row: a file the ZX81 cannot hold or that holds nothing, refused at
    // once with its own words, with no tape and no way to make one.
    for (const row of [
        // 5 MB of noise: refused by its size, without reading it.
        { name: 'noise.p', bytes: random_bytes(5_000_000, 3), words: /5,000,000 bytes.*at most 49,143 bytes/ },
        // One byte more than the ZX81's memory from 0x4009 holds.
        { name: 'long.p', bytes: random_bytes(49_144, 4), words: /49,144 bytes.*at most 49,143 bytes/ },
        // Nothing at all: until now a tape of silence and a name.
        { name: 'empty.p', bytes: new Uint8Array(0), words: /empty: it holds no program/ },
    ]) {
        await choose_any(page, row.name, row.bytes);
        assert.match(await page.textContent('#save-problems'), row.words, row.name);
        assert.equal(await page.isHidden('#save-anyway'), true, row.name);
        assert.equal(await page.isHidden('#save-basic'), true, row.name);
        assert.equal(await page.getAttribute('#save-raw', 'href'), null, row.name);
        assert.equal(await page.isDisabled('#save-play'), true, row.name);
        if (row.name === 'noise.p') {
            for (const [size, viewport] of SIZES) {
                await page.setViewportSize(viewport);
                await page.screenshot({ path: join(results, `zx81tape-too-long-${size}.png`), fullPage: true });
            }
            await page.setViewportSize(PHONE);
        }
    }

    // The longest file a ZX81 holds is read whole and checked: noise is
    // not laid out as a program.
    await choose_any(page, 'longest.p', random_bytes(49_143, 5));
    assert.match(await page.textContent('#save-problems-words'), /not laid out as the ZX81 keeps a program/);
    assert.equal(await page.isVisible('#save-anyway'), true);
    const reads = await page.evaluate(() => window.read_sizes);
    assert.ok(reads.length > 0 && reads.every((size) => size <= 49_143), `reads of ${reads.join(', ')} bytes`);
    await close_page(page);
});

test('each setting is bounded at its field, and one that is not a number is flagged there', async () => {
    const page = await open_page(`${chromium.origin}/zx81tape.html`);
    await choose(page, 'hello.p', hello);
    await page.click('#save-advanced summary');
    const set = async (id, value) => {
        await page.fill(id, value);
        await page.press(id, 'Tab');
    };
    // Each row: a field, what is typed, and what the field says of it.
    for (const row of [
        // The lead-in that froze the page for a minute and ended in a
        // RangeError with "Making the tape…" left on screen.
        { id: '#save-intro', value: '99999999', says: /out of range: type 0 to 300/ },
        // Text that zx81save reads as 0.
        { id: '#save-outro', value: 'abc', says: /"abc" is not a whole number/ },
        // A sign: zx81save would read no gap at all.
        { id: '#save-gap-one', value: '-5', says: /not a whole number/ },
        // No silence before a bit: its pulses would run into the last bit's.
        { id: '#save-gap-zero', value: '0', says: /out of range: type 1 to 300/ },
        // One past the largest rate: from 100 on, every bit has its extra sample.
        { id: '#save-rate-one', value: '1001', says: /out of range: type 0 to 1000/ },
        // An emptied field.
        { id: '#save-rate-zero', value: '', says: /Type a number from 0 to 1000/ },
    ]) {
        await set(row.id, row.value);
        assert.equal(await page.getAttribute(row.id, 'aria-invalid'), 'true', `${row.id} ${row.value}`);
        assert.match(await page.textContent(`${row.id}-error`), row.says, `${row.id} ${row.value}`);
        assert.equal(await page.isVisible(`${row.id}-error`), true);
        assert.equal(await page.getAttribute('#save-raw', 'href'), null, `a tape with ${row.id} ${row.value}`);
        assert.match(await page.textContent('#save-duration'), /^no tape: see Advanced$/);
    }
    for (const [size, viewport] of SIZES) {
        await page.setViewportSize(viewport);
        await page.screenshot({ path: join(results, `zx81tape-settings-${size}.png`), fullPage: true });
    }
    await page.setViewportSize(PHONE);

    // Every bound itself is taken, and makes the command line's tape.
    const edges = [['#save-intro', '300'], ['#save-outro', '0'], ['#save-gap-one', '300'], ['#save-gap-zero', '1'],
        ['#save-rate-one', '1000'], ['#save-rate-zero', '0']];
    for (const [id, value] of edges.slice(0, -1))
        await set(id, value);
    const raw = await raw_after(page, () => set(...edges.at(-1)));
    assert.ok(raw.equals(run_native('hello.p', hello, ['hello.raw', 'i=300', 'o=0', 'p=300', 'q=1', '1=1000', '0=0']).stream));
    assert.equal(await page.$$eval('.settings [aria-invalid]', (fields) => fields.length), 0);
    assert.equal(await page.$$eval('.field-error:not([hidden])', (lines) => lines.length), 0);
    await close_page(page);
});

// Wraps the page's Worker so that a test can hold back what the next tape
// Workers say after their first progress, as a slow device would, and count
// the Workers made and ended; and counts the runs of zx81save on the page's
// own thread.
const WATCH_WORKERS = () => {
    const Original = window.Worker;
    window.workers = { made: 0, hold: 0, held_ended: 0 };
    window.Worker = class extends Original {
        constructor(...args) {
            super(...args);
            ++window.workers.made;
            const hold = window.workers.hold > 0;
            if (hold)
                --window.workers.hold;
            this.held = hold;
            let progressed = false;
            this.addEventListener('message', (event) => {
                if (hold && progressed)
                    event.stopImmediatePropagation();
                progressed ||= event.data.done > 0;
            });
        }

        terminate() {
            if (this.held)
                ++window.workers.held_ended;
            super.terminate();
        }
    };
    window.runs_here = 0;
    let create;
    Object.defineProperty(window, 'createZx81save', {
        configurable: true,
        get: () => create && ((...args) => (++window.runs_here, create(...args))),
        set: (value) => {
            create = value;
        },
    });
};

test('a tape is made off the page\'s thread: its progress shows, Stop ends it, and another file can be chosen', async () => {
    const long = program_bytes(49_143, 6);
    for (const [size, viewport] of SIZES) {
        const page = await open_page(`${chromium.origin}/zx81tape.html`, viewport);
        await page.addInitScript(WATCH_WORKERS);
        await page.reload();
        await choose(page, 'hello.p', hello);
        assert.equal(await page.evaluate(() => window.runs_here), 0, 'zx81save ran on the page\'s thread');
        assert.ok(await page.evaluate(() => window.workers.made) >= 1);

        // The longest program at the longest gaps, held after its first
        // progress: the page shows how far it got and answers meanwhile.
        await choose_any(page, 'long.p', long);
        await page.click('#save-advanced summary');
        await page.fill('#save-gap-one', '300');
        await page.fill('#save-gap-zero', '300');
        await page.evaluate(() => {
            window.workers.hold = 1;
        });
        await page.click('#save-anyway');
        await page.waitForSelector('#save-working:not([hidden])');
        const done = await page.$eval('#save-making', (bar) => bar.value);
        assert.ok(done > 0 && done < 1, `progress ${done}`);
        assert.equal(await page.isDisabled('#save-play'), true);
        assert.equal(await page.getAttribute('#save-raw', 'href'), null);
        await page.screenshot({ path: join(results, `zx81tape-making-${size}.png`), fullPage: true });
        await page.evaluate(() => window.scrollTo(0, 400));
        assert.equal(await page.evaluate(() => window.scrollY), 400, 'the page does not scroll');

        await page.click('#save-cancel');
        assert.equal(await page.isHidden('#save-working'), true);
        assert.equal(await page.textContent('#save-duration'), 'stopped');
        assert.equal(await page.evaluate(() => window.workers.held_ended), 1, 'the Worker goes on');
        assert.equal(await page.getAttribute('#save-raw', 'href'), null);

        // Held again after a setting changed, and another file chosen
        // meanwhile: its tape comes, and the held one is ended.
        await page.evaluate(() => {
            window.workers.hold = 1;
        });
        await page.fill('#save-gap-one', '299');
        await page.press('#save-gap-one', 'Tab');
        await page.waitForSelector('#save-working:not([hidden])');
        await choose(page, 'hello.p', hello);
        assert.equal(await page.evaluate(() => window.workers.held_ended), 2, 'the held Worker goes on');
        assert.ok((await download(page, '#save-raw')).bytes.equals(
            run_native('hello.p', hello, ['hello.raw', 'p=299', 'q=300']).stream));
        assert.equal(await page.evaluate(() => window.runs_here), 0, 'zx81save ran on the page\'s thread');
        await close_page(page);
    }
});

test('where no Worker can be made, the tape is made on the page\'s thread', async () => {
    // Each row: how the browser refuses the Worker.
    for (const refuse of [
        // The constructor throws, as for a page a browser keeps from Workers.
        () => {
            window.Worker = class {
                constructor() {
                    throw new DOMException('refused', 'SecurityError');
                }
            };
        },
        // The Worker is made but its script fails before it says a word.
        () => {
            const Original = window.Worker;
            window.Worker = class extends Original {
                constructor() {
                    super(URL.createObjectURL(new Blob(['throw new Error("refused")'], { type: 'text/javascript' })));
                }
            };
        },
    ]) {
        const page = await open_page(pathToFileURL(html_path).href);
        await page.addInitScript(WATCH_WORKERS);
        await page.addInitScript(refuse);
        await page.reload();
        await choose(page, 'hello.p', hello);
        assert.ok((await download(page, '#save-raw')).bytes.equals(native_hello.stream), refuse.toString());
        assert.ok(await page.evaluate(() => window.runs_here) >= 1, 'not made on the page\'s thread');
        await close_page(page);
    }
});

test('a file whose name gives no name: the tape has none, said in plain words, with a name to use', async () => {
    const page = await open_page(`${chromium.origin}/zx81tape.html`);
    await choose(page, '.p', hello);
    assert.ok((await download(page, '#save-raw')).bytes.equals(run_native('.p', hello, ['.raw']).stream));
    assert.match(await page.textContent('#save-words'), /tape has none: LOAD "" loads it/);
    assert.equal(await page.textContent('#save-suggest'), 'PROGRAM');
    assert.doesNotMatch(await page.innerText('#save-message'), /option|ZXNAME/);
    const raw = await raw_after(page, () => page.click('#save-suggest'));
    assert.ok(raw.equals(run_native('.p', hello, ['.raw', '-fPROGRAM']).stream));
    assert.equal(await page.isHidden('#save-message'), true);
    await page.close();
});

test('on a phone: the switch to the Load part is at the top, a disabled Play looks disabled, the clock adds up', async () => {
    for (const [size, viewport] of SIZES) {
        const page = await open_page(`${chromium.origin}/zx81tape.html`, viewport);
        // The switch is in the first screen, and the part in view is marked.
        const top = await page.$eval('#show-load', (link) => link.getBoundingClientRect().bottom);
        assert.ok(top < 200, `the switch ends ${top} pixels down`);
        assert.equal(await page.getAttribute('#show-save', 'aria-current'), 'location');
        await page.click('#show-load');
        await page.waitForFunction(() => document.querySelector('#show-load').getAttribute('aria-current') === 'location');
        // The Load part's title is in view, below the switch, which stays.
        const { title, bar } = await page.evaluate(() => ({
            title: document.querySelector('#load-title').getBoundingClientRect().top,
            bar: document.querySelector('#parts').getBoundingClientRect(),
        }));
        assert.ok(bar.top === 0 && title >= bar.bottom && title < 300, `title at ${title}, switch ${bar.top} to ${bar.bottom}`);
        assert.equal(await page.getAttribute('#show-save', 'aria-current'), null);
        await page.screenshot({ path: join(results, `zx81tape-load-part-${size}.png`) });
        await page.click('#show-save');
        await page.waitForFunction(() => document.querySelector('#show-save').getAttribute('aria-current') === 'location');

        // A disabled Play is grey like the disabled Stop beside it, not red.
        const looks = (id) => page.$eval(id, (button) => getComputedStyle(button).backgroundColor);
        assert.equal(await looks('#save-play'), await looks('#save-stop'));
        await choose(page, 'hello.p', hello);
        assert.notEqual(await looks('#save-play'), await looks('#save-stop'));

        // hello.p plays 6.1 seconds, shown as 0:06: the time played and the
        // time left add up to it all the way through.
        assert.equal(await page.textContent('#save-time'), '0:00 played, 0:06 left');
        const seconds = (text) => text.split(':').reduce((minutes, part) => minutes * 60 + Number(part), 0);
        const times = new Set();
        await page.click('#save-play');
        await page.evaluate(() => new Promise((resolve) => {
            const watch = new MutationObserver(() => {
                (window.times ||= []).push(document.querySelector('#save-time').textContent);
                if (document.querySelector('#save-play').disabled === false)
                    resolve(watch.disconnect());
            });
            watch.observe(document.querySelector('#save-time'), { childList: true, characterData: true, subtree: true });
            watch.observe(document.querySelector('#save-play'), { attributes: true });
        }));
        for (const text of await page.evaluate(() => window.times))
            times.add(text);
        assert.ok(times.size >= 3, [...times].join(' | '));
        for (const text of times) {
            const [, played, left] = /^(\d+:\d\d) played, (\d+:\d\d) left$/.exec(text);
            assert.equal(seconds(played) + seconds(left), 6, text);
        }
        await close_page(page);
    }
});

// ---- Tapes of several programs: .p81 and TZX ------------------------------

// hello.p with the words of its PRINT spelled otherwise, a letter for a
// letter: a sound program of the same length and other bytes, so that the
// programs of a tape are told apart by their bytes as well as their names.
function hello_saying(words) {
    const bytes = Buffer.from(hello);
    const at = bytes.indexOf(Buffer.from([0x2d, 0x2a, 0x31, 0x31, 0x34])); // HELLO in the ZX81's codes
    assert.ok(at > 0 && words.length === 5);
    for (let i = 0; i < 5; ++i)
        bytes[at + i] = 0x26 + words.charCodeAt(i) - 65; // A is 0x26
    return bytes;
}

const THREE_PROGRAMS = [
    { name: 'ONE', bytes: hello },
    { name: 'TWO', bytes: hello_saying('JELLY') },
    { name: 'THREE', bytes: hello_saying('FOLKS') },
];

// zx81save's stream of a program under its name, as the page makes each
// program of a tape.
const native_stream = ({ name, bytes }) => run_native(`${name}.p`, bytes, [`${name}.raw`, `-f${name}`]).stream;

// The silence between two programs: 2 seconds at 22050 samples a second.
const PAUSE = Buffer.alloc(44_100, 128);

// The tape files an archive keeps a tape of several programs in: the
// programs played one after another by the native zx81save, heard by the
// native zx81load into a .p81 and into a TZX, as tests/load/tape_files.sh
// makes them.
const tape_files = (() => {
    const folder = mkdtempSync(join(tmpdir(), 'zx81tape-page-tapes-'));
    try {
        const tape = join(folder, 'tape.raw');
        writeFileSync(tape, Buffer.concat(THREE_PROGRAMS.map((program) =>
            run_native(`${program.name}.p`, program.bytes, [`${program.name}.raw`]).stream)));
        const files = {};
        for (const kind of ['p81', 'tzx']) {
            const run = run_native_load(tape, join(folder, `tape.${kind}`));
            assert.equal(run.status, 0, run.errors);
            files[kind] = readFileSync(join(folder, `tape.${kind}`));
        }
        return files;
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
})();

// What the native zx81load hears on a WAV: the programs --list names, with
// whether each loads, and the bytes of each as LOAD "NAME" takes them.
function native_hearing(wav) {
    const folder = mkdtempSync(join(tmpdir(), 'zx81tape-page-wav-'));
    try {
        const path = join(folder, 'tape.wav');
        writeFileSync(path, wav);
        const listed = [...run_native_load('--list', path).printed.matchAll(/^program \d+: (\S+)\n {2}length .*, (loads|does not load)$/gm)]
            .map(([, name, verdict]) => ({ name, loads: verdict === 'loads' }));
        const bytes = {};
        for (const { name } of listed) {
            const out = join(folder, `${name}.p`);
            const run = run_native_load('--name', name, path, out);
            assert.equal(run.status, 0, run.errors);
            bytes[name] = readFileSync(out);
        }
        return { listed, bytes };
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
}

// Runs the command lines the page shows, with the native programs, in a
// folder holding only the file they name; returns the tape they make, named
// after that file.
function run_commands(lines, name, bytes) {
    const folder = mkdtempSync(join(tmpdir(), 'zx81tape-page-commands-'));
    try {
        writeFileSync(join(folder, name), bytes);
        const native = dirname(path_from_environment('ZX81SAVE_NATIVE'));
        const run = spawnSync('sh', ['-e', '-c', lines], {
            cwd: folder, encoding: 'utf8', env: { ...process.env, PATH: `${native}:${process.env.PATH}` },
        });
        assert.equal(run.status, 0, `${lines}\n${run.stderr}`);
        return readFileSync(join(folder, name.replace(/\.[^.]*$/, '.raw')));
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
}

// The page's own Load part on the WAV its Save part made: the programs it
// lists, the P-file of each, and the .p81 and TZX it offers of them all.
async function heard_by_page(page, wav) {
    await page.setInputFiles('#load-file', { name: 'tape.wav', mimeType: 'audio/wav', buffer: wav });
    await page.waitForSelector('#load-programs[data-finished="true"]', { timeout: 60000 });
    const listed = await page.$$eval('#load-programs > li', (items) => items.map((li) => `${li.dataset.name} ${li.dataset.loads}`));
    const bytes = {};
    for (const name of listed.map((line) => line.split(' ')[0]))
        bytes[name] = (await download(page, `#load-programs > li[data-name="${name}"] a.load-p`)).bytes;
    const p81 = await download(page, '#load-p81');
    const tzx = await download(page, '#load-tzx');
    return { listed, bytes, p81, tzx };
}

// A TZX read back by the native zx81load into a .p81.
function p81_of_tzx(tzx) {
    const folder = mkdtempSync(join(tmpdir(), 'zx81tape-page-tzx-'));
    try {
        writeFileSync(join(folder, 'heard.tzx'), tzx);
        const run = run_native_load(join(folder, 'heard.tzx'), join(folder, 'heard.p81'));
        assert.equal(run.status, 0, run.errors);
        return readFileSync(join(folder, 'heard.p81'));
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
}

const queue_names = (page) => page.$$eval('#save-queue > li', (items) => items.map((item) => item.dataset.name));

// Presses a button of the program called name in the queue.
const press = (page, name, button) => page.click(`#save-queue > li[data-name="${name}"] .${button}`);

for (const kind of ['p81', 'tzx']) {
    test(`a .${kind} of three programs: listed, moved and cut; its WAV is the native streams with the pause between, and loads each back byte for byte`, async () => {
        for (const [size, viewport] of SIZES) {
            const page = await open_page(`${chromium.origin}/zx81tape.html`, viewport);
            await choose(page, `tape.${kind}`, tape_files[kind]);

            // Each program with its name, length and the check zx81load
            // gives of it; the name field is not theirs.
            assert.deepEqual(await queue_names(page), ['ONE', 'TWO', 'THREE']);
            const lengths = await page.$$eval('#save-queue .queue-length', (spans) => spans.map((span) => span.textContent));
            assert.deepEqual(lengths, THREE_PROGRAMS.map((program) => `${program.bytes.length} bytes`));
            const rams = await page.$$eval('#save-queue .queue-ram', (lines) => lines.map((line) => line.textContent));
            assert.deepEqual(rams, THREE_PROGRAMS.map((program) =>
                `It ${native_verdict(program.bytes).check.replace(/^sound; /, '')}.`));
            assert.equal(await page.isHidden('#save-name'), true);
            assert.equal(await page.isDisabled('#save-queue > li[data-name="ONE"] .queue-up'), true);
            assert.equal(await page.isDisabled('#save-queue > li[data-name="THREE"] .queue-down'), true);
            let raw = (await download(page, '#save-raw')).bytes;
            const [one, two, three] = THREE_PROGRAMS.map(native_stream);
            assert.ok(raw.equals(Buffer.concat([one, PAUSE, two, PAUSE, three])), 'the tape of the file\'s order');
            await page.screenshot({ path: join(results, `zx81tape-queue-${kind}-${size}.png`), fullPage: true });
            assert.equal(await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth), 0,
                `the queue is wider than ${size}`);

            // The whole tape through the page and back: its Load part hears
            // the WAV, and gives the three programs byte for byte, and all
            // of them as the .p81 that zx81load writes and as a TZX of them.
            if (viewport === DESKTOP) {
                const back = await heard_by_page(page, (await download(page, '#save-wav')).bytes);
                assert.deepEqual(back.listed, ['ONE true', 'TWO true', 'THREE true']);
                for (const program of THREE_PROGRAMS)
                    assert.ok(back.bytes[program.name].equals(program.bytes), `${program.name}.p differs`);
                assert.equal(back.p81.name, 'tape.p81');
                assert.ok(back.p81.bytes.equals(tape_files.p81), 'the page\'s .p81 is not zx81load\'s');
                assert.equal(back.tzx.name, 'tape.tzx');
                assert.ok(p81_of_tzx(back.tzx.bytes).equals(tape_files.p81), 'the page\'s TZX holds other programs');
                await page.screenshot({ path: join(results, `zx81tape-load-tape-files-${size}.png`), fullPage: true });
            }

            // THREE a place up, ONE a place down, TWO out: THREE, ONE.
            raw = await raw_after(page, () => press(page, 'THREE', 'queue-up'));
            assert.deepEqual(await queue_names(page), ['ONE', 'THREE', 'TWO']);
            assert.ok(raw.equals(Buffer.concat([one, PAUSE, three, PAUSE, two])), 'THREE moved up');
            await raw_after(page, () => press(page, 'ONE', 'queue-down'));
            const before_cut = await page.getAttribute('#save-raw', 'href');
            await press(page, 'TWO', 'queue-remove');
            await settled(page, before_cut);
            assert.deepEqual(await queue_names(page), ['THREE', 'ONE']);
            // The keyboard stays in the queue: on the program next to the
            // one taken out.
            assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Remove: ONE');
            raw = (await download(page, '#save-raw')).bytes;
            assert.ok(raw.equals(Buffer.concat([three, PAUSE, one])), 'THREE, ONE');

            // The command lines shown make the same tape.
            const made = run_commands(await page.textContent('#save-command'), `tape.${kind}`, tape_files[kind]);
            assert.ok(made.equals(raw), 'the command lines make another tape');

            const wav = (await download(page, '#save-wav')).bytes;
            assert.equal(wav.length, 44 + raw.length + (raw.length % 2));
            assert.ok(wav.subarray(44, 44 + raw.length).equals(raw), 'the WAV data is the raw tape');
            const heard = native_hearing(wav);
            assert.deepEqual(heard.listed, [{ name: 'THREE', loads: true }, { name: 'ONE', loads: true }]);
            assert.ok(heard.bytes.THREE.equals(THREE_PROGRAMS[2].bytes), 'THREE loads back otherwise');
            assert.ok(heard.bytes.ONE.equals(THREE_PROGRAMS[0].bytes), 'ONE loads back otherwise');

            // Playing marks the program the tape is at.
            await page.click('#save-play');
            await page.waitForSelector('#save-queue > li.playing[data-name="THREE"]');
            await page.screenshot({ path: join(results, `zx81tape-queue-playing-${size}.png`), fullPage: true });
            await page.click('#save-stop');
            assert.equal(await page.$$eval('#save-queue > li.playing', (items) => items.length), 0);
            await close_page(page);
        }
    });
}

// Drops a file on the page as a file manager would.
async function drop(page, name, bytes) {
    await page.evaluate(({ name, bytes }) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(bytes)], name));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, { name, bytes: [...bytes] });
}

test('what a tape file says beside its programs: its reason when it cannot be read, the surplus of a .81, faults, pulses not the ZX81\'s', async () => {
    const page = await open_page(`${chromium.origin}/zx81tape.html`);
    // Each row: a file the tape files' library refuses; the page gives the
    // reason the native zx81load gives.
    for (const row of [
        // A name of 200 characters with no end: the reading stops at 127.
        { name: 'endless.p81', bytes: Buffer.alloc(200, 0x26) },
        // A TZX cut inside the block of its first program.
        { name: 'cut.tzx', bytes: tape_files.tzx.subarray(0, 200) },
    ]) {
        const folder = mkdtempSync(join(tmpdir(), 'zx81tape-page-hostile-'));
        writeFileSync(join(folder, row.name), row.bytes);
        const native = run_native_load(join(folder, row.name), join(folder, 'out.p'));
        rmSync(folder, { recursive: true, force: true });
        const reason = /cannot read: (.*)$/.exec(native.errors.trim())[1];
        await choose_any(page, row.name, row.bytes);
        assert.ok((await page.textContent('#save-problems-words')).includes(`: ${reason}.`), row.name);
        assert.equal(await page.isHidden('#save-tape'), true, row.name);
        assert.equal(await page.getAttribute('#save-raw', 'href'), null, row.name);
        if (row.name === 'endless.p81') {
            for (const [size, viewport] of SIZES) {
                await page.setViewportSize(viewport);
                await page.screenshot({ path: join(results, `zx81tape-unreadable-${size}.png`), fullPage: true });
            }
            await page.setViewportSize(PHONE);
        }
    }

    // A .81 dropped with 3 bytes after E_LINE: it goes on tape by its name,
    // its tape is the program's alone, and the page says so.
    await drop(page, 'game.81', Buffer.concat([hello, Buffer.from('XYZ')]));
    await page.waitForFunction(() => document.querySelector('#save-raw').hasAttribute('href'));
    assert.match(await page.textContent('#save-surplus'), /the 3 bytes after it, which the machine never loads, are left off the tape/);
    assert.ok((await download(page, '#save-raw')).bytes.equals(run_native('game.p', hello, ['game.raw']).stream));
    const command = await page.textContent('#save-command');
    assert.equal(command, 'zx81load game.81 game.p\nzx81save game.p game.raw');
    assert.ok(run_commands(command, 'game.81', Buffer.concat([hello, Buffer.from('XYZ')])).equals(
        run_native('game.p', hello, ['game.raw']).stream), 'the command lines make another tape');
    await page.screenshot({ path: join(results, 'zx81tape-surplus-390x844.png'), fullPage: true });

    // A TZX dropped under another name goes on tape by its first bytes; the
    // first program's pulses made longer than the machine waits for
    // between bits: the note on it is zx81load's, and the page's tape of it
    // loads, for zx81save makes its signal anew.
    const odd = Buffer.from(tape_files.tzx);
    const after_zero = odd.indexOf(Buffer.from([0x51, 0x12])); // 4689 T-states: the silence after the first symbol, a 0
    odd.writeUInt16LE(30_000, after_zero);
    const folder = mkdtempSync(join(tmpdir(), 'zx81tape-page-odd-'));
    writeFileSync(join(folder, 'odd.tzx'), odd);
    const problem = /^program 1: ONE\n.*does not load\n {2}problems {2}(.*)$/m.exec(run_native_load('--list', join(folder, 'odd.tzx')).printed)[1];
    rmSync(folder, { recursive: true, force: true });
    await drop(page, 'tape.dat', odd);
    await page.waitForFunction(() => document.querySelectorAll('#save-queue > li').length === 3 &&
        document.querySelector('#save-raw').hasAttribute('href'));
    assert.ok((await page.textContent('#save-queue > li[data-name="ONE"]')).includes(`(${problem})`), problem);
    assert.equal(await page.$$eval('#save-queue > li', (items) => items.filter((item) => /pulses are not/.test(item.textContent)).length), 1);
    assert.deepEqual(native_hearing((await download(page, '#save-wav')).bytes).listed.map((program) => program.loads), [true, true, true]);

    // A .p81 of a program with faults and a sound one: no tape until the
    // faulty one is put on tape all the same, and then both, in order.
    const p81 = Buffer.concat([Buffer.from([0x26 | 0x80]), hello_faulty, Buffer.from([0x27 | 0x80]), hello]); // A, then B
    await choose_any(page, 'faults.p81', p81);
    assert.deepEqual(await queue_names(page), ['A', 'B']);
    const findings = await page.$$eval('#save-queue > li[data-name="A"] .findings li', (items) => items.length);
    assert.equal(findings, 2);
    assert.equal(await page.getAttribute('#save-raw', 'href'), null);
    assert.equal(await page.textContent('#save-duration'), 'no tape');
    for (const [size, viewport] of SIZES) {
        await page.setViewportSize(viewport);
        await page.screenshot({ path: join(results, `zx81tape-queue-faults-${size}.png`), fullPage: true });
    }
    await page.setViewportSize(PHONE);
    const raw = await raw_after(page, () => press(page, 'A', 'queue-anyway'));
    assert.ok(raw.equals(Buffer.concat([native_stream({ name: 'A', bytes: hello_faulty }), PAUSE,
        native_stream({ name: 'B', bytes: hello })])));
    await close_page(page);
});

test('screenshots at phone and desktop size, with hello.p chosen', async () => {
    for (const [size, viewport] of [
        ['390x844', PHONE],
        ['1280x800', DESKTOP],
    ]) {
        const page = await open_page(`${chromium.origin}/zx81tape.html`, viewport);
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
        (url) => !url.startsWith(chromium.origin + '/') && !/^(file|blob|data):/.test(url),
    );
    assert.deepEqual(foreign, []);
});
