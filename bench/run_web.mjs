// Benchmark of the page (build-web/zx81tape.html), in Debian's headless
// chromium through playwright-core from tests/web:
//   1. the page's weight with both halves, gzip -9 (target: under 138 KiB,
//      141,312 bytes, which leaves room for a small font);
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
//      48 kHz 16-bit WAV, as the page measures it: from the file chosen to
//      the complete list (performance measure "zx81tape-listed", the
//      reading of the file included), and from the first block heard
//      (measure "zx81tape-heard"). Target: from the file chosen, within 1.5
//      times the native zx81load --list on the same WAV, timed here too
//      (build-web/native/zx81load, built by the web preset, or the one in
//      ZX81TAPE_NATIVE_BUILD) in each round
//      next to the page, so that both figures come from the same machine
//      under the same load: the ratio is the median of the rounds' ratios.
// Times are medians of RUNS rounds (default 7) of random inputs from fixed
// seeds. Run after `cmake --workflow --preset web` and `npm ci` in tests/web:
//   node bench/run_web.mjs [OTHER.html]
// With another build of the page (OTHER.html, a copy of an earlier
// build-web/zx81tape.html), the hearing is timed on both pages in turn,
// round by round, and the weights of both are given: a change is measured
// in pairs of runs under the same load of the machine.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const root = resolve(import.meta.dirname, '..');
const require_tests = createRequire(join(root, 'tests/web/package.json'));
const { chromium } = require_tests('playwright-core');
const create_module = createRequire(import.meta.url)(join(root, 'build-web/zx81save_embedded.js'));
const { run_zx81save } = await import(pathToFileURL(join(root, 'web/page/zx81save_bridge.mjs')).href);
const { program_bytes, RAW_INPUT } = await import(pathToFileURL(join(root, 'tests/web/helpers.mjs')).href);

const RUNS = Number(process.env.RUNS ?? 7);
const html = join(root, 'build-web/zx81tape.html');
const other = process.argv[2] ? resolve(process.argv[2]) : null;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

for (const [label, path] of [['page', html], ...(other ? [['other page', other]] : [])]) {
    const weight = Number(execFileSync('sh', ['-c', `gzip -9 -c '${path}' | wc -c`]).toString().trim());
    console.log(`${label}: ${readFileSync(path).length} bytes, gzip -9 ${weight} bytes (${(weight / 1024).toFixed(1)} KiB), ` +
        `target under 141312 bytes`);
}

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

// The native programs: those the web preset built in build-web/native/,
// or those of the native build it was given (ZX81TAPE_NATIVE_BUILD, as CI
// gives it build/).
const native_build = process.env.ZX81TAPE_NATIVE_BUILD || join(root, 'build-web/native');

// The ten-minute recording: four programs, one after the other.
const work = mkdtempSync(join(tmpdir(), 'zx81tape-bench-tape-'));
const streams = [[16384, 1], [2200, 2], [2200, 3], [2200, 4]].map(([size, n]) => {
    writeFileSync(join(work, `p${n}.p`), program_bytes(size, n));
    execFileSync(join(native_build, 'zx81save'), [`p${n}.p`, `p${n}.raw`, `-fPROG${n}`], { cwd: work });
    return readFileSync(join(work, `p${n}.raw`));
});
writeFileSync(join(work, 'ten_minutes.raw'), Buffer.concat(streams));
execFileSync('sox', ['-V1', ...RAW_INPUT, join(work, 'ten_minutes.raw'), '-r', '48000', '-b', '16', join(work, 'ten_minutes.wav')]);
const tape_seconds = Buffer.concat(streams).length / 22050;
console.log(`recording: ${tape_seconds.toFixed(0)} seconds, 48000 Hz 16-bit WAV`);

// The native zx81load on the same WAV: the whole run, reading included. It
// is timed in each round of the page's hearing below, next to it, so that
// each ratio compares runs under the same load of the machine.
function time_native() {
    const start = performance.now();
    try {
        execFileSync(join(native_build, 'zx81load'), ['--list', join(work, 'ten_minutes.wav')]);
    } catch (error) {
        if (error.status !== 0 && error.status !== 1)
            throw error;
    }
    return performance.now() - start;
}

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
    // The hearing, on this page and the other in turn when one is given.
    const pages = [['page', page]];
    if (other) {
        const other_page = await context.newPage();
        await other_page.addInitScript(() => document.addEventListener('change', (event) => {
            if (event.target.id === 'load-file')
                performance.mark('bench-chosen');
        }, true));
        await other_page.goto(pathToFileURL(other).href);
        pages.push(['other page', other_page]);
    }
    const timed = pages.map(() => ({ heard: [], listed: [], programs: 0 }));
    const native_times = [];
    for (let round = 0; round < RUNS; ++round) {
        native_times.push(time_native());
        for (const [at, [, hearing]] of pages.entries()) {
            // The page in front: a page behind another may be slowed.
            await hearing.bringToFront();
            await hearing.evaluate(() => performance.clearMeasures());
            await hearing.setInputFiles('#load-file', join(work, 'ten_minutes.wav'));
            await hearing.waitForFunction(() => performance.getEntriesByName('zx81tape-heard').length > 0, null, { timeout: 300000 });
            // A page built before the measure from the file chosen: from
            // the change of the file input, marked by the benchmark.
            const [heard, listed] = await hearing.evaluate(() => {
                const last = (name) => performance.getEntriesByName(name).at(-1);
                const heard = last('zx81tape-heard');
                return [heard.duration, last('zx81tape-listed')?.duration ??
                    heard.startTime + heard.duration - last('bench-chosen').startTime];
            });
            timed[at].heard.push(heard);
            timed[at].listed.push(listed);
            timed[at].programs = await hearing.$$eval('#load-programs > li', (items) => items.length);
        }
    }
    const native = median(native_times);
    const shown = (values) => values.map((t) => t.toFixed(0)).join(' ');
    console.log(`native zx81load --list on the same WAV: ${native.toFixed(0)} ms (${shown(native_times)}), ` +
        `${(tape_seconds / (native / 1000)).toFixed(0)}x real time`);
    // The median of each round's ratio: the pairs share the machine's load.
    const ratio = (values, to) => median(values.map((value, round) => value / to[round]));
    for (const [at, [label]] of pages.entries()) {
        const { heard, listed, programs } = timed[at];
        console.log(`chromium ${label}, ${tape_seconds.toFixed(0)} s at 48 kHz, ${programs} programs listed: ` +
            `from the file chosen to the list ${median(listed).toFixed(0)} ms (${shown(listed)}), ` +
            `${ratio(listed, native_times).toFixed(2)} times native's time (target: 1.5); ` +
            `from the first block heard ${median(heard).toFixed(0)} ms (${shown(heard)}), ` +
            `${(tape_seconds / (median(heard) / 1000)).toFixed(0)}x real time, ${ratio(heard, native_times).toFixed(2)} times native's time`);
    }
    if (other) {
        console.log(`page against the other page, round by round: from the file chosen ` +
            `${ratio(timed[0].listed, timed[1].listed).toFixed(2)} times, from the first block heard ` +
            `${ratio(timed[0].heard, timed[1].heard).toFixed(2)} times`);
    }
} finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
    rmSync(work, { recursive: true, force: true });
}
