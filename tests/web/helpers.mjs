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

// A P-file of size bytes (at least 13) that loads: random bytes from a fixed
// seed, with E_LINE (offsets 11 and 12) at 0x4009 + size, where LOAD stops.
export function program_bytes(size, seed) {
    const bytes = random_bytes(size, seed);
    const e_line = 0x4009 + size;
    bytes[11] = e_line & 0xff;
    bytes[12] = e_line >> 8;
    return bytes;
}

// A sound program of size bytes (148 at least), which the check passes and
// so loads: the system variables of the shipped example, one line 10 REM of
// random bytes from a fixed seed, the display file collapsed to 25 NEWLINEs
// and the variables' end marker, with D_FILE, DF_CC, VARS, E_LINE and
// NXTLIN (offsets 3, 5, 7, 11 and 32) set to match.
export function sound_program_bytes(size, seed) {
    const bytes = new Uint8Array(size);
    bytes.set(HELLO().subarray(0, 116));
    const body = size - 116 - 4 - 25 - 1; // REM, its bytes and NEWLINE
    bytes.set([0, 10, body & 0xff, body >> 8, 0xea], 116);
    bytes.set(random_bytes(body - 2, seed), 121);
    const d_file = 116 + 4 + body;
    bytes.fill(0x76, d_file - 1, d_file + 25); // the line's NEWLINE, then the display file
    bytes[size - 1] = 0x80;
    const word = (offset, value) => { bytes[offset] = value & 0xff; bytes[offset + 1] = value >> 8; };
    word(3, 0x4009 + d_file);
    word(5, 0x4009 + d_file + 1);
    word(7, 0x4009 + d_file + 25);
    word(11, 0x4009 + size);
    word(32, 0x4009 + d_file);
    return bytes;
}

// Runs sox with the arguments; fails the test with its message when it fails.
export function sox(...args) {
    const run = spawnSync('sox', ['-V1', ...args], { encoding: 'utf8' });
    if (run.status !== 0)
        throw new Error(`sox ${args.join(' ')}: ${run.stderr}`);
}

// The arguments that make sox read zx81save's raw stream.
export const RAW_INPUT = ['-t', 'raw', '-r', '22050', '-e', 'unsigned', '-b', '8', '-c', '1'];

// Runs the native zx81load with the arguments; its status, standard output
// and error as text.
export function run_native_load(...args) {
    const run = spawnSync(path_from_environment('ZX81LOAD_NATIVE'), args, { encoding: 'utf8' });
    return { status: run.status, printed: run.stdout, errors: run.stderr };
}

// The samples of a WAV file as one channel of floats (the channels mixed),
// and its rate: plain PCM of 16 bits and 32-bit float are enough for the
// recordings the tests make.
export function read_wav(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const text = (at) => String.fromCharCode(...bytes.subarray(at, at + 4));
    if (text(0) !== 'RIFF' || text(8) !== 'WAVE')
        throw new Error('not a WAV file');
    let format = null;
    for (let at = 12; at + 8 <= bytes.length;) {
        const id = text(at);
        const size = view.getUint32(at + 4, true);
        const body = at + 8;
        if (id === 'fmt ') {
            format = {
                tag: view.getUint16(body, true), // 1 PCM, 3 float, 0xFFFE extensible
                channels: view.getUint16(body + 2, true),
                rate: view.getUint32(body + 4, true),
                bits: view.getUint16(body + 14, true),
            };
        } else if (id === 'data' && format) {
            const { channels, bits } = format;
            const frames = Math.floor(Math.min(size, bytes.length - body) / (channels * (bits / 8)));
            const samples = new Float32Array(frames);
            for (let f = 0; f < frames; ++f) {
                let sum = 0;
                for (let c = 0; c < channels; ++c) {
                    const offset = body + (f * channels + c) * (bits / 8);
                    sum += bits === 16 ? view.getInt16(offset, true) / 32768 : view.getFloat32(offset, true);
                }
                samples[f] = sum / channels;
            }
            return { rate: format.rate, samples };
        }
        at = body + size + (size % 2);
    }
    throw new Error('no data chunk');
}

// Runs the native zx81load in folder with the arguments, so that the paths
// it prints are the names given; its status, standard output and error.
export function run_native_load_in(folder, ...args) {
    const run = spawnSync(path_from_environment('ZX81LOAD_NATIVE'), args, { cwd: folder, encoding: 'utf8' });
    return { status: run.status, printed: run.stdout, errors: run.stderr };
}

// zx81save's raw stream with the samples from seconds on, for length
// seconds, made silence: a dropout of the tape at that place.
// The stream as one playing of a tape plays it: each quiet stretch between
// two bits made a sample longer or shorter, or left, as drawn from seed, so
// that every bit comes up to a sample early or late, independently of any
// other playing (a copy of a playing keeps its timing; another playing has
// its own).
export function with_timing_noise(stream, seed) {
    const out = [];
    let state = seed >>> 0;
    let quiet = 0;
    for (const sample of stream) {
        quiet = sample === 128 ? quiet + 1 : 0;
        // At the middle of a quiet stretch between bits (1.3 ms, 29 samples).
        if (quiet === 14) {
            state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
            const draw = state >>> 30; // 0 to 3
            if (draw === 0)
                continue; // a sample shorter
            if (draw === 1)
                out.push(128); // a sample longer
        }
        out.push(sample);
    }
    return Buffer.from(out);
}

export function with_dropout(stream, seconds, length) {
    const damaged = Buffer.from(stream);
    const from = Math.round(seconds * 22050);
    damaged.fill(128, from, from + Math.round(length * 22050));
    return damaged;
}
