// zx81save in WebAssembly, run as the page runs it
// (web/page/zx81save_bridge.mjs), against the native zx81save run as a
// shell runs it: the same arguments give the same stream, the same messages
// and the same exit status. And the text the page makes its tape Worker
// of, as written and as the page's bundle minifies it, makes that stream.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { HELLO, joined, path_from_environment, random_bytes, run_native } from './helpers.mjs';

const create_module = createRequire(import.meta.url)(path_from_environment('ZX81SAVE_JS'));
const bridge_path = join(path_from_environment('ZX81TAPE_SOURCE'), 'web/page/zx81save_bridge.mjs');
const { run_zx81save, output_name_for } = await import(pathToFileURL(bridge_path).href);

const hello = HELLO();
const REFUSED_DASH = '*** invalid character [-] in ZXNAME (use -f option)\n';

// Each row: the input file's name and bytes (null: no such file), the
// options after the two paths, the status both must end with, and the exact
// standard error where the row is about a message.
const cases = [
    // The shipped example at the defaults.
    { input: 'hello.p', bytes: hello, options: [], status: 0, errors: '' },
    // An empty file: lead-in, the name EMPTY and lead-out.
    { input: 'empty.p', bytes: new Uint8Array(0), options: [], status: 0, errors: '' },
    // Random data one byte longer than a read block of 30000 bytes.
    { input: 'random.p', bytes: random_bytes(30001, 81), options: [], status: 0, errors: '' },
    // Every setting at once, keys in both cases.
    { input: 'hello.p', bytes: hello, options: ['i=3', 'O=1', 'p=12', 'Q=40', '1=33', '0=150'], status: 0 },
    // No silence anywhere and no extra samples.
    { input: 'hello.p', bytes: hello, options: ['i=0', 'o=0', 'p=0', 'q=0', '1=0', '0=0'], status: 0 },
    // Gaps longer than the fast copy's templates hold: the bit-by-bit way.
    { input: 'random.p', bytes: random_bytes(3000, 7), options: ['p=300', 'q=250', '1=99'], status: 0 },
    // Numbers read leniently: text after the digits, a blank and a sign,
    // a negative gap, a rate that wraps past 32 bits to 76.
    { input: 'hello.p', bytes: hello, options: ['i=2x', 'o= +1', 'p=-5', '1=4294967372'], status: 0 },
    // Unknown options are reported and the run goes on.
    { input: 'hello.p', bytes: hello, options: ['x=5', '-z', 'word'], status: 0,
      errors: 'unknown option x=5\nunknown option -z\n' },
    // A name given with -f, saved in capitals.
    { input: 'hello.p', bytes: hello, options: ['-fgame2'], status: 0, errors: '' },
    // An empty -f is reported and the name comes from the file.
    { input: 'hello.p', bytes: hello, options: ['-f'], status: 0, errors: 'missing ZXNAME -f\n' },
    // A file name that leaves no name: reported, and the tape has none.
    { input: '.p', bytes: hello, options: [], status: 0, errors: '*** empty filename (use -f option)\n' },
    // A name from the file name that the ZX81 cannot hold: status 255.
    { input: 'my-game.p', bytes: hello, options: [], status: 255, errors: REFUSED_DASH },
    // A refused -f name: never cut at its dot.
    { input: 'hello.p', bytes: hello, options: ['-fGAME.P'], status: 255,
      errors: '*** invalid character [.] in ZXNAME (use -f option)\n' },
    // No such input: status 1, and no output.
    { input: 'missing.p', bytes: null, options: [], status: 1,
      errors: " *** error ***   Can't read file missing.p \n" },
];

test('the module and the native zx81save give the same stream, messages and status', async (t) => {
    for (const row of cases) {
        await t.test(`${row.input} ${row.options.join(' ')}`, async () => {
            const page = await run_zx81save(create_module, row.input, row.bytes, row.options);
            const native = run_native(row.input, row.bytes, [page.output_name, ...row.options]);
            assert.equal(page.status, row.status);
            assert.equal(native.status, row.status);
            assert.equal(page.errors, native.errors);
            assert.equal(page.printed, native.printed);
            if (row.errors !== undefined)
                assert.equal(page.errors, row.errors);
            if (row.status === 0) {
                assert.ok(native.stream.length > 0);
                assert.ok(joined(page.chunks).equals(native.stream), 'the streams differ');
                assert.equal(page.length, native.stream.length);
            } else {
                assert.equal(page.length, 0);
                if (row.status === 255)
                    assert.equal(native.stream, null, 'a refused name opens no file');
            }
        });
    }
});

test('two conversions in one page give the same bytes', async () => {
    // A rate that is not a divisor of 100 carries state from bit to bit: a
    // second run in the same instance would start from the first's sums.
    const options = ['1=33', '0=17'];
    const first = await run_zx81save(create_module, 'hello.p', hello, options);
    const second = await run_zx81save(create_module, 'hello.p', hello, options);
    assert.equal(first.status, 0);
    assert.ok(joined(first.chunks).equals(joined(second.chunks)));
});

test('the output path is never the input', () => {
    for (const [input, output] of [
        ['hello.p', 'hello.raw'], // the extension replaced
        ['game.raw', 'game.raw.raw'], // a .raw input keeps its own name
        ['README', 'README.raw'], // no extension
        ['.p', '.p.raw'], // a name that is all extension
        ['a.b.p', 'a.b.raw'], // only the last extension goes
    ])
        assert.equal(output_name_for(input), output, input);
});

// The bridge bundled and minified as the build bundles the page's script,
// so that every name in it but the exported ones is changed.
const folder = mkdtempSync(join(tmpdir(), 'zx81tape-bundle-'));
after(() => rmSync(folder, { recursive: true, force: true }));
const bundle_path = join(folder, 'bridge.min.mjs');
const bundled = spawnSync(path_from_environment('ZX81TAPE_ESBUILD'),
    [bridge_path, '--bundle', '--minify', '--format=esm', `--outfile=${bundle_path}`], { encoding: 'utf8' });
assert.equal(bundled.status, 0, bundled.stderr);

// The Worker's text run as a Worker runs it, on one message: createZx81save
// and postMessage are its globals. Returns every message it posted.
async function run_worker(tape_worker_text, make_module, message) {
    const posted = [];
    const handler = new Function('createZx81save', 'postMessage', 'onmessage', `${tape_worker_text('')}\nreturn onmessage;`)(
        make_module, (data) => posted.push(data), null);
    await handler({ data: message });
    return posted;
}

test('the tape Worker\'s text makes the stream run_zx81save makes, and says how far it has got', async (t) => {
    // Random data of 30 pieces of 1 KiB, each said; a program under one piece.
    const rows = [
        { input: 'random.p', bytes: random_bytes(30001, 81), options: ['-fRANDOM'] },
        { input: 'hello.p', bytes: hello, options: ['1=33'] },
    ];
    for (const [label, path] of [['as written', bridge_path], ['minified', bundle_path]]) {
        const { tape_worker_text } = await import(pathToFileURL(path).href);
        for (const row of rows) {
            await t.test(`${label}: ${row.input} ${row.options.join(' ')}`, async () => {
                const message = { input_name: row.input, output_name: output_name_for(row.input), bytes: row.bytes,
                    options: row.options };
                const posted = await run_worker(tape_worker_text, create_module, message);
                const here = await run_zx81save(create_module, row.input, row.bytes, row.options);
                const { result } = posted.at(-1);
                assert.equal(result.status, 0);
                assert.deepEqual([result.args, result.errors, result.length], [here.args, here.errors, here.length]);
                assert.ok(joined(result.chunks).equals(joined(here.chunks)), 'the streams differ');
                // From 0 to the whole program, never back, a message for
                // each piece read (and for the read that finds the end).
                const done = posted.slice(0, -1).map((said) => said.done);
                assert.equal(done[0], 0);
                assert.equal(done.at(-1), 1);
                assert.ok(done.every((part, i) => i === 0 || part >= done[i - 1]), `${done}`);
                assert.ok(done.length <= 2 + Math.ceil(row.bytes.length / 1024), `${done.length} messages`);
            });
        }
        await t.test(`${label}: a module that cannot be made is said`, async () => {
            const posted = await run_worker(tape_worker_text, async () => {
                throw new RangeError('out of memory');
            }, { input_name: 'hello.p', output_name: 'hello.raw', bytes: hello, options: [] });
            assert.deepEqual(posted, [{ done: 0 }, { failed: 'RangeError: out of memory' }]);
        });
    }
});
