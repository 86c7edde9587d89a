// Benchmark of the page (build-web/zx81tape.html), in Debian's headless
// chromium through playwright-core from tests/web:
//   1. the page's weight with both halves, gzip -9 (target: under 250 KB);
//   2. a 16 KiB program chosen until it is ready to play, as the page itself
//      measures it (performance measure "zx81tape-ready": from the start of
//      the run to the downloads and Play in place; target: under 100 ms);
//   3. the same for 49,000 bytes, about the most a ZX81 holds (target:
//      under 1 s); the random programs have faults, so the tape is asked
//      for anyway, and the time runs from that press;
//   4. zx81save's main alone in node, for the same inputs: what the
//      WebAssembly costs beside the page's own work;
//   5. the Load part hearing a recording of about ten minutes (four programs
//      made by the native zx81save, as bench/run_zx81load makes them) as a
//      48 kHz 16-bit WAV, from the first block to the complete list, as the
//      page measures it (performance measure "zx81tape-heard"); the
//      browser's decoding of the WAV comes before and is not counted.
//      Target: within 2 times of the native zx81load --list on the same
//      WAV, timed here too (build-web/native/zx81load, built by the web
//      preset), so that both figures come from the same machine at the
//      same time.
// Times are medians of RUNS rounds (default 7) of random inputs from fixed
// seeds. Run after `cmake --workflow --preset web` and `npm ci` in tests/web:
//   node bench/run_web.mjs
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const root = resolve(import.meta.dirname, '..');
const require_tests = createRequire(join(root, 'tests/web/package.json'));
const { chromium } = require_tests('playwright-core');
const create_module = createRequire(import.meta.url)(join(root, 'build-web/zx81save.js'));
const { run_zx81save } = await import(pathToFileURL(join(root, 'web/page/zx81save_bridge.mjs')).href);
const { program_bytes, RAW_INPUT } = await import(pathToFileURL(join(root, 'tests/web/helpers.mjs')).href);

const RUNS = Number(process.env.RUNS ?? 7);
const html = join(root, 'build-web/zx81tape.html');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

const weight = Number(execFileSync('sh', ['-c', `gzip -9 -c '${html}' | wc -c`]).toString().trim());
console.log(`page: ${readFileSync(html).length} bytes, gzip -9 ${weight} bytes (${(weight / 1024).toFixed(1)} KiB)`);

const inputs = [
    ['16 KiB', program_bytes(16384, 2)],
    ['49,000 bytes', program_bytes(49_000, 1)],
];

for (const [label, bytes] of inputs) {
    const times = [];
    let length = 0;
    for (let round = 0; round < RUNS; ++round) {
        const start = performance.now();
        const result = await run_zx81save(create_module, 'bench.p', bytes, []);
        times.push(performance.now() - start);
        length = result.length;
    }
    console.log(`node, ${label}: ${length} samples, main in a fresh instance ${median(times).toFixed(1)} ms`);
}

// The ten-minute recording: four programs, one after the other.
const work = mkdtempSync(join(tmpdir(), 'zx81tape-bench-tape-'));
const streams = [[16384, 1], [2200, 2], [2200, 3], [2200, 4]].map(([size, n]) => {
    writeFileSync(join(work, `p${n}.p`), program_bytes(size, n));
    execFileSync(join(root, 'build-web/native/zx81save'), [`p${n}.p`, `p${n}.raw`, `-fPROG${n}`], { cwd: work });
    return readFileSync(join(work, `p${n}.raw`));
});
writeFileSync(join(work, 'ten_minutes.raw'), Buffer.concat(streams));
execFileSync('sox', ['-V1', ...RAW_INPUT, join(work, 'ten_minutes.raw'), '-r', '48000', '-b', '16', join(work, 'ten_minutes.wav')]);
const tape_seconds = Buffer.concat(streams).length / 22050;
console.log(`recording: ${tape_seconds.toFixed(0)} seconds, 48000 Hz 16-bit WAV`);

// The native zx81load on the same WAV: the whole run, reading included.
const native_times = [];
for (let round = 0; round < RUNS; ++round) {
    const start = performance.now();
    try {
        execFileSync(join(root, 'build-web/native/zx81load'), ['--list', join(work, 'ten_minutes.wav')]);
    } catch (error) {
        if (error.status !== 0 && error.status !== 1)
            throw error;
    }
    native_times.push(performance.now() - start);
}
const native = median(native_times);
console.log(`native zx81load --list on the same WAV: ${native.toFixed(0)} ms ` +
    `(${native_times.map((t) => t.toFixed(0)).join(' ')}), ${(tape_seconds / (native / 1000)).toFixed(0)}x real time`);

const profile = mkdtempSync(join(tmpdir(), 'zx81tape-bench-'));
const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
    const page = await context.newPage();
    await page.goto(pathToFileURL(html).href);
    for (const [label, bytes] of inputs) {
        const times = [];
        for (let round = 0; round < RUNS; ++round) {
            const old = await page.getAttribute('#save-raw', 'href');
            await page.evaluate(() => performance.clearMeasures());
            await page.setInputFiles('#save-file', { name: `bench${round}.p`, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
            // The check holds back a program with faults until asked.
            await page.waitForSelector('#save-anyway', { state: 'visible', timeout: 60000 });
            await page.click('#save-anyway');
            await page.waitForFunction((previous) => {
                const href = document.querySelector('#save-raw').getAttribute('href');
                return href && href !== previous;
            }, old, { timeout: 60000 });
            times.push(await page.evaluate(() => performance.getEntriesByName('zx81tape-ready').at(-1).duration));
        }
        console.log(`chromium, ${label}: ready to play in ${median(times).toFixed(1)} ms (${times.map((t) => t.toFixed(0)).join(' ')})`);
    }
    const times = [];
    let listed = 0;
    for (let round = 0; round < RUNS; ++round) {
        await page.evaluate(() => performance.clearMeasures());
        await page.setInputFiles('#load-file', join(work, 'ten_minutes.wav'));
        await page.waitForFunction(() => performance.getEntriesByName('zx81tape-heard').length > 0, null, { timeout: 300000 });
        times.push(await page.evaluate(() => performance.getEntriesByName('zx81tape-heard').at(-1).duration));
        listed = await page.$$eval('#load-programs > li[data-loads="true"]', (items) => items.length);
    }
    const heard = median(times);
    console.log(`chromium, hearing ${tape_seconds.toFixed(0)} s at 48 kHz: ${heard.toFixed(0)} ms ` +
        `(${times.map((t) => t.toFixed(0)).join(' ')}), ${(tape_seconds / (heard / 1000)).toFixed(0)}x real time, ` +
        `${listed} programs that load; ${(heard / native).toFixed(2)} times native's time`);
} finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
    rmSync(work, { recursive: true, force: true });
}
