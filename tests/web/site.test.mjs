// The hosted copy of the page (build-web/site/) in chromium, served from
// 127.0.0.1 as a static server would serve it: the browser finds nothing
// that keeps it from installing, its service worker takes control, and
// with the network off a reload still opens the page, which still makes a
// tape.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, extname, join } from 'node:path';
import { test } from 'node:test';

import { PHONE, close_page, page_in_chromium } from './browser.mjs';
import { path_from_environment } from './helpers.mjs';

const site = join(dirname(path_from_environment('ZX81TAPE_HTML')), 'site');
const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript',
    '.webmanifest': 'application/manifest+json',
    '.png': 'image/png',
};

const served = [];

// The site as a static server serves it.
async function serve_site() {
    const server = createServer((request, response) => {
        const path = join(site, request.url === '/' ? 'index.html' : request.url.split('?')[0]);
        served.push(request.url);
        if (!path.startsWith(site) || !existsSync(path)) {
            response.writeHead(404);
            return response.end();
        }
        response.writeHead(200, { 'content-type': TYPES[extname(path)] ?? 'application/octet-stream' });
        response.end(readFileSync(path));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

const chromium = page_in_chromium({ serve: serve_site });

test('the hosted page installs, its service worker takes control, and it makes a tape offline', async () => {
    const page = await chromium.open(PHONE, { address: `${chromium.origin}/` });
    const manifest = JSON.parse(readFileSync(join(site, 'manifest.webmanifest'), 'utf8'));
    assert.equal(manifest.display, 'standalone');
    assert.deepEqual(manifest.icons.map((icon) => icon.sizes), ['192x192', '512x512']);

    // The worker is ready once it has kept every file; one that cannot
    // keep them never is.
    assert.equal(await page.evaluate(() => Promise.race([
        navigator.serviceWorker.ready.then((ready) => ready.active !== null),
        new Promise((resolve) => setTimeout(() => resolve('the service worker is not ready after 30 s'), 30000)),
    ])), true);
    const session = await chromium.context.newCDPSession(page);
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);

    // A reload is answered by the worker, which then controls the page;
    // offline, the page comes from its cache and still makes a tape.
    await page.reload();
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
    await chromium.context.setOffline(true);
    const asked = served.length;
    await page.reload();
    await page.click('#save-example');
    await page.waitForSelector('#save-raw[href]');
    assert.equal(served.length, asked, 'the offline page asked the server');
    await chromium.context.setOffline(false);
    await close_page(page);
});
