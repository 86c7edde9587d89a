// zx81tape.html in Debian's chromium, headless, driven as a person would by
// its stable ids: served from 127.0.0.1 by a small server of the test's own,
// and opened from file://. What it offers for download is compared byte for
// byte with the native zx81save, and what it says of a program with what the
// native zx81load says of its tape. Screenshots of the phone and the desktop
// size, in each state the Save part can be in, are left in
// build-web/web-results/ to be looked at.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { DESKTOP, PHONE, close_browser, launch_chromium, open_page_in, serve_page } from './browser.mjs';
import {
    HELLO, path_from_environment, program_bytes, random_bytes, run_native, run_native_load,
} from './helpers.mjs';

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
            assert.deepEqual(page.errors, []);
            await page.close();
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
        const basic = run_native_load('--basic', tape, join(folder, 'out.p')).printed.replace(/^.*\n/, '');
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
    const page = await open_page(`${origin}/zx81tape.html`);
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
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('each setting is bounded at its field, and one that is not a number is flagged there', async () => {
    const page = await open_page(`${origin}/zx81tape.html`);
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
    assert.deepEqual(page.errors, []);
    await page.close();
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
        const page = await open_page(`${origin}/zx81tape.html`, viewport);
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
        assert.deepEqual(page.errors, []);
        await page.close();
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
        assert.deepEqual(page.errors, []);
        await page.close();
    }
});

test('a file whose name gives no name: the tape has none, said in plain words, with a name to use', async () => {
    const page = await open_page(`${origin}/zx81tape.html`);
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
        const page = await open_page(`${origin}/zx81tape.html`, viewport);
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
        assert.deepEqual(page.errors, []);
        await page.close();
    }
});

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
