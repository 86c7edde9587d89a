// The Save part's help to set the volume, in chromium at a phone's size:
// the example program, made into the same tape as the native zx81save
// makes of examples/hello.p; and the level ladder, whose WAV is heard by
// the native zx81load: nine steps, quietest first, 3 dB apart, named after
// their steps, apart by silence, the loud ones loading and each one a
// program that says its step.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { PHONE, close_page, page_in_chromium } from './browser.mjs';
import { HELLO, path_from_environment, run_native, run_native_load_in } from './helpers.mjs';

const html_path = path_from_environment('ZX81TAPE_HTML');
const results = path_from_environment('ZX81TAPE_RESULTS');
const folder = mkdtempSync(join(tmpdir(), 'zx81tape-ladder-'));

mkdirSync(results, { recursive: true });
const chromium = page_in_chromium({ html_path });

after(() => rmSync(folder, { recursive: true, force: true }));

async function download(page, selector) {
    const [file] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
    return { name: file.suggestedFilename(), bytes: readFileSync(await file.path()) };
}

// The stretches of sound of an 8-bit stream, apart by at least a second of
// silence: [{ start, end, peak }], peak the largest distance from silence.
function sound_stretches(samples, rate) {
    const stretches = [];
    let quiet = Infinity;
    for (let i = 0; i < samples.length; ++i) {
        const distance = Math.abs(samples[i] - 128);
        if (distance === 0) {
            ++quiet;
            continue;
        }
        if (quiet >= rate)
            stretches.push({ start: i, end: i, peak: 0 });
        const stretch = stretches.at(-1);
        stretch.end = i;
        stretch.peak = Math.max(stretch.peak, distance);
        quiet = 0;
    }
    return stretches;
}

test('the example program: one press, the tape of examples/hello.p', async () => {
    const page = await chromium.open(PHONE);
    await page.click('#save-example');
    await page.waitForSelector('#save-raw[href]');
    const raw = await download(page, '#save-raw');
    assert.equal(raw.name, 'hello.raw');
    assert.ok(raw.bytes.equals(run_native('hello.p', HELLO(), ['hello.raw']).stream), 'not zx81save\'s tape of hello.p');
    assert.match(await page.textContent('#save-file-name'), /^hello\.p, 176 bytes/);
    await close_page(page);
});

test('the level ladder: nine steps 3 dB apart, quietest first, heard as the machine hears them', async () => {
    const page = await chromium.open(PHONE);
    await page.click('#ladder summary');
    await page.click('#ladder-make');
    await page.waitForSelector('#ladder-wav[href]', { timeout: 60000 });
    const names = ['VOL24', 'VOL21', 'VOL18', 'VOL15', 'VOL12', 'VOL9', 'VOL6', 'VOL3', 'VOL0'];
    assert.deepEqual(await page.$$eval('#save-queue > li', (items) => items.map((li) => li.dataset.name)), names);
    await page.locator('#ladder').screenshot({ path: join(results, 'zx81tape-ladder-390x844.png') });

    const wav = await download(page, '#ladder-wav');
    assert.equal(wav.name, 'level-ladder.wav');
    const path = join(folder, wav.name);
    writeFileSync(path, wav.bytes);
    // The WAV's samples, 8-bit after its 44-byte header; each step a
    // stretch of sound, its peak 3 dB above the last's.
    const stretches = sound_stretches(wav.bytes.subarray(44), 22050);
    assert.equal(stretches.length, names.length);
    const loudest = stretches.at(-1).peak;
    stretches.forEach((stretch, step) => {
        const db = 20 * Math.log10(stretch.peak / loudest);
        assert.ok(Math.abs(db + (24 - 3 * step)) < 0.7, `step ${names[step]} is at ${db.toFixed(2)} dB`);
        if (step > 0)
            assert.ok((stretch.start - stretches[step - 1].end) / 22050 >= 2, `no silence before ${names[step]}`);
    });

    // The hearing, at the volume the loudest step sets: the steps it hears
    // come in the ladder's order, the loud ones load, the quietest does not.
    const listing = run_native_load_in(folder, '--list', wav.name).printed;
    const heard = [...listing.matchAll(/^program \d+: (\S+)\n {2}length .*, (loads|does not load)/gm)]
        .map(([, name, verdict]) => ({ name, loads: verdict === 'loads' }));
    const places = heard.map(({ name }) => names.indexOf(name));
    assert.ok(places.every((place, at) => place >= 0 && (at === 0 || place > places[at - 1])), listing);
    for (const name of ['VOL9', 'VOL6', 'VOL3', 'VOL0'])
        assert.ok(heard.some((program) => program.name === name && program.loads), `${name} does not load:\n${listing}`);
    assert.ok(!heard.some((program) => program.name === 'VOL24' && program.loads), listing);

    // A step, loaded by name: a sound program that starts by clearing the
    // screen and says its step.
    const step = run_native_load_in(folder, '--name', 'VOL6', '--basic', wav.name, 'VOL6.p');
    assert.equal(step.status, 0, step.errors);
    assert.match(step.printed, /^VOL6: \d+ bytes\n10 CLS\n20 PRINT "LOADED AT 6 DB BELOW FULL"\n/);
    assert.match(listing, /program \d+: VOL6\n(?: .*\n)*? {2}check {5}sound/);
    await close_page(page);
});
