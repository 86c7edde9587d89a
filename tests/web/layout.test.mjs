// The page's layout in Debian's headless chromium, at the widths of phones
// (320 to 430 px) and on the desktop, with every fold opened: in each state
// of the two parts, with programs whose REM line holds 500 bytes of machine
// code (listings of very long lines), the page is never wider than the
// window, and the Load part's verdict stays in view. On a phone every
// control is at least 44 px tall, a finger's width. Screenshots of each
// state at 390x844 are left in build-web/web-results/ to be looked at.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { DESKTOP, PHONE, close_page, page_in_chromium } from './browser.mjs';
import { path_from_environment, run_native, sound_program_bytes } from './helpers.mjs';

const html_path = path_from_environment('ZX81TAPE_HTML');
const results = path_from_environment('ZX81TAPE_RESULTS');

// A sound program of one line, 10 REM with 500 bytes of machine code after
// it: 116 bytes of system variables, the line's 4 bytes of number and
// length, REM, the code and NEWLINE, then the display file (25 NEWLINEs)
// and the variables' end marker.
const REM_CODE = 500;
const rem_program = (seed) => sound_program_bytes(116 + 4 + 1 + REM_CODE + 1 + 25 + 1, seed);

// A name in the ZX81's codes, its last letter with bit 7 set, as a .p81
// holds it before the program's bytes.
function zx81_name(text) {
    const codes = [...text].map((c) => (/\d/.test(c) ? 0x1c + Number(c) : 0x26 + c.charCodeAt(0) - 65));
    codes[codes.length - 1] |= 0x80;
    return Buffer.from(codes);
}

const program = Buffer.from(rem_program(7));
const p81 = Buffer.concat(['CODEA', 'CODEB', 'CODEC'].flatMap((name, at) => [zx81_name(name), rem_program(11 + at)]));
const recording = run_native('code.p', program, ['code.raw', '-fCODE']).stream;

const SIZES = [
    { width: 320, height: 640 },
    PHONE,
    { width: 430, height: 932 },
    DESKTOP,
];

// Chooses a file for the Save part, and waits until its tape is made.
async function choose_for_save(page, name, bytes) {
    await page.setInputFiles('#save-file', { name, mimeType: 'application/octet-stream', buffer: bytes });
    await page.waitForFunction(() => document.querySelector('#save-raw').getAttribute('href'));
}

// Chooses a recording for the Load part, and waits until it is heard.
async function hear(page, name, bytes) {
    await page.setInputFiles('#load-file', { name, mimeType: 'application/octet-stream', buffer: bytes });
    await page.waitForSelector('#load-programs[data-finished="true"]', { timeout: 60000 });
}

// The states the page is looked at in, each on a new page: the section
// that shows it (a screenshot of its own), and the verdicts that the Load
// part's list shows in it.
const STATES = [
    {
        name: 'save-one-program',
        part: '#program',
        async reach(page) {
            await choose_for_save(page, 'code.p', program);
            assert.equal(await page.isVisible('#save-basic'), true);
        },
    },
    {
        // The program with its VERSN not 0: the check's finding, and the
        // button that makes the tape all the same.
        name: 'save-faults',
        part: '#program',
        async reach(page) {
            const faulty = Buffer.from(program);
            faulty[0] = 1;
            await page.setInputFiles('#save-file', { name: 'faulty.p', mimeType: 'application/octet-stream', buffer: faulty });
            await page.waitForSelector('#save-anyway', { state: 'visible' });
        },
    },
    {
        // A long file name that no tape takes: zx81save's refusal, its
        // lines in a fold, and a long name offered on a button instead.
        name: 'save-name-refused',
        part: '#program',
        async reach(page) {
            await page.setInputFiles('#save-file', {
                name: 'my-machine-code-routines-for-the-tape.p', mimeType: 'application/octet-stream', buffer: program,
            });
            await page.waitForFunction(() => document.querySelector('#save-status').textContent !== '');
            assert.equal(await page.textContent('#save-suggest'), 'MYMACHINECODEROUTINESFORTHETAPE');
        },
    },
    {
        name: 'save-queue',
        part: '#program',
        async reach(page) {
            await choose_for_save(page, 'code.p81', p81);
            assert.deepEqual(await page.$$eval('#save-queue > li', (items) => items.map((item) => item.dataset.name)),
                ['CODEA', 'CODEB', 'CODEC']);
        },
    },
    {
        name: 'load-heard',
        part: '#found',
        verdicts: ['loads'],
        reach: (page) => hear(page, 'code.raw', recording),
    },
    {
        // The recording cut in the middle of the program: a failure, with
        // the machine's message and what it read after.
        name: 'load-cut',
        part: '#found',
        verdicts: ['does not load'],
        reach: (page) => hear(page, 'cut.raw', recording.subarray(0, Math.floor(recording.length * 0.6))),
    },
];

// Every fold of the page opened, and the page at its left edge.
const open_everything = (page) => page.evaluate(() => {
    document.querySelectorAll('details').forEach((details) => { details.open = true; });
    window.scrollTo(0, window.scrollY);
});

// How wide the page is against the window, and the deepest elements that
// reach past the window's right edge (what makes it wide).
const measure_width = (page) => page.evaluate(() => {
    const width = window.innerWidth;
    const past = [...document.querySelectorAll('body *')]
        .filter((element) => element.getBoundingClientRect().right > width + 0.5)
        .filter((element, _, all) => !all.some((other) => other !== element && element.contains(other)))
        .slice(0, 5)
        .map((element) => `${element.tagName.toLowerCase()}${element.id ? `#${element.id}` : ''}` +
            `${element.className && typeof element.className === 'string' ? `.${element.className.trim().split(/\s+/).join('.')}` : ''}` +
            ` to ${Math.round(element.getBoundingClientRect().right)}`);
    return { page: document.documentElement.scrollWidth, window: width, past };
});

// The verdicts of the Load part's programs: their text and whether the
// whole of each lies across the window.
const verdicts_in_view = (page) => page.$$eval('#load-programs .verdict', (spans) => spans.map((span) => {
    const box = span.getBoundingClientRect();
    return { text: span.textContent, in_view: box.left >= 0 && box.right <= window.innerWidth && box.width > 0 };
}));

// The controls that are shown and less than 44 px tall: buttons, folds'
// summaries, links that look like buttons, the parts' switch, fields and
// the labels of checkboxes (the box itself is small; its label is what a
// finger presses).
const small_controls = (page) => page.evaluate(() => {
    const controls = document.querySelectorAll(
        'button, summary, a.button, .parts a, select, textarea, ' +
        'input:not([type="checkbox"]):not([type="radio"]), label:has(input[type="checkbox"], input[type="radio"])');
    return [...controls]
        .filter((control) => control.checkVisibility() && control.getClientRects().length > 0)
        .map((control) => ({ control, height: control.getBoundingClientRect().height }))
        .filter(({ height }) => height < 44 - 0.01)
        .map(({ control, height }) => `${control.tagName.toLowerCase()}${control.id ? `#${control.id}` : ''}` +
            ` "${control.textContent.trim().slice(0, 40)}" ${height.toFixed(1)} px`);
});

mkdirSync(results, { recursive: true });
const chromium = page_in_chromium({ html_path });

describe('the page holds on a phone and on the desktop, with listings of 500 bytes of machine code', () => {
    for (const state of STATES) {
        test(state.name, async () => {
            const page = await chromium.open(PHONE);
            await state.reach(page);
            // Every size is measured before any fails the test.
            const too_wide = [];
            const verdicts = [];
            let small = [];
            for (const size of SIZES) {
                await page.setViewportSize(size);
                await open_everything(page);
                const width = await measure_width(page);
                if (width.page > width.window)
                    too_wide.push(`at ${size.width}x${size.height} the page is ${width.page} px wide: ${width.past.join(', ')}`);
                if (state.verdicts)
                    verdicts.push({ size: `${size.width}x${size.height}`, verdicts: await verdicts_in_view(page) });
                if (size === PHONE) {
                    await page.screenshot({ path: join(results, `zx81tape-layout-${state.name}-390x844.png`), fullPage: true });
                    // The section alone, cut from the whole page: the
                    // switch of parts stays at the page's top, off it.
                    const clip = await page.$eval(state.part, (section) => {
                        const box = section.getBoundingClientRect();
                        return { x: 0, y: box.top + window.scrollY, width: window.innerWidth, height: box.height };
                    });
                    await page.screenshot({ path: join(results, `zx81tape-layout-${state.name}-part-390x844.png`), fullPage: true, clip });
                    small = await small_controls(page);
                }
            }
            assert.deepEqual(too_wide, []);
            for (const { size, verdicts: seen } of verdicts)
                assert.deepEqual(seen, state.verdicts.map((text) => ({ text, in_view: true })), `the verdicts at ${size}`);
            assert.deepEqual(small, [], 'controls under 44 px tall at 390 px');
            await close_page(page);
        });
    }
});
