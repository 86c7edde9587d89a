// The ZX81's half-grey characters (codes 9, 10, 137 and 138) in the page's
// listings. Unicode has them only among its Symbols for Legacy Computing,
// which few phones' fonts cover, so the page carries them as a small font of
// its own. A program that prints all four is chosen in the Save part: its
// listing holds them, the page's font is what draws them (the face is
// loaded, and each is as wide as the full grey beside it, the cell of a
// monospace font), and each is grey in the half where the machine draws
// grey and solid or empty in the other.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';

import { PHONE, close_page, page_in_chromium } from './browser.mjs';
import { HELLO, path_from_environment } from './helpers.mjs';

const html_path = path_from_environment('ZX81TAPE_HTML');
const results = path_from_environment('ZX81TAPE_RESULTS');

// examples/hello.p with the grey characters in place of HELLO: the same
// length, so the line and the program stay as they were.
const HELLO_CODES = Buffer.from([0x2d, 0x2a, 0x31, 0x31, 0x34]);
const GREYS = Buffer.from([0x08, 0x09, 0x0a, 0x89, 0x8a]);
function greys_program() {
    const bytes = Buffer.from(HELLO());
    const at = bytes.indexOf(HELLO_CODES);
    assert.ok(at > 0, 'examples/hello.p prints HELLO');
    GREYS.copy(bytes, at);
    return bytes;
}

// Each character as the machine draws it: the share of ink in the upper
// and the lower half of its cell (grey is a chequer, half the pixels).
const SHAPES = [
    { character: '\u{1FB8F}', code: 9, upper: 0, lower: 0.5 },
    { character: '\u{1FB8E}', code: 10, upper: 0.5, lower: 0 },
    { character: '\u{1FB91}', code: 137, upper: 1, lower: 0.5 },
    { character: '\u{1FB92}', code: 138, upper: 0.5, lower: 1 },
];

const chromium = page_in_chromium({ html_path });

test('the half-grey characters are drawn by the page\'s own font, a cell wide and grey where the machine draws grey', async () => {
    const page = await chromium.open(PHONE);
    await page.setInputFiles('#save-file', { name: 'greys.p', mimeType: 'application/octet-stream', buffer: greys_program() });
    await page.waitForSelector('#save-basic:not([hidden])');
    await page.click('#save-basic summary');
    const listing = await page.textContent('#save-basic pre');
    assert.ok(listing.includes(`PRINT "▒${SHAPES.map((shape) => shape.character).join('')}, WORLD"`), listing);
    await page.locator('#save-basic').screenshot({ path: join(results, 'zx81tape-greys-390x844.png') });

    const drawn = await page.evaluate(async (shapes) => {
        const pre = document.querySelector('#save-basic pre');
        const family = getComputedStyle(pre).fontFamily;
        await document.fonts.load(`40px ${family}`, shapes.map((shape) => shape.character).join(''));
        const faces = [...document.fonts].filter((face) => face.family.replace(/"/g, '') === 'ZX81 shades');
        const canvas = document.createElement('canvas');
        canvas.width = 200;
        canvas.height = 200;
        const context = canvas.getContext('2d', { willReadFrequently: true });
        context.font = `40px ${family}`;
        const metrics = context.measureText('▒');
        const top = Math.round(100 - metrics.fontBoundingBoxAscent);
        const bottom = Math.round(100 + metrics.fontBoundingBoxDescent);
        const middle = Math.round(100 - (metrics.fontBoundingBoxAscent - metrics.fontBoundingBoxDescent) / 2);
        const ink = (x0, width, y0, y1) => {
            const pixels = context.getImageData(x0, y0, width, y1 - y0).data;
            let sum = 0;
            for (let at = 3; at < pixels.length; at += 4)
                sum += pixels[at] / 255;
            return sum / (pixels.length / 4);
        };
        return {
            family,
            faces: faces.map((face) => face.status),
            grey_width: metrics.width,
            shapes: shapes.map((shape) => {
                context.clearRect(0, 0, 200, 200);
                context.fillText(shape.character, 50, 100);
                const width = context.measureText(shape.character).width;
                // Inside the cell, clear of its edges, where a glyph's
                // outline may blend into the pixels around it.
                const x0 = Math.ceil(50 + 2);
                const span = Math.floor(width - 4);
                return {
                    width,
                    upper: ink(x0, span, top + 2, middle - 2),
                    lower: ink(x0, span, middle + 2, bottom - 2),
                };
            }),
        };
    }, SHAPES);

    assert.match(drawn.family, /^"ZX81 shades"/);
    assert.deepEqual(drawn.faces, ['loaded'], 'the page carries one face of its own for these characters, loaded');
    SHAPES.forEach((shape, at) => {
        const seen = drawn.shapes[at];
        assert.ok(Math.abs(seen.width - drawn.grey_width) < 0.5,
            `code ${shape.code} is ${seen.width} px wide, the full grey ${drawn.grey_width}`);
        for (const half of ['upper', 'lower'])
            assert.ok(Math.abs(seen[half] - shape[half]) < 0.15,
                `code ${shape.code}: ink ${seen[half].toFixed(2)} in the ${half} half, ${shape[half]} expected`);
    });
    await close_page(page);
});
