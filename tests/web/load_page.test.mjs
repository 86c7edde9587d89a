// The Load part of zx81tape.html in Debian's headless chromium, driven as a
// person would by its stable ids: the microphone for real (chromium's fake
// capture device plays hello.p's tape, made by zx81save and sox), and
// recordings chosen as files. What the page offers for download must be the
// P-files zx81save was given, byte for byte. One chromium serves every
// test; each waits on the page's own state, never for a fixed time.
// Screenshots of the phone and the desktop size while listening and after a
// failure are left in build-web/web-results/ to be looked at.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { DESKTOP, PHONE, close_page, page_in_chromium } from './browser.mjs';
import {
    HELLO, RAW_INPUT, path_from_environment, sound_program_bytes, read_wav, run_native, run_native_load, run_native_load_in,
    sox, with_dropout, with_timing_noise,
} from './helpers.mjs';

const html_path = path_from_environment('ZX81TAPE_HTML');
const results = path_from_environment('ZX81TAPE_RESULTS');
const folder = mkdtempSync(join(tmpdir(), 'zx81tape-load-page-'));
const at = (name) => join(folder, name);

const hello = HELLO();
const game = sound_program_bytes(3000, 5);
const hello_raw = run_native('hello.p', hello, ['hello.raw']).stream;
const game_raw = run_native('game.p', game, ['game.raw', '-fGAME2']).stream;
writeFileSync(at('hello.raw'), hello_raw);
writeFileSync(at('both.raw'), Buffer.concat([hello_raw, game_raw]));
writeFileSync(at('cut.raw'), hello_raw.subarray(0, Math.floor(hello_raw.length * 0.6)));
// The microphone's tape: what a sound card records, 16-bit at 48 kHz.
sox(...RAW_INPUT, at('hello.raw'), '-r', '48000', '-b', '16', at('hello-48000.wav'));
sox(...RAW_INPUT, at('both.raw'), '-r', '44100', '-b', '16', at('both.wav'));
sox(...RAW_INPUT, at('cut.raw'), '-r', '44100', '-b', '16', at('cut.wav'));
// A dropout of 30 ms inside HELLO's data, then the tape again.
writeFileSync(at('dropout.raw'), Buffer.concat([with_dropout(hello_raw, 2.5, 0.03), hello_raw]));
sox(...RAW_INPUT, at('dropout.raw'), '-r', '44100', '-b', '16', at('dropout.wav'));
// Ten passes of HELLO, each cut a third of a second into its data by the
// next one's silence: ten failures close together in the picture.
writeFileSync(at('fragments.raw'), Buffer.concat(Array(10).fill(hello_raw.subarray(0, 22050 + 8000))));
sox(...RAW_INPUT, at('fragments.raw'), '-r', '44100', '-b', '16', at('fragments.wav'));
// The cut recording squeezed by Ogg Vorbis.
sox(...RAW_INPUT, at('cut.raw'), '-r', '44100', at('cut.ogg'));
// Takes of a sound program (only such a one is called rebuilt), HELLO saved
// as SMALL, each a playing of its own (its own timing: a copy of one playing
// votes once) with dropouts at its own places in the data (1.1 to 5.1 s).
const small = hello;
const small_raw = run_native('small.p', small, ['small.raw', '-fSMALL']).stream;
for (const [name, dropouts, seed] of [
    ['t1.wav', [[2.0, 0.03]], 1],
    ['t2.wav', [[3.0, 0.03]], 2],
    ['t3.wav', [[4.0, 0.03]], 3],
    ['u1.wav', [[2.5, 0.08]], 4],
    ['u2.wav', [[2.5, 0.08], [3.5, 0.03]], 5],
]) {
    writeFileSync(at(`${name}.raw`),
        dropouts.reduce((stream, [from, length]) => with_dropout(stream, from, length), with_timing_noise(small_raw, seed)));
    sox(...RAW_INPUT, at(`${name}.raw`), '-r', '44100', '-b', '16', at(name));
}

mkdirSync(results, { recursive: true });
const chromium = page_in_chromium({
    html_path,
    extra_args: [
        // The microphone: allowed without asking, and fed from the file,
        // which chromium plays again and again, as a tape played over and
        // over. On its way to the page, chromium's capture loses 10 ms of
        // it now and then (the page hears exact zeros there), seldom on an
        // idle machine and in most passes on a busy one.
        '--use-fake-ui-for-media-stream',
        '--use-fake-device-for-media-stream',
        `--use-file-for-fake-audio-capture=${at('hello-48000.wav')}`,
    ],
});
after(() => rmSync(folder, { recursive: true, force: true }));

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

// A microphone that loses nothing: the tape (stream, zx81save's raw stream
// as text of its bytes) played over and over by the page's own audio
// context in place of the device's sound, so that every block the page gets
// is the tape's next. Listen, the AudioWorklet, the hearing and the take are
// the page's own.
const TAPE_AS_MICROPHONE = (stream) => {
    const make_source = AudioContext.prototype.createMediaStreamSource;
    AudioContext.prototype.createMediaStreamSource = function (device) {
        make_source.call(this, device); // the device is asked for all the same
        const tape = new AudioBuffer({ length: stream.length, sampleRate: 22050, numberOfChannels: 1 });
        tape.copyToChannel(Float32Array.from(stream, (c) => (c.charCodeAt(0) - 128) / 128), 0);
        const source = new AudioBufferSourceNode(this, { buffer: tape, loop: true });
        source.start();
        return source;
    };
};

// Sound lost on its way from the microphone: the 30th block that the
// AudioWorklet hands to the page has 3000 samples of exact zeros, as the
// browser fills what capture did not deliver in time.
const LOSE_SOUND = () => {
    const Node = window.AudioWorkletNode;
    window.AudioWorkletNode = class extends Node {
        constructor(...args) {
            super(...args);
            const port = this.port;
            const onmessage = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
            let blocks = 0;
            Object.defineProperty(port, 'onmessage', {
                get: () => onmessage.get.call(port),
                set: (handler) => onmessage.set.call(port, (event) => {
                    if (++blocks === 30)
                        event.data.fill(0, 500, 3500);
                    handler(event);
                }),
            });
        }
    };
};

// Keeps the texts drawn on the Load part's picture since it was last
// cleared, with the span each covers.
const RECORD_LABELS = () => {
    const fill = CanvasRenderingContext2D.prototype.fillText;
    const clear = CanvasRenderingContext2D.prototype.clearRect;
    window.picture_labels = [];
    CanvasRenderingContext2D.prototype.clearRect = function (...args) {
        if (this.canvas.id === 'load-picture')
            window.picture_labels = [];
        return clear.apply(this, args);
    };
    CanvasRenderingContext2D.prototype.fillText = function (text, x, y) {
        if (this.canvas.id === 'load-picture') {
            const width = this.measureText(text).width;
            const left = this.textAlign === 'right' ? x - width : this.textAlign === 'center' ? x - width / 2 : x;
            window.picture_labels.push({ text, y, left, right: left + width });
        }
        return fill.call(this, text, x, y);
    };
};

// A screenshot of one section of the page, at full size.
async function screenshot_section(page, id, path) {
    const clip = await page.evaluate((section) => {
        const box = document.getElementById(section).getBoundingClientRect();
        return { x: 0, y: Math.max(0, box.top + window.scrollY - 8), width: document.documentElement.clientWidth,
            height: box.height + 16 };
    }, id);
    await page.screenshot({ path, fullPage: true, clip });
}

// Listens until the first pass of HELLO has ended, stops, and keeps the
// take as the page offers it for download. Returns the take's path.
async function listen_once(page, folder_for_takes) {
    await page.click('#load-listen');
    await page.waitForSelector('#load-programs[data-finished="false"] > li[data-name="HELLO"]', { timeout: 60000 });
    await page.click('#load-stop');
    await page.waitForSelector('#load-programs[data-finished="true"]');
    const [file] = await Promise.all([page.waitForEvent('download'), page.click('#load-take')]);
    const path = join(folder_for_takes, file.suggestedFilename());
    writeFileSync(path, readFileSync(await file.path()));
    return path;
}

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

// What zx81load --list finds on a recording, as the page lists it: each
// program with its verdict, then each that loads only with the polarity
// turned over (a line of its own from zx81load, an item that fails with
// that advice on the page).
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
        const turned = /^with the polarity (?:inverted|as recorded): (.*), \d+ bytes, [\d.]+ to [\d.]+ seconds, loads;/.exec(line);
        if (turned)
            programs.push(`${turned[1]} false`);
    }
    return programs;
}

// One pass of HELLO's tape, in seconds, as the fake microphone plays it.
const PASS_SECONDS = hello_raw.length / 22050;

test('Listen: the tape from the microphone, HELLO while it plays, Stop, the take heard as zx81load hears it', async (t) => {
    // Served, the sound comes through an AudioWorklet; from file://, which
    // cannot load a worklet from a Blob, through a ScriptProcessor.
    // Served, 3000 samples of the microphone's sound are lost on the way,
    // and the page must say so.
    for (const [size, viewport, options] of [
        ['390x844', PHONE, { script: LOSE_SOUND }],
        ['1280x800', DESKTOP, { address: pathToFileURL(html_path).href }],
    ]) {
        const page = await chromium.open(viewport, options);
        assert.equal(await page.isDisabled('#load-stop'), true);
        await page.click('#load-listen');
        const named = '#load-programs > li[data-name="HELLO"]';
        await page.waitForSelector(named, { timeout: 60000 });
        assert.equal(await page.isEnabled('#load-stop'), true, 'still listening when HELLO appears');
        // zx81save's tape, as chromium's fake capture plays it: a level the
        // hearing decides by its pulses, short of full scale.
        assert.match(await page.textContent('#load-level-words'), /^Good: the page hears this level\./);
        await screenshot_load_part(page, join(results, `zx81tape-listening-${size}.png`));
        // A pass loads only when capture lost none of its data, which no
        // device promises (on a busy machine most passes lose some): the
        // page listens until one loads, or for three passes. A tape that
        // arrives whole is the next test's.
        await page.waitForFunction(([selector, wanted]) => {
            const time = /(\d+):(\d\d) heard$/.exec(document.getElementById('load-time').textContent);
            const seconds = time ? Number(time[1]) * 60 + Number(time[2]) : 0;
            return document.querySelector(`${selector}[data-loads="true"]`) !== null || seconds >= wanted;
        }, [named, 3 * PASS_SECONDS], { timeout: 120000 });
        // What the page has heard when Stop is pressed (whole seconds, as
        // it shows them): the take must hold all of it. Capture may begin
        // inside the leader, so a pass that loads at once can leave a take
        // shorter than a whole pass.
        const seconds_heard = await page.evaluate(() => {
            const time = /(\d+):(\d\d) heard$/.exec(document.getElementById('load-time').textContent);
            return time ? Number(time[1]) * 60 + Number(time[2]) : 0;
        });
        await page.click('#load-stop');
        await page.waitForSelector('#load-programs[data-finished="true"]');
        const heard = await listed(page);
        // Chromium honours the request for the sound as it is.
        assert.equal(await page.isHidden('#load-mic-warning'), true);
        if (size === '390x844') {
            assert.match(await page.textContent('#load-gaps'), /^The sound stopped (once|\d+ times) while listening \(\d+ ms in all, first at \d:\d\d\): this device lost it/);
            await screenshot_load_part(page, join(results, `zx81tape-lost-sound-${size}.png`));
        }

        // The take: a WAV at the context's rate that holds the tape, and
        // what the page heard is what zx81load hears on it, gaps and all.
        const [file] = await Promise.all([page.waitForEvent('download'), page.click('#load-take')]);
        assert.equal(file.suggestedFilename(), 'take-1.wav');
        const take_path = at(`take-${size}.wav`);
        writeFileSync(take_path, readFileSync(await file.path()));
        const take = read_wav(readFileSync(take_path));
        assert.ok(take.rate >= 8000);
        assert.ok(seconds_heard > 0 && take.samples.length / take.rate >= seconds_heard,
            `the take (${take.samples.length / take.rate} s) holds the ${seconds_heard} s heard`);
        assert.ok(take.samples.some((sample) => Math.abs(sample) > 0.3), 'the take holds the pulses');
        assert.deepEqual(heard, listed_by_native(take_path));
        assert.ok(heard.some((line) => line.startsWith('HELLO ')), 'HELLO is heard on the take');

        // Every pass that loaded is hello.p, byte for byte: no other
        // program is called loaded.
        const loaded = heard.filter((line) => line.endsWith(' true'));
        assert.deepEqual(loaded.filter((line) => line !== 'HELLO true'), []);
        for (let pass = 0; pass < loaded.length; ++pass) {
            const [program] = await Promise.all([page.waitForEvent('download'),
                page.locator('#load-programs > li a.load-p').nth(pass).click()]);
            assert.equal(program.suggestedFilename(), 'HELLO.p');
            assert.ok(readFileSync(await program.path()).equals(hello), 'HELLO.p is not examples/hello.p');
        }
        if (loaded.length === 0)
            t.diagnostic(`at ${size} capture lost sound in every pass: ${heard.join(', ')}`);
        await close_page(page);
    }
});

test('Listen to a tape that arrives whole: HELLO loads while it plays, and is hello.p byte for byte', async () => {
    const page = await chromium.open(PHONE, { script: TAPE_AS_MICROPHONE, arg: hello_raw.toString('latin1') });
    await page.click('#load-listen');
    await page.waitForSelector('#load-programs > li[data-name="HELLO"][data-loads="true"]', { timeout: 60000 });
    assert.equal(await page.isEnabled('#load-stop'), true, 'still listening when HELLO loads');
    await page.click('#load-stop');
    await page.waitForSelector('#load-programs[data-finished="true"]');
    // The first pass, whole; then the pass that Stop cut, if it had begun.
    const heard = await listed(page);
    assert.equal(heard[0], 'HELLO true');
    assert.deepEqual(heard.slice(1).filter((line) => line !== 'HELLO false'), []);
    const [file] = await Promise.all([page.waitForEvent('download'), page.click('#load-take')]);
    const take_path = at('take-whole.wav');
    writeFileSync(take_path, readFileSync(await file.path()));
    assert.deepEqual(heard, listed_by_native(take_path));
    const program = await download(page, 'HELLO');
    assert.equal(program.name, 'HELLO.p');
    assert.ok(program.bytes.equals(hello), 'HELLO.p is not examples/hello.p');
    await close_page(page);
});

test('a recording with two programs: both listed, both downloadable, byte for byte', async () => {
    const page = await chromium.open(DESKTOP);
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
    await close_page(page);
});

// The page at the phone's size and the desktop's in turn: look(size) for each.
async function at_both_sizes(page, look) {
    for (const [size, viewport] of [['390x844', PHONE], ['1280x800', DESKTOP]]) {
        await page.setViewportSize(viewport);
        await look(size);
    }
}

const overflow = (page) => page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);

test('a recording cut inside the data: the failure and its place, nothing to download', async () => {
    const page = await chromium.open(PHONE);
    await hear_file(page, at('cut.wav'));
    assert.deepEqual(await listed(page), ['HELLO false']);
    const problem = await page.textContent('#load-programs > li .problem');
    assert.match(problem, /^zx81load: cut\.wav: the recording ends inside the program HELLO at byte \d+ of 176: it stops before the program ends; record the whole program$/);
    assert.equal(await page.$$eval('#load-programs a.load-p', (links) => links.length), 0);
    for (const link of ['#load-p81', '#load-tzx'])
        assert.equal(await page.getAttribute(link, 'href'), null, `${link} offers a tape of nothing`);
    assert.match(await page.textContent('#load-message'), /^1 program found: it does not load\.$/);
    await at_both_sizes(page, async (size) => {
        await screenshot_load_part(page, join(results, `zx81tape-load-failed-${size}.png`));
        assert.equal(await overflow(page), 0, `the page is wider than ${size}`);
    });
    await close_page(page);
});

test('the picture of many failures close together: no label covers another', async () => {
    const page = await chromium.open(PHONE, { script: RECORD_LABELS });
    await hear_file(page, at('fragments.wav'));
    assert.deepEqual(await listed(page), Array(10).fill('HELLO false'));
    // The picture is drawn at the next frame after the list ends.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const labels = await page.evaluate(() => window.picture_labels);
    assert.ok(labels.some((label) => label.text === 'HELLO') && labels.some((label) => label.text.startsWith('byte ')),
        JSON.stringify(labels));
    for (const [i, a] of labels.entries())
        for (const b of labels.slice(i + 1))
            assert.ok(a.y !== b.y || a.right <= b.left || b.right <= a.left, `${a.text} covers ${b.text}`);
    await screenshot_load_part(page, join(results, 'zx81tape-load-fragments-390x844.png'));
    await close_page(page);
});

test('the raw stream zx81save writes loads', async () => {
    const page = await chromium.open(PHONE);
    await hear_file(page, at('hello.raw'));
    assert.deepEqual(await listed(page), ['HELLO true']);
    assert.ok((await download(page, 'HELLO')).bytes.equals(hello));
    await close_page(page);
});

test('what the machine reads after a failure is part of the failed program\'s item, and the count agrees', async () => {
    const page = await chromium.open(PHONE);
    await hear_file(page, at('dropout.wav'));
    assert.deepEqual(await listed(page), ['HELLO false', 'HELLO true']);
    assert.deepEqual(await listed(page), listed_by_native(at('dropout.wav')));
    const rest = await page.$$eval('#load-programs > li p.rest', (lines) => lines.map((line) => line.textContent));
    assert.equal(rest.length, 1);
    assert.match(rest[0], /^Then, \d+\.\d\d to \d+\.\d\d s: the rest of HELLO, after the failure at byte \d+\. It is not a new program/);
    assert.equal(await page.textContent('#load-message'), '2 programs found: 1 loads.');
    await at_both_sizes(page, (size) => screenshot_load_part(page, join(results, `zx81tape-load-rest-${size}.png`)));
    await close_page(page);
});

test('an unreadable file is named, with what would work; a lossy file that fails gets the advice to use a WAV', async () => {
    const page = await chromium.open(PHONE);
    assert.match(await page.textContent('#load-lossy-hint'), /MP3, Ogg.*WAV or FLAC copy/s);
    await hear_file(page, at('hello.raw'));
    assert.match(await page.textContent('#load-time'), /^hello\.raw: /);

    // Bytes no browser decodes, under a recording's name: the list and the
    // time are of this file now, not of hello.raw.
    writeFileSync(at('broken.wav'), Buffer.from('RIFF\x10\x00\x00\x00WAVEjunkjunkjunk', 'latin1'));
    await page.setInputFiles('#load-file', at('broken.wav'));
    await page.waitForSelector('#load-message[data-kind="error"]');
    assert.match(await page.textContent('#load-message'),
        /^broken\.wav cannot be read here \(the browser says: .*\)\. The page hears WAV and FLAC files.*choose that\.$/);
    assert.equal(await page.textContent('#load-time'), 'broken.wav: cannot be read');
    assert.deepEqual(await listed(page), []);
    await at_both_sizes(page, (size) => screenshot_load_part(page, join(results, `zx81tape-load-unreadable-${size}.png`)));
    await page.setViewportSize(PHONE);

    // Ogg Vorbis of the cut recording: it fails, as it would as a WAV, and
    // the page says what is the better try.
    await hear_file(page, at('cut.ogg'));
    assert.deepEqual(await listed(page), ['HELLO false']);
    assert.equal(await page.textContent('#load-message'), '1 program found: it does not load. cut.ogg is squeezed by ' +
        'a lossy codec, which changes the signal: a WAV or FLAC copy of the recording is the better try.');
    await close_page(page);
});

test('a browser that keeps echo cancelling or automatic gain on the microphone is named, with what to try', async () => {
    // Some phones report their processing on, whatever the page asks.
    const page = await chromium.open(PHONE, {
        script: () => {
            const settings = MediaStreamTrack.prototype.getSettings;
            MediaStreamTrack.prototype.getSettings = function () {
                return { ...settings.call(this), echoCancellation: true, autoGainControl: true };
            };
        },
    });
    await page.click('#load-listen');
    await page.waitForSelector('#load-mic-warning:not([hidden])');
    const warning = await page.textContent('#load-mic-warning');
    assert.match(warning, /^This browser keeps its echo cancelling and automatic volume on the microphone/);
    assert.match(warning, /a wired headset/);
    assert.match(warning, /another browser/);
    await at_both_sizes(page, (size) => screenshot_load_part(page, join(results, `zx81tape-mic-warning-${size}.png`)));
    await page.click('#load-stop');
    await page.waitForSelector('#load-programs[data-finished="true"]', { state: 'attached' });
    await close_page(page);
});

// What the page's rebuild shows against zx81load --recover rebuilt.p on the
// same takes under the same names: the report and its last line.
function recover_natively(takes, ...options) {
    const folder_of_takes = takes[0].split('/').slice(0, -1).join('/');
    rmSync(join(folder_of_takes, 'rebuilt.p'), { force: true });
    const native = run_native_load_in(folder_of_takes, '--recover', 'rebuilt.p', ...options,
        ...takes.map((take) => take.split('/').at(-1)));
    const rebuilt = native.status === 0 ? readFileSync(join(folder_of_takes, 'rebuilt.p')) : null;
    return { report: native.printed + native.errors, status: native.status, rebuilt };
}

async function rebuild(page) {
    await page.click('#recover-run');
    await page.waitForFunction(() => document.querySelector('#recover-report').textContent !== '' &&
        document.querySelector('#recover-run').disabled === false, null, { timeout: 60000 });
}

test('Rebuild: recordings chosen as files give zx81load --recover\'s report, and the program when it is settled', async () => {
    const page = await chromium.open(PHONE);
    assert.equal(await page.isDisabled('#recover-run'), true, 'nothing to rebuild from');
    const takes = ['t1.wav', 't2.wav', 't3.wav'].map(at);
    await page.setInputFiles('#recover-files', takes);
    assert.deepEqual(await page.$$eval('#recover-takes li', (items) => items.map((li) => li.textContent)),
        ['t1.wav, chosen', 't2.wav, chosen', 't3.wav, chosen']);
    await rebuild(page);
    const native = recover_natively(takes);
    assert.equal(native.status, 0);
    assert.equal(await page.textContent('#recover-report'), native.report);
    assert.match(await page.textContent('#recover-message'), /^SMALL is rebuilt: every byte is settled/);
    const [file] = await Promise.all([page.waitForEvent('download'), page.click('#recover-p')]);
    assert.equal(file.suggestedFilename(), 'SMALL.p');
    const bytes = readFileSync(await file.path());
    assert.ok(bytes.equals(small), 'SMALL.p is not the program saved');
    assert.ok(bytes.equals(native.rebuilt));
    await at_both_sizes(page, (size) => screenshot_section(page, 'rebuild', join(results, `zx81tape-rebuilt-${size}.png`)));
    await page.setViewportSize(PHONE);

    // Two takes that lost the same place: it stays open, and is named.
    await page.click('#recover-forget');
    await page.setInputFiles('#recover-files', ['u1.wav', 'u2.wav'].map(at));
    await rebuild(page);
    const open = recover_natively(['u1.wav', 'u2.wav'].map(at));
    assert.equal(open.status, 1);
    assert.equal(await page.textContent('#recover-report'), open.report);
    assert.match(await page.textContent('#recover-message'), /^\d+ bytes? of SMALL stays? uncertain: the report below names each by its BASIC line/);
    assert.equal(await page.getAttribute('#recover-p', 'href'), null);
    await at_both_sizes(page, async (size) => {
        await screenshot_section(page, 'rebuild', join(results, `zx81tape-rebuild-uncertain-${size}.png`));
        assert.equal(await overflow(page), 0, `the page is wider than ${size}`);
    });
    await close_page(page);
});

test('Rebuild: the takes of three Listens, as zx81load --recover --name HELLO rebuilds them', async () => {
    // Chromium's fake capture device drops sound now and then: each take
    // may be damaged anywhere, and the vote of the three is what a user
    // with such a microphone needs. The page must say what the command
    // says of the very same takes.
    const page = await chromium.open(PHONE);
    await page.click('#load-advanced summary');
    await page.fill('#load-name', 'HELLO');
    const takes_folder = mkdtempSync(join(folder, 'takes-'));
    const takes = [];
    for (let listen = 0; listen < 3; ++listen)
        takes.push(await listen_once(page, takes_folder));
    assert.deepEqual(takes.map((take) => take.split('/').at(-1)), ['take-1.wav', 'take-2.wav', 'take-3.wav']);
    assert.deepEqual(await page.$$eval('#recover-takes li', (items) => items.map((li) => li.textContent)),
        ['take-1.wav, from Listen', 'take-2.wav, from Listen', 'take-3.wav, from Listen']);
    await rebuild(page);
    const native = recover_natively(takes, '--name', 'HELLO');
    assert.equal(await page.textContent('#recover-report'), native.report);
    if (native.status === 0) {
        const [file] = await Promise.all([page.waitForEvent('download'), page.click('#recover-p')]);
        assert.ok(readFileSync(await file.path()).equals(hello), 'HELLO.p is not examples/hello.p');
    } else {
        assert.equal(await page.getAttribute('#recover-p', 'href'), null);
    }
    await close_page(page);
});
