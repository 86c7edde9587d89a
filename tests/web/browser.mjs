// What the browser tests of the page share: the page served from 127.0.0.1
// as any static server would serve it, Debian's chromium started headless
// with a new empty profile and no traffic of its own, and a page opened in
// it whose script errors are kept for the test to check.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';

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

// Opens the page at address in a new tab of viewport's size, with script
// (a function, when given, called with arg) run before the page's own: a
// stand-in for what a browser or a device does differently. Any script
// error on the page is kept in page.errors for the test that opened it.
export async function open_page_in(context, address, viewport = PHONE, script = null, arg = undefined) {
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(String(error)));
    await page.setViewportSize(viewport);
    if (script)
        await page.addInitScript(script, arg);
    await page.goto(address);
    return page;
}

// Closes a page that open_page_in opened, once it has said no script error.
export async function close_page(page) {
    assert.deepEqual(page.errors, [], 'script errors on the page');
    await page.close();
}

// The page in one chromium for all the tests of a file: served (by serve,
// serve_page of html_path unless given) and chromium started with
// extra_args before the first test (then started is called with its
// context), both closed after the last. Returns
// the session: its origin and context once started, and open(viewport,
// { address, script, arg }) that opens the served page, or address, in a
// new tab.
export function page_in_chromium({ html_path, extra_args = [], serve = () => serve_page(html_path), started = () => {} }) {
    const session = { origin: null, context: null, browser: null, server: null };
    before(async () => {
        ({ server: session.server, origin: session.origin } = await serve());
        session.browser = await launch_chromium(extra_args);
        session.context = session.browser.context;
        started(session.context);
    });
    after(async () => {
        await close_browser(session.browser ?? {}, session.server);
    });
    session.open = (viewport = PHONE, { address = `${session.origin}/zx81tape.html`, script = null, arg } = {}) =>
        open_page_in(session.context, address, viewport, script, arg);
    return session;
}
