// What the browser tests of the page share: the page served from 127.0.0.1
// as any static server would serve it, Debian's chromium started headless
// with a new empty profile and no traffic of its own, and a page opened in
// it whose script errors are kept for the test to check.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

let chromium;
try {
    ({ chromium } = await import('playwright-core'));
} catch {
    throw new Error('playwright-core is missing: run `npm ci` in tests/web');
}

export const CHROMIUM = '/usr/bin/chromium';
export const PHONE = { width: 390, height: 844 };
export const DESKTOP = { width: 1280, height: 800 };

// Serves the one file of the page at / and /zx81tape.html; the page has
// nothing else to ask for. Returns the server and its origin.
export async function serve_page(html_path) {
    const server = createServer((request, response) => {
        if (request.url === '/' || request.url === '/zx81tape.html') {
            response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
            response.end(readFileSync(html_path));
        } else {
            response.writeHead(404);
            response.end();
        }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    // 127.0.0.1 is a secure origin: the page may ask for the microphone.
    return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

// Starts chromium with the flags that keep it quiet on a closed network,
// downloads allowed, sound allowed without a gesture, and extra_args.
export async function launch_chromium(extra_args = []) {
    const profile = mkdtempSync(join(tmpdir(), 'zx81tape-chromium-'));
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: CHROMIUM,
        headless: true,
        acceptDownloads: true,
        viewport: PHONE,
        args: [
            '--headless',
            '--no-sandbox',
            '--disable-gpu',
            '--disable-quic',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
            '--autoplay-policy=no-user-gesture-required',
            ...extra_args,
        ],
    });
    return { context, profile };
}

// Closes what serve_page and launch_chromium started.
export async function close_browser({ context, profile }, server) {
    await context?.close();
    await new Promise((resolve) => server?.close(resolve) ?? resolve());
    if (profile)
        rmSync(profile, { recursive: true, force: true });
}

// Opens the page at address in a new tab of viewport's size; any script
// error on the page is kept in page.errors for the test that opened it.
export async function open_page_in(context, address, viewport = PHONE) {
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(String(error)));
    await page.setViewportSize(viewport);
    await page.goto(address);
    return page;
}
