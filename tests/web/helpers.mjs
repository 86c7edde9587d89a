// What the tests of the page share: the paths the build hands them, the
// native zx81save run as a shell runs it, and reproducible random bytes.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// A path the build passes in the environment; a test run by hand names them.
export function path_from_environment(name) {
    const path = process.env[name];
    if (!path)
        throw new Error(`${name} is not set: run the tests with ctest in build-web`);
    return path;
}

// Runs the native zx81save in a new empty folder holding only the input
// (none when bytes is null), as `zx81save INPUT OUTPUT OPTIONS...`; returns
// the status, standard output and error as text, and the output's bytes
// (null when it was not made).
export function run_native(input_name, bytes, args_after_input) {
    const folder = mkdtempSync(join(tmpdir(), 'zx81tape-native-'));
    try {
        if (bytes !== null)
            writeFileSync(join(folder, input_name), bytes);
        const run = spawnSync(path_from_environment('ZX81SAVE_NATIVE'), [input_name, ...args_after_input], {
            cwd: folder,
            encoding: 'buffer',
            maxBuffer: 1 << 20,
        });
        const output = join(folder, args_after_input[0]);
        return {
            status: run.status,
            printed: run.stdout.toString('utf8'),
            errors: run.stderr.toString('utf8'),
            stream: existsSync(output) ? readFileSync(output) : null,
        };
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
}

// count bytes from a fixed seed (xorshift32): the same on every run.
export function random_bytes(count, seed) {
    const bytes = new Uint8Array(count);
    let state = seed >>> 0 || 1;
    for (let i = 0; i < count; ++i) {
        state ^= state << 13;
        state >>>= 0;
        state ^= state >>> 17;
        state ^= state << 5;
        state >>>= 0;
        bytes[i] = state & 0xff;
    }
    return bytes;
}

// The chunks of a stream as one buffer.
export function joined(chunks) {
    return Buffer.concat(chunks.map((chunk) => Buffer.from(chunk.buffer, chunk.byteOffset, chunk.length)));
}

export const HELLO = () => readFileSync(join(path_from_environment('ZX81TAPE_SOURCE'), 'examples/hello.p'));
