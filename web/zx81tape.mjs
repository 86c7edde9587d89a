// The page's script. It has the chosen file checked as a ZX81 program (by
// the BASIC check in the listener module), hands it to zx81save (the
// program's own main, in a fresh WebAssembly instance for every run), shows
// what the program says, plays the sound through Web Audio, offers it as a
// WAV and as the raw stream, and draws it. It moves bytes, draws and plays;
// every byte of the sound comes from zx81save.
//
// run_zx81save, check_p_file and wav_header are exported so that node can
// run them (the tests and the benchmark import this file); the page itself
// starts only where there is a document.
//
// A tape is made off the page's thread, in a Worker made from a Blob of
// zx81save's module and run_zx81save's own text, so that the page scrolls,
// plays and takes another file while it is made, and shows how far it has
// got. Where a Worker cannot be made (a browser that refuses one to a page
// opened from the disk), the tape is made on the page's thread: the bounds
// of the settings and of the file keep that to a fraction of a second.

// zx81save writes unsigned 8-bit mono samples at this rate, with no header.
export const SAMPLE_RATE = 22050;

// The sample value of silence, the middle of the unsigned range.
const SILENCE = 128;

// The most bytes a P-file can hold: the ZX81's memory from 0x4009 (VERSN) to
// 0xFFFF, the figure zx81list and zx81load refuse a longer file by.
export const LONGEST_PROGRAM = 0x10000 - 0x4009;

// The most bytes of a .p81 or a TZX the page reads: 16 MiB, the bound that
// zx81list reads one by, room for hundreds of the largest programs.
export const LONGEST_TAPE_FILE = 16 * 1024 * 1024;

// The silence between two programs of a tape of several: 2 seconds, on top
// of zx81save's own silence after the one and before the other (22 000
// samples each by default). The machine tells one program from the next by
// the signal stopping for longer than its time-out: LOAD "NAME" passes over
// a program of another name and starts again at the next one's name. And
// once a program is in, LOAD has ended: before the next name sounds the
// user types LOAD "" (or LOAD "NAME") and NEWLINE, which takes a moment.
export const PAUSE_SAMPLES = 2 * SAMPLE_RATE;

// The longest sound the page plays itself: Web Audio holds every sample as a
// 4-byte float, so this is 256 MB, about 50 minutes of tape. Longer ones are
// for a media player, from the WAV.
const PLAY_LIMIT = 1 << 26;

// The output path zx81save is given: the input's name with .raw in place of
// its last extension, as one would type it, never the input's own name.
export function output_name_for(input_name) {
    const dot = input_name.lastIndexOf('.');
    const stem = dot > 0 ? input_name.slice(0, dot) : input_name;
    const name = stem + '.raw';
    return name === input_name ? input_name + '.raw' : name;
}

// Runs zx81save's main on one file, as `zx81save INPUT OUTPUT OPTIONS...`
// would in a folder that holds only that file. Returns the arguments, the
// exit status (0 to 255, as a shell shows it), standard output and standard
// error as text, and the stream as the chunks the program wrote. An
// input_bytes of null leaves the input file out, as a wrong name would. With
// on_read, the input is handed out in pieces, and on_read(bytes handed out,
// bytes in all) is called after each.
export async function run_zx81save(create_module, input_name, input_bytes, options = [], on_read = null) {
    return run_zx81save_to(create_module, input_name, output_name_for(input_name), input_bytes, options, on_read);
}

// run_zx81save with the output path given. The Worker is made of this
// function's text, so it uses nothing from outside itself but its
// arguments and what a Worker has: a bundler may rename everything else.
//
// The program keeps its settings and its running sums for the whole
// process, so every run gets an instance of its own. The output path is a
// device whose write keeps each block the program writes (its buffer is a
// quarter of a megabyte), so the stream is never copied as it grows.
export async function run_zx81save_to(create_module, input_name, output_name, input_bytes, options = [], on_read = null) {
    // The device number of the output file: a major number that no device
    // of the module's own file system uses. The input, when its reading is
    // followed, is the device of the next minor number.
    const OUTPUT_DEVICE_MAJOR = 64;
    // The program is handed to zx81save in pieces of this many bytes when
    // its progress is followed: each read says how much of it has gone on
    // tape. zx81save reads on to the end of its input, as from a pipe, so
    // the stream is the one a whole file gives.
    const INPUT_PIECE = 1024;
    const args = [input_name, output_name, ...options];
    const chunks = [];
    const printed = [];
    const errors = [];
    const module = await create_module({
        thisProgram: 'zx81save',
        // The default in node ends the whole process when main ends.
        quit: (status, thrown) => {
            throw thrown;
        },
        preRun: [
            (m) => {
                m.FS.init(
                    () => null,
                    (c) => c !== null && printed.push(c),
                    (c) => c !== null && errors.push(c),
                );
                if (input_bytes !== null && on_read === null)
                    m.FS.writeFile(input_name, input_bytes);
                if (input_bytes !== null && on_read !== null) {
                    let handed = 0;
                    const input = m.FS.makedev(OUTPUT_DEVICE_MAJOR, 1);
                    m.FS.registerDevice(input, {
                        read: (stream, heap, offset, length) => {
                            const count = Math.min(length, INPUT_PIECE, input_bytes.length - handed);
                            new Uint8Array(heap.buffer, heap.byteOffset + offset, count)
                                .set(input_bytes.subarray(handed, handed + count));
                            handed += count;
                            on_read(handed, input_bytes.length);
                            return count;
                        },
                    });
                    m.FS.mkdev(input_name, input);
                }
                const device = m.FS.makedev(OUTPUT_DEVICE_MAJOR, 0);
                m.FS.registerDevice(device, {
                    write: (stream, heap, offset, length) => {
                        chunks.push(new Uint8Array(heap.buffer, heap.byteOffset + offset, length).slice());
                        return length;
                    },
                });
                m.FS.mkdev(output_name, device);
            },
        ],
    });
    const status = module.callMain(args) & 255;
    const text = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));
    const length = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
    return { args, output_name, status, printed: text(printed), errors: text(errors), chunks, length };
}

// The 44-byte header that makes samples a WAV file: one RIFF chunk of the
// form WAVE holding a format chunk and the data chunk. Numbers are little
// endian. A data chunk of odd length is followed by one pad byte, which the
// RIFF size counts and the data size does not. One channel, of 8 bits
// (unsigned, as zx81save's stream) or 16 bits (signed, as a recording).
export function wav_header(length, rate = SAMPLE_RATE, bits = 8) {
    const pad = length % 2;
    const bytes_per_sample = bits / 8;
    const header = new DataView(new ArrayBuffer(44));
    const text = (offset, four) => [...four].forEach((c, i) => header.setUint8(offset + i, c.charCodeAt(0)));
    text(0, 'RIFF'); // the file is one RIFF chunk
    header.setUint32(4, 36 + length + pad, true); // its size: everything after this field
    text(8, 'WAVE'); // of the form WAVE
    text(12, 'fmt '); // the format chunk
    header.setUint32(16, 16, true); // its size: the plain PCM fields below
    header.setUint16(20, 1, true); // format 1: PCM, samples as integers
    header.setUint16(22, 1, true); // one channel
    header.setUint32(24, rate, true); // samples per second
    header.setUint32(28, rate * bytes_per_sample, true); // bytes per second
    header.setUint16(32, bytes_per_sample, true); // bytes per sample of all channels
    header.setUint16(34, bits, true); // bits per sample: 8-bit WAV is unsigned, 16-bit signed
    text(36, 'data'); // the data chunk
    header.setUint32(40, length, true); // its size in bytes, after this field
    return new Uint8Array(header.buffer);
}

// The longest stream a WAV can hold: its sizes are 32-bit.
const WAV_LIMIT = 0xffffffff - 36 - 1;

// ---- Hearing a tape: zx81load's decoder in the second module -------------

// A text (as UTF-8 with its end) and bytes in the module's memory for one
// call: use gets the pointer, and the memory is freed after it.
function text_in_module(module, text, use) {
    const size = module.lengthBytesUTF8(text) + 1;
    const pointer = module._malloc(size);
    module.stringToUTF8(text, pointer, size);
    try {
        return use(pointer);
    } finally {
        module._free(pointer);
    }
}

function bytes_in_module(module, bytes, use) {
    const pointer = module._malloc(Math.max(1, bytes.length));
    module.HEAPU8.set(bytes, pointer);
    try {
        return use(pointer);
    } finally {
        module._free(pointer);
    }
}

// A listening session on one instance of the decoder module (the global
// createTapeListener in the page). The module keeps its state between calls,
// so one instance serves a whole session, and a new start forgets the last.
// Samples go in as blocks of floats at the rate given to start (full scale
// 1); programs come out as the module describes them, with their bytes.
export function make_listener(module) {
    const with_text = (text, use) => text_in_module(module, text, use);
    const json = (pointer) => JSON.parse(module.UTF8ToString(pointer));
    return {
        // Starts hearing at rate samples per second as LOAD "NAME" (name)
        // or LOAD "" (empty): 0 started, 1 a rate out of range, 2 a name
        // the ZX81 cannot have.
        start: (rate, name = '') => with_text(name, (pointer) => module._listener_start(rate, pointer)),
        // The first hearing of a whole recording (a Float32Array), which
        // finds the loudest peak that the machine's volume is set by; from
        // then on the machine hears too, and a program's verdict comes when
        // the recording ends. A recording heard as it comes (the
        // microphone) skips it, and the detector alone hears it.
        measure(samples) {
            const BLOCK = 1 << 16;
            for (let at = 0; at < samples.length; at += BLOCK) {
                const block = samples.subarray(at, Math.min(samples.length, at + BLOCK));
                const pointer = module._listener_samples(block.length);
                module.HEAPF32.set(block, pointer >> 2);
                module._listener_measure(block.length);
            }
            module._listener_begin();
        },
        // Hears a Float32Array of samples; returns the count of programs
        // ended since the start.
        hear(samples) {
            let count = 0;
            const BLOCK = 1 << 16;
            for (let at = 0; at < samples.length; at += BLOCK) {
                const block = samples.subarray(at, Math.min(samples.length, at + BLOCK));
                const pointer = module._listener_samples(block.length);
                module.HEAPF32.set(block, pointer >> 2);
                count = module._listener_hear(block.length);
            }
            return count;
        },
        // Hears the end; returns the count of programs ended since the start.
        end: () => module._listener_end(),
        heard_seconds: () => module._listener_heard_seconds(),
        // The number-th program (from 0), its lines for the recording path.
        program: (number, path) => with_text(path, (pointer) => json(module._listener_program(number, pointer))),
        // Its bytes, a copy out of the module's memory.
        data(number, length) {
            const pointer = module._listener_data(number);
            return module.HEAPU8.slice(pointer, pointer + length);
        },
        // Every program that loads with no byte at risk, as one tape file
        // (kind 'p81' or 'tzx') naming the recording path; null when none
        // loads.
        tape_out(kind, path) {
            const length = with_text(path, (pointer) => module._listener_tape_out(kind === 'tzx' ? 2 : 1, pointer));
            if (length === 0)
                return null;
            const pointer = module._listener_tape_out_data();
            return module.HEAPU8.slice(pointer, pointer + length);
        },
        // The programs that load only with the polarity inverted.
        inverted() {
            const loads = [];
            const count = module._listener_inverted_count();
            for (let i = 0; i < count; ++i)
                loads.push(json(module._listener_inverted(i)));
            return loads;
        },
        // The number-th program against a P-file's bytes, as --verify.
        verify: (number, bytes, path, file_path) => bytes_in_module(module, bytes, (pointer) =>
            with_text(path, (path_pointer) => with_text(file_path, (file_pointer) =>
                json(module._listener_verify(number, pointer, bytes.length, path_pointer, file_pointer))))),
    };
}

// A rebuild of one program from several takes of it, as zx81load --recover
// does, on the same decoder instance as the listener. Each take is heard
// whole in turn, under the name the report gives it; then run rebuilds the
// program and says how, and data hands over its bytes.
export function make_rebuilder(module) {
    const with_text = (text, use) => text_in_module(module, text, use);
    return {
        // Starts a rebuild of the program called name (any when empty): 0,
        // or 2 for a name the ZX81 cannot have.
        start: (name = '') => with_text(name, (pointer) => module._rebuild_start(pointer)),
        // Starts hearing a take at rate samples per second, called path in
        // the report: 0, or 1 for a rate out of range.
        begin_take: (path, rate) => with_text(path, (pointer) => module._rebuild_take_start(rate, pointer)),
        // Hears the next samples of the take, a Float32Array.
        hear(samples) {
            const BLOCK = 1 << 16;
            for (let at = 0; at < samples.length; at += BLOCK) {
                const block = samples.subarray(at, Math.min(samples.length, at + BLOCK));
                module.HEAPF32.set(block, module._rebuild_samples(block.length) >> 2);
                module._rebuild_take_hear(block.length);
            }
        },
        // Hears the end of the take.
        end_take: () => module._rebuild_take_end(),
        // The rebuild, as --recover writes out (with --force when force):
        // { outcome, name, report, end, bytes, voted, by_structure, uncertain }.
        run: (out, force = false) => with_text(out, (pointer) =>
            JSON.parse(module.UTF8ToString(module._rebuild_run(pointer, force ? 1 : 0)))),
        // The rebuilt program's bytes, a copy out of the module's memory.
        data(length) {
            const pointer = module._rebuild_data();
            return module.HEAPU8.slice(pointer, pointer + length);
        },
    };
}

// The samples of a raw recording as zx81save writes it: unsigned 8-bit, 128
// is silence.
export function raw_samples(bytes) {
    const samples = new Float32Array(bytes.length);
    for (let i = 0; i < bytes.length; ++i)
        samples[i] = (bytes[i] - SILENCE) / SILENCE;
    return samples;
}

// ---- The page -------------------------------------------------------------

// What the Worker does with each message { input_name, output_name, bytes,
// options }: it runs zx81save once on the program, says how much of it has
// gone on tape ({ done }, from 0 to 1), and hands back { result }, its
// chunks moved rather than copied, or { failed } with what went wrong. It
// finds createZx81save (the module's text, before it) and postMessage as
// globals, and run_zx81save_to under the name run.
const TAPE_WORKER = `
onmessage = async (event) => {
    const { input_name, output_name, bytes, options } = event.data;
    postMessage({ done: 0 });
    try {
        let shown = 0;
        const result = await run(createZx81save, input_name, output_name, bytes, options, (handed, total) => {
            // A message for each hundredth, not for each piece.
            if (handed === total || handed / total >= shown + 0.01)
                postMessage({ done: (shown = handed / total) });
        });
        postMessage({ result }, result.chunks.map((chunk) => chunk.buffer));
    } catch (error) {
        postMessage({ failed: String(error) });
    }
};
`;

// The text of the tape Worker after zx81save's module (module_text, which
// defines createZx81save): run_zx81save_to, as this script holds it, and
// the message handler.
export function tape_worker_text(module_text) {
    return `${module_text}\nconst run = ${run_zx81save_to};\n${TAPE_WORKER}`;
}

// The check of a P-file by the listener module (module), as zx81list makes
// it: { sound, ram, findings: [{ offset, address, text, fault }], basic }.
export function check_p_file(module, bytes) {
    return bytes_in_module(module, bytes, (pointer) =>
        JSON.parse(module.UTF8ToString(module._listener_check(pointer, bytes.length))));
}

// A tape file (.p, .81, .p81 or TZX) called name, read by the listener
// module (module) as zx81load and zx81list read it: { kind ('p', 'p81' or
// 'tzx'), programs: [{ name, length, surplus, pause_ms, not_zx81, bytes }],
// notes }, or { error } with the reason it cannot be read.
export function read_tape_file(module, bytes, name) {
    const tape = bytes_in_module(module, bytes, (pointer) => text_in_module(module, name, (name_pointer) =>
        JSON.parse(module.UTF8ToString(module._listener_tape(pointer, bytes.length, name_pointer)))));
    tape.programs?.forEach((program, number) => {
        const data = module._listener_tape_data(number);
        program.bytes = module.HEAPU8.slice(data, data + program.length);
    });
    return tape;
}

// Whether a file called name whose first bytes are given is a tape file for
// the Save part (by its name, or a TZX's first bytes) rather than a
// recording for the Load part, as zx81load tells them apart.
export function is_tape_file(module, first_bytes, name) {
    return bytes_in_module(module, first_bytes, (pointer) => text_in_module(module, name, (name_pointer) =>
        module._listener_is_tape_file(pointer, first_bytes.length, name_pointer) === 1));
}

// An element of the page with its class and text (either may be left out).
function make_element(tag, class_name, text) {
    const element = document.createElement(tag);
    if (class_name)
        element.className = class_name;
    if (text !== undefined)
        element.textContent = text;
    return element;
}

if (typeof document !== 'undefined')
    start_page();

function start_page() {
    const $ = (id) => document.getElementById(id);
    const file_input = $('save-file');
    const name_input = $('save-name');
    const settings = [...document.querySelectorAll('.settings input')];
    // What the picture of the tape is of one program; a tape of several says
    // its programs instead.
    const overview_label = $('save-overview').getAttribute('aria-label');
    const page = {
        file: null, // { name, bytes, check, anyway, surplus } of the chosen program
        queue: null, // { name, programs } of a .p81 or TZX chosen: its programs in the order they go on tape
        chosen: 0, // files chosen; a check that is not of the latest is dropped
        name_typed: false, // the name field holds a name typed by hand
        result: null, // the last run that made a stream
        runs: 0, // runs started; a run that is not the latest is dropped
        making: null, // { stop } of the tape being made
        working: 0, // the timer that shows the making's progress
        worker_url: null, // the Blob URL of the tape Worker's text, made at the first tape
        no_worker: false, // a Worker could not be made: tapes are made on the page's thread
        checker: null, // the promise of the listener module that checks programs
        urls: [], // object URLs of the downloads, freed when replaced
        audio: null, // the AudioContext, made at the first Play
        playing: null, // { source, started, duration, timer } while the tape plays
        wake_lock: null, // the screen's wake lock while the tape plays
    };

    // The name zx81save takes from a bare file name when -f gives none: the
    // text after the last of the first '\', ':' and '/', up to its first '.'.
    // It only fills the name field; the program derives its own.
    function derived_name(file_name) {
        let start = 0;
        for (const separator of ['\\', ':', '/']) {
            const found = file_name.indexOf(separator);
            if (found >= 0 && found + 1 > start)
                start = found + 1;
        }
        return file_name.slice(start).split('.')[0].toUpperCase();
    }

    // The settings as zx81save's arguments: those that differ from their
    // default, as typed less the blanks around them.
    function setting_options() {
        const list = [];
        for (const input of settings) {
            const value = input.value.trim();
            if (value !== input.dataset.default)
                list.push(`${input.dataset.key}=${value}`);
        }
        return list;
    }

    // The settings and the name typed, as zx81save's arguments.
    function options() {
        const list = setting_options();
        if (page.name_typed && name_input.value !== '')
            list.push(`-f${name_input.value}`);
        return list;
    }

    // Whether a setting's field holds a whole number within its bounds; when
    // not, the field is marked and says why beside it.
    function check_setting(input) {
        const text = input.value.trim();
        const { min, max } = input.dataset;
        const problem = text === '' ? `Type a number from ${min} to ${max}.` :
            !/^\d+$/.test(text) ? `"${text}" is not a whole number: type one from ${min} to ${max}.` :
            Number(text) < Number(min) || Number(text) > Number(max) ? `${text} is out of range: type ${min} to ${max}.` :
            '';
        const error = $(`${input.id}-error`);
        error.textContent = problem;
        error.hidden = problem === '';
        if (problem)
            input.setAttribute('aria-invalid', 'true');
        else
            input.removeAttribute('aria-invalid');
        return problem === '';
    }

    function shell_word(word) {
        return /^[A-Za-z0-9._=\/+-]+$/.test(word) ? word : `'${word.replace(/'/g, `'\\''`)}'`;
    }

    // Takes a chosen file: refuses at once one that is empty or longer than
    // its kind can be (reading no more than that), and has the rest read as
    // zx81load reads a tape file. A .p or .81 is one program: its surplus
    // after E_LINE is cut, as zx81list cuts it, and it is checked as
    // zx81list checks it, and made into a tape when sound. A .p81 or a TZX
    // holds several: they go into the queue, each with its check.
    async function choose(file) {
        if (!file)
            return;
        stop();
        stop_making();
        const chosen = ++page.chosen;
        page.file = null;
        page.queue = null;
        // A file dropped on the page is not the one the file input shows.
        if (file_input.files[0] !== file)
            file_input.value = '';
        $('save-file-name').textContent = `${file.name}, ${file.size.toLocaleString('en')} bytes`;
        $('save-file-name').hidden = false;
        for (const id of ['save-problems', 'save-basic', 'save-ram', 'save-message', 'save-surplus', 'save-tape'])
            $(id).hidden = true;
        $('save-name-field').hidden = false;
        $('save-overview').setAttribute('aria-label', overview_label);
        $('save-command').textContent = '';
        // Only the bound on the size goes by the name: what the file holds
        // is read by the tape files' library, a TZX by its first bytes.
        const several = /\.(p81|tzx)$/i.test(file.name);
        const longest = several ? LONGEST_TAPE_FILE : LONGEST_PROGRAM;
        if (file.size > longest)
            return refuse_file(several ?
                `This file is ${file.size.toLocaleString('en')} bytes: a tape of ZX81 programs is read up to ` +
                `${megabytes(LONGEST_TAPE_FILE)}, and this one is longer. Choose a .p81 or a TZX of ZX81 programs.` :
                `This file is ${file.size.toLocaleString('en')} bytes, and a ZX81 holds at most ` +
                `${LONGEST_PROGRAM.toLocaleString('en')} bytes of program (its memory from 0x4009 to 0xFFFF): ` +
                'it is not a program the machine can load. Choose a .p file.');
        if (file.size === 0)
            return refuse_file('This file is empty: it holds no program to put on tape. Choose a .p file.');
        show_nothing('checking…');
        let bytes;
        try {
            bytes = new Uint8Array(await file.slice(0, longest).arrayBuffer());
        } catch (error) {
            if (chosen === page.chosen)
                refuse_file(`This file cannot be read here (${error.message || error}). Choose it again.`);
            return;
        }
        page.checker ??= globalThis.createTapeListener();
        const checker = await page.checker;
        if (chosen !== page.chosen)
            return;
        const tape = read_tape_file(checker, bytes, file.name);
        if (tape.kind !== 'p')
            return tape.error ? refuse_file(`This ${tape.kind === 'tzx' ? 'TZX' : '.p81'} file cannot be read as a tape ` +
                `of ZX81 programs: ${tape.error}. It may be damaged, or of another kind.`) : choose_tape(file.name, tape, checker);
        // A P-file cut short before E_LINE is checked whole, and the check
        // says where it ends.
        const surplus = tape.error ? 0 : tape.programs[0].surplus;
        if (surplus > 0) {
            bytes = tape.programs[0].bytes;
            $('save-surplus').textContent = `The program ends at E_LINE, ${bytes.length.toLocaleString('en')} bytes in; ` +
                `the ${surplus.toLocaleString('en')} byte${surplus === 1 ? '' : 's'} after it, which the machine never ` +
                'loads, are left off the tape.';
            $('save-surplus').hidden = false;
        }
        const check = check_p_file(checker, bytes);
        page.file = { name: file.name, bytes, check, anyway: false, surplus };
        page.name_typed = false;
        name_input.value = derived_name(file.name);
        name_input.placeholder = name_input.value;
        show_check(check);
        if (check.sound)
            convert();
        else
            show_nothing('no tape');
    }

    // A file no tape is made of: what is wrong, and nothing to play.
    function refuse_file(words) {
        name_input.value = '';
        name_input.placeholder = '';
        show_problems(words, [], false);
        show_nothing('no tape');
    }

    function show_problems(words, findings, anyway) {
        $('save-problems-words').textContent = words;
        $('save-findings').replaceChildren(...findings.map((finding) => {
            const item = document.createElement('li');
            item.textContent = `${finding.fault ? '' : 'Note: '}byte ${finding.offset.toLocaleString('en')} ` +
                `(address 0x${finding.address.toString(16).toUpperCase()}): ${finding.text}`;
            return item;
        }));
        $('save-anyway-line').hidden = !anyway;
        $('save-problems').hidden = false;
    }

    // What the check found: the RAM the program needs, its listing with the
    // notes on it, and the faults that keep it off tape until asked for.
    function show_check(check) {
        $('save-ram').textContent = check.ram ? `The program ${check.ram}.` : '';
        $('save-ram').hidden = !check.ram;
        const basic = $('save-basic');
        const lines = check.basic.split('\n').length - 1;
        basic.querySelector('summary').textContent =
            `The program, as LIST shows it (${lines} line${lines === 1 ? '' : 's'})`;
        basic.querySelector('pre').textContent = check.basic || '(no BASIC lines)';
        basic.querySelector('.notes').replaceChildren(...check.findings.filter((finding) => !finding.fault).map((note) => {
            const item = document.createElement('li');
            item.textContent = `Note on byte ${note.offset.toLocaleString('en')}: ${note.text}`;
            return item;
        }));
        basic.hidden = false;
        if (!check.sound)
            show_problems('This file is not laid out as the ZX81 keeps a program in its memory, so the machine ' +
                'may not load it, or may stop when it runs it. What the check found:',
                check.findings.filter((finding) => finding.fault), true);
    }

    // Makes a tape of bytes called input_name with zx81save's options, in a
    // Worker where one can be made; on_progress(part made, 0 to 1) as it
    // goes. Returns { promise, stop }: the promise of run_zx81save's result,
    // and stop, which ends the making (the promise is then never settled).
    function make_tape(input_name, bytes, args, on_progress) {
        const here = () => ({
            promise: run_zx81save(globalThis.createZx81save, input_name, bytes, args,
                (handed, total) => on_progress(handed / total)),
            stop: () => {},
        });
        let worker = null;
        if (!page.no_worker) {
            try {
                page.worker_url ??= URL.createObjectURL(new Blob([tape_worker_text($('zx81save-module').textContent)],
                    { type: 'text/javascript' }));
                worker = new Worker(page.worker_url);
            } catch {
                page.no_worker = true;
            }
        }
        if (!worker)
            return here();
        let fall_back = null;
        const promise = new Promise((resolve, reject) => {
            let started = false;
            worker.onmessage = ({ data }) => {
                started = true;
                if ('done' in data)
                    return on_progress(data.done);
                worker.terminate();
                if (data.result)
                    resolve(data.result);
                else
                    reject(new Error(data.failed));
            };
            // A Worker that fails before it says a word was refused its
            // script: this browser makes tapes on the page's thread.
            worker.onerror = (event) => {
                event.preventDefault();
                worker.terminate();
                if (started)
                    return reject(new Error(event.message));
                page.no_worker = true;
                fall_back = here();
                resolve(fall_back.promise);
            };
        });
        worker.postMessage({ input_name, output_name: output_name_for(input_name), bytes, options: args });
        return { promise, stop: () => (fall_back ? fall_back.stop() : worker.terminate()) };
    }

    // Ends the making of a tape, if one is being made, and hides its progress.
    function stop_making() {
        ++page.runs;
        page.making?.stop();
        page.making = null;
        clearTimeout(page.working);
        $('save-working').hidden = true;
    }

    async function convert() {
        if (page.queue)
            return convert_queue();
        if (!page.file || !(page.file.check.sound || page.file.anyway))
            return;
        stop();
        stop_making();
        const run = page.runs;
        if (!settings.map(check_setting).every(Boolean)) {
            $('save-command').textContent = '';
            show_nothing('no tape: see Advanced');
            return;
        }
        const args = options();
        $('save-command').textContent = single_command(args);
        show_nothing('making…');
        // What the last run said is not said of this one.
        $('save-status').textContent = '';
        $('save-message').hidden = true;
        $('save-making').value = 0;
        $('save-working').querySelector('label').textContent = 'Making the tape';
        // The progress shows only on a tape that takes a while.
        page.working = setTimeout(() => {
            $('save-working').hidden = false;
        }, 300);
        performance.mark('zx81tape-start');
        let result;
        try {
            page.making = make_tape(page.file.name, page.file.bytes, args, (done) => {
                if (run !== page.runs)
                    return;
                $('save-making').value = done;
                $('save-working').querySelector('label').textContent =
                    `Making the tape: ${Math.floor(done * 100)}% of the program is on it`;
            });
            result = await page.making.promise;
        } catch (error) {
            if (run === page.runs) {
                stop_making();
                show_messages({ errors: String(error), printed: '', status: null });
                show_nothing('no tape');
            }
            return;
        }
        if (run !== page.runs)
            return;
        page.making = null;
        clearTimeout(page.working);
        $('save-working').hidden = true;
        show_messages(result);
        if (result.status !== 0) {
            show_nothing('no tape');
            return;
        }
        show_stream(result);
        performance.measure('zx81tape-ready', 'zx81tape-start');
        draw(result, run);
    }

    // What zx81save said, in the page's words with the way out, and its own
    // lines and exit status in a fold.
    function show_messages(result) {
        const text = result.printed + result.errors;
        $('save-errors').textContent = text;
        $('save-errors').hidden = text === '';
        $('save-status').textContent = result.status === 0 ? '' :
            result.status === null ? 'zx81save could not run.' :
            `zx81save stopped with status ${result.status}: no tape was made.`;
        $('save-message').hidden = text === '' && result.status === 0;
        const name = page.name_typed && name_input.value ? name_input.value.toUpperCase() : derived_name(page.file.name);
        const character = /invalid character \[(.)\]/.exec(result.errors)?.[1];
        const unnamed = /empty filename/.test(result.errors);
        $('save-words').textContent =
            result.status === null ? 'The tape could not be made on this device; it may be short of memory. ' +
                'Shorter silences under Advanced make a shorter tape.' :
            result.status === 255 && character ? `The ZX81 cannot save the name ${name}: a name on tape holds ` +
                `letters and digits only, and "${character}" is neither. Use the name the ZX81 accepts, or type another above.` :
            result.status === 255 ? `The ZX81 cannot save the name ${name}. Use the name the ZX81 accepts, or type another above.` :
            unnamed ? `The file's name gives no name for the tape, so the tape has none: LOAD "" loads it, ` +
                'but LOAD "NAME" never finds it. Type a name above, or use this one.' :
            result.status !== 0 ? 'The tape could not be made from this file.' :
            'The tape is made; zx81save said something about it.';
        const suggest = result.status === 255 || unnamed;
        $('save-suggestion').hidden = !suggest;
        if (suggest)
            $('save-suggest').textContent = name.toUpperCase().replace(/[^A-Z0-9]/g, '') || 'PROGRAM';
    }

    function show_nothing(what) {
        page.result = null;
        for (const url of page.urls)
            URL.revokeObjectURL(url);
        page.urls = [];
        for (const link of [$('save-wav'), $('save-raw')]) {
            link.removeAttribute('href');
            link.setAttribute('aria-disabled', 'true');
        }
        $('save-play').disabled = true;
        $('save-duration').textContent = what;
        $('save-length').textContent = what;
        $('save-progress').value = 0;
        $('save-time').textContent = '0:00 played, 0:00 left';
        clear_canvas($('save-overview'));
        clear_canvas($('save-zoom'));
    }

    function show_stream(result) {
        page.result = result;
        const seconds = result.length / SAMPLE_RATE;
        $('save-duration').textContent = clock(seconds) + (seconds >= 60 ? ` (${Math.round(seconds / 60)} min)` : '');
        $('save-length').textContent = `${megabytes(result.length)}, ${result.length.toLocaleString('en')} samples`;
        const stem = result.output_name.replace(/\.raw$/, '');
        // The WAV is built on the raw Blob, which the browser does not copy.
        const raw = new Blob(result.chunks, { type: 'application/octet-stream' });
        const links = [['save-raw', raw, result.output_name]];
        if (result.length <= WAV_LIMIT) {
            const pad = result.length % 2 ? [new Uint8Array([SILENCE])] : [];
            const wav = new Blob([wav_header(result.length), raw, ...pad], { type: 'audio/wav' });
            links.push(['save-wav', wav, stem + '.wav']);
        }
        for (const [id, blob, file_name] of links) {
            const url = URL.createObjectURL(blob);
            page.urls.push(url);
            $(id).href = url;
            $(id).download = file_name;
            $(id).removeAttribute('aria-disabled');
        }
        $('save-play').disabled = false;
        $('save-time').textContent = played_and_left(0, seconds);
    }

    // The command lines that make the same tape of one program: a file cut
    // at E_LINE is cut by zx81load first (into a name with the same stem,
    // so that zx81save derives the same name on tape from it).
    function single_command(args) {
        const name = page.file.name;
        const save = (input) => ['zx81save', input, output_name_for(name), ...args].map(shell_word).join(' ');
        if (!page.file.surplus)
            return save(name);
        const stem = output_name_for(name).replace(/\.raw$/, '');
        const cut = /\.p$/i.test(name) ? `${stem}.cut.p` : `${stem}.p`;
        return `${['zx81load', name, cut].map(shell_word).join(' ')}\n${save(cut)}`;
    }

    // ---- A tape of several programs ----

    // The name a program goes on tape with: its own, as the file gives it,
    // when zx81save can write it (letters and digits); else its letters and
    // digits alone.
    function tape_name_of(name) {
        return /^[0-9A-Z]+$/.test(name) ? name : name.replace(/[^0-9A-Z]/g, '') || 'PROGRAM';
    }

    // Takes the programs of a .p81 or a TZX into the queue, each with its
    // check, in the order of the file, and makes their tape.
    function choose_tape(file_name, tape, checker) {
        page.queue = {
            name: file_name,
            programs: tape.programs.map((program, index) => ({
                ...program,
                place: index + 1, // its place in the file, which names it in the queue's markup
                tape_name: tape_name_of(program.name),
                check: check_p_file(checker, program.bytes),
                anyway: false, // on tape in spite of the check's faults
                made: null, // { key, result, name_end } of its tape at the settings of key
            })),
        };
        const count = tape.programs.length;
        $('save-file-name').textContent += `: ${count} program${count === 1 ? '' : 's'}`;
        name_input.value = '';
        name_input.placeholder = '';
        $('save-name-field').hidden = true;
        const kind = tape.kind === 'tzx' ? 'TZX' : '.p81';
        $('save-tape-notes').replaceChildren(...tape.notes.map((note) => make_element('li', '', `${kind} ${note}`)));
        $('save-tape').hidden = false;
        render_queue(null);
        convert_queue();
    }

    // The queue as it stands, and focus back on the button of the program
    // of focus.key that was pressed (or the nearest one that can be).
    function render_queue(focus) {
        const programs = page.queue.programs;
        const held = programs.filter((program) => !program.check.sound && !program.anyway).length;
        $('save-tape-words').textContent = programs.length === 0 ?
            'No program is left on the tape. Choose a file again to start anew.' :
            `${programs.length === 1 ? 'This program goes' : `These ${programs.length} programs go`} on the tape in ` +
            `this order. Between two programs the tape is silent for ${PAUSE_SAMPLES / SAMPLE_RATE} seconds more: ` +
            'the ZX81 tells the programs ' +
            'apart by the silence, so that LOAD "NAME" passes over the others, and once a program is in you have ' +
            'a moment to type LOAD "" again for the next.' +
            (held > 0 ? ` No tape is made while a program has faults: put it on tape anyway, or remove it.` : '');
        $('save-queue').replaceChildren(...programs.map((program, at) => queue_item(program, at, programs.length)));
        if (!focus)
            return;
        const item = $('save-queue').querySelector(`li[data-key="${focus.key}"]`);
        const buttons = [focus.button, 'queue-up', 'queue-down', 'queue-remove']
            .map((name) => item?.querySelector(`.${name}`)).filter((button) => button && !button.disabled);
        (buttons[0] ?? file_input).focus();
    }

    // One program of the queue: its place, name and length, the RAM it
    // needs, what the file's reading and the check said of it, its BASIC
    // listing, and the buttons that move it and take it out.
    function queue_item(program, at, count) {
        const item = make_element('li', program.check.sound || program.anyway ? 'queue-item' : 'queue-item held');
        item.dataset.name = program.name;
        item.dataset.key = String(program.place);
        const head = make_element('div', 'queue-head');
        head.append(make_element('span', 'queue-place', `${at + 1}.`),
            make_element('span', 'queue-name', program.name || '(no name)'),
            make_element('span', 'queue-length', `${program.length.toLocaleString('en')} bytes`));
        item.append(head);
        if (program.tape_name !== program.name)
            item.append(make_element('p', 'hint', `A name on tape holds letters and digits only: it goes on tape ` +
                `as ${program.tape_name}, which LOAD "${program.tape_name}" finds.`));
        if (program.check.ram)
            item.append(make_element('p', 'queue-ram', `It ${program.check.ram}.`));
        if (program.surplus > 0)
            item.append(make_element('p', 'hint', `The ${program.surplus.toLocaleString('en')} bytes after its E_LINE, ` +
                'which the machine never loads, are left off the tape.'));
        if (program.not_zx81)
            item.append(make_element('p', 'hint', `In the file its pulses are not the ZX81's own signal (${program.not_zx81}); ` +
                'here it goes on tape as zx81save makes it, which the machine loads.'));
        if (!program.check.sound) {
            const problem = make_element('div', 'problem');
            const faults = make_element('ul', 'findings');
            faults.append(...program.check.findings.filter((finding) => finding.fault).map((finding) =>
                make_element('li', '', `byte ${finding.offset.toLocaleString('en')} ` +
                    `(address 0x${finding.address.toString(16).toUpperCase()}): ${finding.text}`)));
            problem.append(make_element('p', '', 'It is not laid out as the ZX81 keeps a program in its memory, so ' +
                'the machine may not load it, or may stop when it runs it:'), faults);
            if (program.anyway) {
                problem.append(make_element('p', '', 'It goes on tape all the same, as asked.'));
            } else {
                const anyway = make_element('button', 'queue-anyway', 'Put it on tape anyway');
                anyway.type = 'button';
                problem.append(anyway);
            }
            item.append(problem);
        }
        const basic = make_element('details', 'basic');
        const lines = program.check.basic.split('\n').length - 1;
        basic.append(make_element('summary', '', `As LIST shows it (${lines} line${lines === 1 ? '' : 's'})`),
            make_element('pre', '', program.check.basic || '(no BASIC lines)'));
        item.append(basic);
        const moves = make_element('div', 'queue-moves');
        for (const [class_name, text, what, disabled] of [
            ['queue-up', 'Up', 'Move up', at === 0],
            ['queue-down', 'Down', 'Move down', at === count - 1],
            ['queue-remove', 'Remove', 'Remove', false],
        ]) {
            const button = make_element('button', class_name, text);
            button.type = 'button';
            button.disabled = disabled;
            button.setAttribute('aria-label', `${what}: ${program.name || 'the program without a name'}`);
            moves.append(button);
        }
        item.append(moves);
        return item;
    }

    // What a button of the queue does: a program moved a place up or down,
    // taken out, or put on tape in spite of its faults; then the tape anew.
    function queue_pressed(event) {
        const button = event.target.closest('button');
        const item = button?.closest('li');
        if (!button || !item || !page.queue)
            return;
        const programs = page.queue.programs;
        const key = Number(item.dataset.key);
        const at = programs.findIndex((program) => program.place === key);
        let focus = { key, button: button.className };
        if (button.classList.contains('queue-up') && at > 0)
            programs.splice(at - 1, 0, ...programs.splice(at, 1));
        else if (button.classList.contains('queue-down') && at < programs.length - 1)
            programs.splice(at + 1, 0, ...programs.splice(at, 1));
        else if (button.classList.contains('queue-anyway'))
            programs[at].anyway = true;
        else if (button.classList.contains('queue-remove')) {
            programs.splice(at, 1);
            const next = programs[Math.min(at, programs.length - 1)];
            focus = next ? { key: next.place, button: 'queue-remove' } : { key: 0, button: '' };
        } else
            return;
        render_queue(focus);
        convert_queue();
    }

    // The command lines that make the same tape: each program taken out of
    // the file by zx81load, made by zx81save, and the sounds joined with the
    // silence between.
    function queue_command(args) {
        const { name, programs } = page.queue;
        const line = (...words) => words.map(shell_word).join(' ');
        const lines = programs.flatMap((program) => [
            line('zx81load', '--name', program.name, name, `${program.tape_name}.p`),
            line('zx81save', `${program.tape_name}.p`, `${program.tape_name}.raw`, ...args, `-f${program.tape_name}`),
        ]);
        if (programs.length > 1)
            lines.push(`head -c ${PAUSE_SAMPLES} /dev/zero | tr '\\000' '\\200' >pause.raw`);
        const parts = programs.flatMap((program, at) => (at > 0 ? ['pause.raw'] : []).concat(`${program.tape_name}.raw`));
        lines.push(`${line('cat', ...parts)} >${shell_word(output_name_for(name))}`);
        return lines.join('\n');
    }

    // Makes the tape of the queue: each program by zx81save (one run each,
    // with its own name and the settings, kept while the settings stay),
    // in a Worker as one program's tape is made, with the progress of the
    // whole; then the programs joined in the queue's order, each pair
    // apart by PAUSE_SAMPLES of silence.
    async function convert_queue() {
        stop();
        stop_making();
        const run = page.runs;
        const programs = page.queue.programs;
        $('save-message').hidden = true;
        $('save-status').textContent = '';
        if (!settings.map(check_setting).every(Boolean)) {
            $('save-command').textContent = '';
            show_nothing('no tape: see Advanced');
            return;
        }
        const args = setting_options();
        $('save-command').textContent = programs.length > 0 ? queue_command(args) : '';
        if (programs.length === 0 || programs.some((program) => !program.check.sound && !program.anyway)) {
            show_nothing('no tape');
            return;
        }
        show_nothing('making…');
        $('save-making').value = 0;
        $('save-working').querySelector('label').textContent = 'Making the tape';
        page.working = setTimeout(() => {
            $('save-working').hidden = false;
        }, 300);
        performance.mark('zx81tape-start');
        const key = args.join(' ');
        const to_make = programs.filter((program) => program.made?.key !== key);
        const total = to_make.reduce((sum, program) => sum + program.length, 0);
        let done = 0;
        for (const program of to_make) {
            const place = programs.indexOf(program) + 1;
            const program_args = [...args, `-f${program.tape_name}`];
            const input_name = `${program.tape_name}.p`;
            let result;
            let empty;
            try {
                page.making = make_tape(input_name, program.bytes, program_args, (part) => {
                    if (run !== page.runs)
                        return;
                    $('save-making').value = (done + part * program.length) / total;
                    $('save-working').querySelector('label').textContent = `Making the tape: program ${place} of ` +
                        `${programs.length}, ${program.tape_name}, ${Math.floor(part * 100)}% on it`;
                });
                result = await page.making.promise;
                if (run !== page.runs)
                    return;
                // The same name and settings with no program: where its
                // name ends, for the picture.
                page.making = make_tape(input_name, new Uint8Array(0), program_args, () => {});
                empty = await page.making.promise;
            } catch (error) {
                if (run === page.runs) {
                    stop_making();
                    show_queue_failure(program, place, { errors: String(error), printed: '', status: null });
                    show_nothing('no tape');
                }
                return;
            }
            if (run !== page.runs)
                return;
            if (result.status !== 0) {
                stop_making();
                show_queue_failure(program, place, result);
                show_nothing('no tape');
                return;
            }
            program.made = { key, result, name_end: empty.status === 0 ? last_sound(empty.chunks) + 1 : 0 };
            done += program.length;
        }
        page.making = null;
        clearTimeout(page.working);
        $('save-working').hidden = true;
        const tape = joined_tape(programs);
        show_stream(tape);
        performance.measure('zx81tape-ready', 'zx81tape-start');
        page.segments = tape.segments;
        draw_queue_overview(tape);
        draw_zoom(tape, tape.segments[0]);
    }

    // The programs' streams one after another, PAUSE_SAMPLES of silence
    // between each two, as one stream; and where each program's name and
    // bytes lie in it.
    function joined_tape(programs) {
        const pause = new Uint8Array(PAUSE_SAMPLES).fill(SILENCE);
        const chunks = [];
        const segments = [];
        let length = 0;
        programs.forEach((program, at) => {
            if (at > 0) {
                chunks.push(pause);
                length += pause.length;
            }
            const { result, name_end } = program.made;
            const first = first_sound(result.chunks);
            segments.push({
                name: program.tape_name,
                start: length,
                first: length + first,
                name_end: length + Math.max(first, name_end),
                end: length + last_sound(result.chunks) + 1,
                length: result.length,
            });
            chunks.push(...result.chunks);
            length += result.length;
        });
        const output_name = output_name_for(page.queue.name);
        return { args: [], output_name, status: 0, printed: '', errors: '', chunks, length, segments };
    }

    // zx81save's refusal of one program of the queue, in the page's words,
    // its own lines in the fold.
    function show_queue_failure(program, place, result) {
        const text = result.printed + result.errors;
        $('save-errors').textContent = text;
        $('save-errors').hidden = text === '';
        $('save-status').textContent = result.status === null ? 'zx81save could not run.' :
            `zx81save stopped with status ${result.status}: no tape was made.`;
        $('save-words').textContent = result.status === null ?
            'The tape could not be made on this device; it may be short of memory. Remove some programs, or make ' +
            'the silences under Advanced shorter.' :
            `The tape could not be made of program ${place}, ${program.tape_name}: remove it from the tape, and the ` +
            'others go on it.';
        $('save-suggestion').hidden = true;
        $('save-message').hidden = false;
    }

    // While the tape plays, the program it is at (or is coming to, in the
    // silence before it) is marked in the queue.
    function show_playing(played_seconds) {
        const segments = page.result?.segments;
        if (!segments)
            return;
        const sample = played_seconds * SAMPLE_RATE;
        let at = segments.findIndex((segment) => sample < segment.start + segment.length);
        if (!page.playing)
            at = -1;
        [...$('save-queue').children].forEach((item, index) => {
            item.classList.toggle('playing', index === at);
            if (index === at)
                item.setAttribute('aria-current', 'true');
            else
                item.removeAttribute('aria-current');
        });
    }

    // The time played and the time left, in whole seconds that add up to the
    // tape's time as the page shows it (rounded): 0:03 played, 0:03 left of
    // a 6.1-second tape, not 0:03 and 0:04.
    function played_and_left(played, duration) {
        const whole = Math.round(played);
        return `${clock(whole)} played, ${clock(Math.round(duration) - whole)} left`;
    }

    function clock(seconds) {
        const whole = Math.round(seconds);
        return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
    }

    function megabytes(bytes) {
        return bytes < 1e6 ? `${(bytes / 1e3).toFixed(0)} kB` : `${(bytes / 1e6).toFixed(1)} MB`;
    }

    // ---- Playing ----

    async function play() {
        const result = page.result;
        if (!result)
            return;
        stop();
        if (result.length > PLAY_LIMIT) {
            $('save-time').textContent = 'This tape is too long to play here: download the WAV and play it in a media player.';
            return;
        }
        if (!page.audio) {
            try {
                page.audio = new AudioContext({ sampleRate: SAMPLE_RATE });
            } catch {
                page.audio = new AudioContext();
            }
        }
        await page.audio.resume();
        const left_only = $('save-left').checked;
        const sign = $('save-invert').checked ? -1 : 1;
        const buffer = page.audio.createBuffer(left_only ? 2 : 1, result.length, SAMPLE_RATE);
        const samples = buffer.getChannelData(0);
        let at = 0;
        for (const chunk of result.chunks)
            for (let i = 0; i < chunk.length; ++i)
                samples[at++] = (sign * (chunk[i] - SILENCE)) / SILENCE;
        const source = page.audio.createBufferSource();
        source.buffer = buffer;
        source.connect(page.audio.destination);
        const playing = { source, started: page.audio.currentTime, duration: buffer.duration, timer: 0 };
        source.onended = () => page.playing === playing && stop();
        page.playing = playing;
        source.start();
        playing.timer = setInterval(show_progress, 200);
        $('save-play').disabled = true;
        $('save-stop').disabled = false;
        $('save-stop').focus();
        keep_screen_on();
    }

    function show_progress() {
        const playing = page.playing;
        if (!playing)
            return;
        const played = Math.min(page.audio.currentTime - playing.started, playing.duration);
        $('save-progress').value = played / playing.duration;
        $('save-time').textContent = played_and_left(played, playing.duration);
        show_playing(played);
    }

    function stop() {
        const playing = page.playing;
        if (!playing)
            return;
        show_progress();
        page.playing = null;
        clearInterval(playing.timer);
        playing.source.onended = null;
        playing.source.stop();
        show_playing(0);
        $('save-play').disabled = !page.result;
        $('save-stop').disabled = true;
        if (document.activeElement === $('save-stop'))
            $('save-play').focus();
        page.wake_lock?.release().catch(() => {});
        page.wake_lock = null;
    }

    async function keep_screen_on() {
        try {
            page.wake_lock = await navigator.wakeLock?.request('screen');
        } catch {
            page.wake_lock = null; // refused (battery saver, a hidden page): the tape plays on
        }
    }

    // ---- Drawing ----

    function clear_canvas(canvas) {
        canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
    }

    function colours() {
        const style = getComputedStyle(document.body);
        const get = (name) => style.getPropertyValue(name).trim();
        return { silence: get('--silence'), name: get('--name'), data: get('--data'), ink: get('--ink'), grid: get('--grid') };
    }

    // Fits a canvas to the width it is shown at, in device pixels.
    function fit(canvas) {
        const ratio = window.devicePixelRatio || 1;
        const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
        const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
        if (canvas.width !== width || canvas.height !== height) {
            canvas.width = width;
            canvas.height = height;
        }
        return ratio;
    }

    // Where the segments of the stream lie: the lead-in ends at the first
    // sample that is not silence; the name ends where the stream of an empty
    // file of the same name and settings stops sounding (a second run of
    // zx81save); the program ends at the last sample that is not silence.
    async function find_segments(result) {
        const empty = await make_tape(page.file.name, new Uint8Array(0), result.args.slice(2), () => {}).promise;
        const first = first_sound(result.chunks);
        const end = last_sound(result.chunks) + 1;
        const name_end = empty.status === 0 ? Math.max(first, last_sound(empty.chunks) + 1) : first;
        return { first, name_end, end, length: result.length };
    }

    function first_sound(chunks) {
        let at = 0;
        for (const chunk of chunks) {
            for (let i = 0; i < chunk.length; ++i)
                if (chunk[i] !== SILENCE)
                    return at + i;
            at += chunk.length;
        }
        return at;
    }

    function last_sound(chunks) {
        let at = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
        for (let c = chunks.length - 1; c >= 0; --c) {
            const chunk = chunks[c];
            at -= chunk.length;
            for (let i = chunk.length - 1; i >= 0; --i)
                if (chunk[i] !== SILENCE)
                    return at + i;
        }
        return -1;
    }

    async function draw(result, run) {
        const segments = await find_segments(result);
        if (run !== page.runs)
            return;
        page.segments = segments;
        draw_overview(result, segments);
        draw_zoom(result, segments);
    }

    function redraw() {
        if (page.result?.segments) {
            draw_queue_overview(page.result);
            draw_zoom(page.result, page.result.segments[0]);
        } else if (page.result && page.segments) {
            draw_overview(page.result, page.segments);
            draw_zoom(page.result, page.segments);
        }
    }

    // The whole stream on the overview canvas, one column for each stretch
    // of samples: the highest swing from silence in the stretch, in the
    // colour that colour_of gives the stretch's middle sample. Returns what
    // the labels above need.
    function draw_swings(result, colour_of) {
        const canvas = $('save-overview');
        const ratio = fit(canvas);
        const g = canvas.getContext('2d');
        const { width, height } = canvas;
        const colour = colours();
        const top = 18 * ratio;
        const middle = top + (height - top) / 2;
        const half = (height - top) / 2 - 2 * ratio;
        g.clearRect(0, 0, width, height);
        const swing = new Float32Array(width);
        // A stretch longer than about 4000 samples is looked at in steps: the
        // bits are shorter than a step, so no burst of pulses is missed.
        const per_column = result.length / width;
        const step = Math.max(1, Math.floor(per_column / 4000));
        let at = 0;
        for (const chunk of result.chunks) {
            for (let i = 0; i < chunk.length; i += step) {
                const column = Math.floor((at + i) / per_column);
                const value = Math.abs(chunk[i] - SILENCE) / SILENCE;
                if (value > swing[column])
                    swing[column] = value;
            }
            at += chunk.length;
        }
        for (let x = 0; x < width; ++x) {
            g.fillStyle = colour_of((x + 0.5) * per_column, colour);
            const h = Math.max(ratio, swing[x] * half);
            g.fillRect(x, middle - h, 1, 2 * h);
        }
        g.font = `${12 * ratio}px system-ui, sans-serif`;
        g.textBaseline = 'top';
        return { canvas, g, ratio, width, top, middle, half, colour, x_of: (sample) => (sample / result.length) * width };
    }

    // The tape of one program: silence, its name and its bytes.
    function draw_overview(result, segments) {
        const { g, ratio, width, middle, half, colour, x_of } = draw_swings(result, (sample, colour) =>
            sample < segments.first || sample >= segments.end ? colour.silence :
                sample < segments.name_end ? colour.name : colour.data);
        // The name is short beside the program: it is drawn at least 3
        // pixels wide and labelled above.
        const name_x = x_of(segments.first);
        const name_w = Math.max(3 * ratio, x_of(segments.name_end) - name_x);
        g.fillStyle = colour.name;
        g.fillRect(name_x, middle - half, name_w, 2 * half);
        g.fillStyle = colour.ink;
        const name = page.name_typed && name_input.value ? name_input.value.toUpperCase() : derived_name(page.file.name);
        const label = (text, x, align) => {
            g.textAlign = align;
            g.fillText(text, x, 2 * ratio);
        };
        label('silence', 2 * ratio, 'left');
        label(name ? `name ${name}` : 'no name', Math.min(Math.max(name_x, 60 * ratio), width / 2), 'left');
        label('silence', width - 2 * ratio, 'right');
    }

    // The tape of several programs, drawn as the tape of one is: each
    // program's name and bytes in their colours, the silences between them,
    // and each name above the place it starts.
    function draw_queue_overview(result) {
        const segments = result.segments;
        const { canvas, g, ratio, width, top, middle, half, colour, x_of } = draw_swings(result, (sample, colour) => {
            const segment = segments.find((part) => sample >= part.first && sample < part.end);
            return !segment ? colour.silence : sample < segment.name_end ? colour.name : colour.data;
        });
        g.textAlign = 'left';
        segments.forEach((segment, index) => {
            const name_x = x_of(segment.first);
            g.fillStyle = colour.name;
            g.fillRect(name_x, middle - half, Math.max(3 * ratio, x_of(segment.name_end) - name_x), 2 * half);
            // Each name within the room up to the next program's.
            const room = (index + 1 < segments.length ? x_of(segments[index + 1].first) : width) - name_x;
            g.save();
            g.beginPath();
            g.rect(name_x, 0, room - 2 * ratio, top);
            g.clip();
            g.fillStyle = colour.ink;
            g.fillText(segment.name, name_x, 2 * ratio);
            g.restore();
        });
        canvas.setAttribute('aria-label', `The whole tape: ${segments.map((segment) => segment.name).join(', then ')}, ` +
            `each with its silence before and after, and ${PAUSE_SAMPLES / SAMPLE_RATE} seconds more between two programs`);
    }

    // The first bits of the name, sample by sample: a dot for each sample,
    // joined by lines, around the silence level.
    function draw_zoom(result, segments) {
        const canvas = $('save-zoom');
        const ratio = fit(canvas);
        const g = canvas.getContext('2d');
        const { width, height } = canvas;
        const colour = colours();
        g.clearRect(0, 0, width, height);
        const shown = Math.min(result.length, 400);
        const from = Math.max(0, Math.min(result.length - shown, segments.first - 40));
        const samples = [];
        let at = 0;
        for (const chunk of result.chunks) {
            if (at + chunk.length > from && samples.length < shown)
                for (let i = Math.max(0, from - at); i < chunk.length && samples.length < shown; ++i)
                    samples.push(chunk[i]);
            at += chunk.length;
            if (samples.length >= shown)
                break;
        }
        const x_of = (i) => ((i + 0.5) / shown) * width;
        const y_of = (v) => height / 2 - ((v - SILENCE) / SILENCE) * (height / 2 - 4 * ratio);
        g.strokeStyle = colour.grid;
        g.lineWidth = ratio;
        g.beginPath();
        g.moveTo(0, height / 2);
        g.lineTo(width, height / 2);
        g.stroke();
        g.strokeStyle = colour.name;
        g.lineWidth = 1.5 * ratio;
        g.beginPath();
        samples.forEach((v, i) => (i ? g.lineTo(x_of(i), y_of(v)) : g.moveTo(x_of(i), y_of(v))));
        g.stroke();
        if (width / shown >= 2 * ratio) {
            g.fillStyle = colour.ink;
            samples.forEach((v, i) => g.fillRect(x_of(i) - ratio, y_of(v) - ratio, 2 * ratio, 2 * ratio));
        }
        $('save-zoom-caption').textContent =
            `The first ${shown} samples (${Math.round((shown / SAMPLE_RATE) * 1000)} ms) from the end of the lead-in: ` +
            'each bit is silence, then nine pulses for a 1 or four for a 0.';
    }

    // ---- Wiring ----

    file_input.addEventListener('change', () => choose(file_input.files[0]));
    $('save-queue').addEventListener('click', queue_pressed);

    let typing = 0;
    name_input.addEventListener('input', () => {
        page.name_typed = page.file !== null && name_input.value !== derived_name(page.file.name);
        clearTimeout(typing);
        typing = setTimeout(convert, 300);
    });
    name_input.addEventListener('change', () => {
        clearTimeout(typing);
        convert();
    });
    $('save-suggest').addEventListener('click', () => {
        name_input.value = $('save-suggest').textContent;
        page.name_typed = true;
        convert();
        name_input.focus();
    });
    for (const input of settings) {
        input.addEventListener('input', () => check_setting(input));
        input.addEventListener('change', convert);
    }
    $('save-anyway').addEventListener('click', () => {
        page.file.anyway = true;
        $('save-anyway-line').hidden = true;
        convert();
    });
    $('save-cancel').addEventListener('click', () => {
        stop_making();
        show_nothing('stopped');
        file_input.focus();
    });
    $('save-reset').addEventListener('click', () => {
        for (const input of settings)
            input.value = input.dataset.default;
        convert();
    });
    $('save-play').addEventListener('click', play);
    $('save-stop').addEventListener('click', stop);
    for (const link of [$('save-wav'), $('save-raw')])
        link.addEventListener('click', (event) => link.hasAttribute('href') || event.preventDefault());

    // A file dropped anywhere on the page is taken: a program goes on tape,
    // anything else is heard as a recording. The drop zones light up.
    const load_part = start_load_part($);
    const zones = [$('drop-zone'), $('load-drop-zone')];
    document.addEventListener('dragover', (event) => {
        event.preventDefault();
        zones.forEach((zone) => zone.classList.add('dragging'));
    });
    document.addEventListener('dragleave', (event) => {
        if (event.relatedTarget === null)
            zones.forEach((zone) => zone.classList.remove('dragging'));
    });
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        zones.forEach((zone) => zone.classList.remove('dragging'));
        const file = event.dataTransfer.files[0];
        if (file)
            goes_on_tape(file).then((tape) => (tape ? choose(file) : load_part.open(file)));
    });

    // Whether a dropped file goes on tape (a .p, .81, .p81 or TZX by its
    // name, or a TZX by its first bytes, "ZXTape!") or is heard as a
    // recording, as zx81load tells them apart.
    async function goes_on_tape(file) {
        page.checker ??= globalThis.createTapeListener();
        const first = new Uint8Array(await file.slice(0, 16).arrayBuffer());
        return is_tape_file(await page.checker, first, file.name);
    }

    document.addEventListener('visibilitychange', () => {
        if (page.playing && document.visibilityState === 'visible')
            keep_screen_on();
    });
    let resizing = 0;
    window.addEventListener('resize', () => {
        clearTimeout(resizing);
        resizing = setTimeout(redraw, 100);
    });

    // The switch at the top marks the part in view: the Load part once its
    // top is in the upper half of the window, or the page can scroll no
    // further.
    let marking = 0;
    const mark_part = () => {
        marking = 0;
        const root = document.documentElement;
        const in_load = $('load').getBoundingClientRect().top < window.innerHeight / 2 ||
            (window.scrollY > 0 && window.scrollY + window.innerHeight >= root.scrollHeight - 2);
        for (const [link, current] of [[$('show-save'), !in_load], [$('show-load'), in_load]]) {
            if (current)
                link.setAttribute('aria-current', 'location');
            else
                link.removeAttribute('aria-current');
        }
    };
    window.addEventListener('scroll', () => {
        marking ||= requestAnimationFrame(mark_part);
    }, { passive: true });
    mark_part();
    show_nothing('no program yet');
}

// ---- The Load part of the page --------------------------------------------

// The AudioWorklet that hands the microphone's sound to the page: the first
// channel (or the mean of all) of every render quantum, gathered into blocks
// of BLOCK samples, each posted to the page. It is a Blob of this text, so
// that the page stays one file.
const TAP_WORKLET = `
const BLOCK = 4096;
class zx81tape_tap extends AudioWorkletProcessor {
    constructor() {
        super();
        this.block = new Float32Array(BLOCK);
        this.filled = 0;
        this.port.onmessage = () => this.flush();
    }
    flush() {
        if (this.filled > 0)
            this.port.postMessage(this.block.slice(0, this.filled));
        this.filled = 0;
    }
    process(inputs) {
        const channels = inputs[0];
        if (channels.length === 0)
            return true;
        const frames = channels[0].length;
        for (let i = 0; i < frames; ++i) {
            let sum = 0;
            for (const channel of channels)
                sum += channel[i];
            this.block[this.filled++] = sum / channels.length;
            if (this.filled === BLOCK)
                this.flush();
        }
        return true;
    }
}
registerProcessor('zx81tape-tap', zx81tape_tap);
`;

// Samples heard between two looks at the list and a redraw, when a file is
// heard: about 3 seconds of a 44.1 kHz recording.
const FILE_STEP = 1 << 17;

// The peaks of the picture: one for each stretch of this many seconds.
const PEAK_SECONDS = 0.01;

// A run of this many samples of exactly 0 inside the sound of a microphone
// is sound the browser lost: no microphone or line input is ever that
// quiet, and the browser fills what it did not get in time with zeros. It
// is one render quantum of Web Audio.
const LOST_RUN = 128;

// Files whose sound is squeezed by a lossy codec: their pulses may come out
// changed.
const LOSSY = /\.(mp3|ogg|oga|opus|m4a|aac|amr|3gp|3ga|webm|wma)$/i;

// Lets the page draw and answer between two steps of long work. A message
// to itself comes back as soon as the browser is free, where a zero-delay
// timer is held back to 4 ms or more once timers nest. The channel is made
// at the first use: an open port would keep node, which imports this file
// for the tests, from ever ending.
let turns = null;
const waiting_turns = [];
function next_turn() {
    if (!turns) {
        turns = new MessageChannel();
        turns.port1.onmessage = () => waiting_turns.shift()?.();
    }
    return new Promise((resolve) => {
        waiting_turns.push(resolve);
        turns.port2.postMessage(null);
    });
}

// The sample rate written in a WAV's or a FLAC's header, so that the
// browser decodes the file at its own rate; 0 for another kind of file.
export function header_rate(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const text = (at) => (at + 4 <= bytes.length ? String.fromCharCode(...bytes.subarray(at, at + 4)) : '');
    if (text(0) === 'RIFF' && text(8) === 'WAVE') {
        // Chunks of an 8-byte head (four letters, a 32-bit size) and an even
        // length; the rate is the 32-bit field 4 bytes into 'fmt '.
        for (let at = 12; at + 16 <= bytes.length; at += 8 + view.getUint32(at + 4, true) + (view.getUint32(at + 4, true) % 2))
            if (text(at) === 'fmt ')
                return view.getUint32(at + 12, true);
        return 0;
    }
    // FLAC: 'fLaC', a 4-byte block head, then STREAMINFO, whose rate is the
    // 20 bits from its 10th byte (18 from the start of the file).
    if (text(0) === 'fLaC' && bytes.length >= 21)
        return (bytes[18] << 12) | (bytes[19] << 4) | (bytes[20] >> 4);
    return 0;
}

function start_load_part($) {
    const session = {
        listener: null, // make_listener on the one decoder instance, made at the first use
        path: '', // the recording's name, as zx81load's lines name it
        rate: 0, // samples per second
        heard: 0, // samples heard
        peaks: [], // the picture: the highest swing of each PEAK_SECONDS
        peak: 0, // of the stretch being heard
        peak_left: 0, // samples left in it
        shown: 0, // programs in the list
        items: [], // { program, element } of each
        urls: [], // object URLs of the downloads
        verify: null, // { name, bytes } of the P-file to compare with
        running: false, // hearing a file or listening
        stop_asked: false, // Stop pressed while a file is heard
        mic: null, // { stream, audio, node, take, take_length, wake_lock } while listening
        drawing: 0, // a redraw is waiting
        module: null, // the decoder module's instance, made at the first use
    };
    const recover = {
        takes: [], // { name, recording } of each take, in order
        listens: 0, // takes made by Listen, which name them
        running: false, // hearing the takes
        stop_asked: false, // Stop pressed while hearing them
        rebuilder: null, // make_rebuilder on the decoder instance
        url: null, // the rebuilt program's download
    };

    async function listener() {
        session.module ??= await globalThis.createTapeListener();
        session.listener ??= make_listener(session.module);
        return session.listener;
    }

    function say(text, kind = 'status') {
        const box = $('load-message');
        box.textContent = text;
        box.hidden = text === '';
        box.dataset.kind = kind;
    }

    // Starts a session on a recording called path at rate samples per
    // second; false (with the reason shown) when it cannot start.
    async function begin(path, rate) {
        const decoder = await listener();
        const name = $('load-name').value.trim();
        const started = decoder.start(rate, name);
        if (started === 1) {
            say(`A sample rate of ${rate} Hz cannot carry the tape signal (8000 to 1000000 Hz).`, 'error');
            return false;
        }
        if (started === 2) {
            say(`The ZX81 has no such name: ${name}. A name holds letters, digits and the ZX81's signs.`, 'error');
            return false;
        }
        for (const url of session.urls)
            URL.revokeObjectURL(url);
        Object.assign(session, { path, rate, heard: 0, peaks: [], peak: 0, peak_left: 0, shown: 0, items: [], urls: [] });
        $('load-programs').replaceChildren();
        $('load-programs').dataset.finished = 'false';
        $('load-none').hidden = false;
        const take = $('load-take');
        take.removeAttribute('href');
        take.setAttribute('aria-disabled', 'true');
        forget_tape_files();
        say('');
        draw_soon();
        return true;
    }

    // Clears the list and the picture for a recording called path that is
    // about to be heard.
    function forget_heard(path) {
        for (const url of session.urls)
            URL.revokeObjectURL(url);
        Object.assign(session, { path, heard: 0, peaks: [], peak: 0, peak_left: 0, shown: 0, items: [], urls: [] });
        $('load-programs').replaceChildren();
        $('load-programs').dataset.finished = 'false';
        $('load-none').hidden = false;
        $('load-time').textContent = `${path}: reading…`;
        const take = $('load-take');
        take.removeAttribute('href');
        take.setAttribute('aria-disabled', 'true');
        forget_tape_files();
        draw_soon();
    }

    // Hears a block of samples, keeps the picture's peaks and shows what
    // ended.
    function hear(samples) {
        const count = session.listener.hear(samples);
        const stretch = Math.max(1, Math.round(session.rate * PEAK_SECONDS));
        for (let i = 0; i < samples.length; ++i) {
            const swing = Math.abs(samples[i]);
            if (swing > session.peak)
                session.peak = swing;
            if (++session.peak_left >= stretch) {
                session.peaks.push(session.peak);
                session.peak = 0;
                session.peak_left = 0;
            }
        }
        session.heard += samples.length;
        show_programs(count);
    }

    function finish() {
        show_programs(session.listener.end());
        const inverted = session.listener.inverted();
        for (const load of inverted)
            add_inverted(load);
        say(...found_text(inverted));
        offer_tape_files();
        $('load-programs').dataset.finished = 'true';
        draw_soon();
    }

    // The programs that load, all in one .p81 and one TZX named after the
    // recording, for an emulator or an archive.
    function offer_tape_files() {
        const base = session.path.replace(/\.[^./]*$/, '') || 'tape';
        for (const kind of ['p81', 'tzx']) {
            const bytes = session.listener.tape_out(kind, session.path);
            if (!bytes)
                continue;
            const link = $(`load-${kind}`);
            const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
            session.urls.push(url);
            link.href = url;
            link.download = `${base}.${kind}`;
            link.removeAttribute('aria-disabled');
        }
    }

    function forget_tape_files() {
        for (const kind of ['p81', 'tzx']) {
            const link = $(`load-${kind}`);
            link.removeAttribute('href');
            link.setAttribute('aria-disabled', 'true');
        }
    }

    // What the session found, counted as the list shows it: each program,
    // and each that loads only with the polarity inverted; with the advice
    // for a lossy file that did not load whole.
    function found_text(inverted_loads) {
        const inverted = inverted_loads.length;
        const programs = session.items.filter((item) => item.program);
        const loading = programs.filter((item) => item.program.loads).length;
        const found = programs.length + inverted;
        const lossy = LOSSY.test(session.path) && loading < found ?
            ` ${session.path} is squeezed by a lossy codec, which changes the signal: ` +
            'a WAV or FLAC copy of the recording is the better try.' : '';
        if (found === 0)
            return ['No program found. Check the level: the tape must be loud enough, and not above the top.' + lossy,
                'error'];
        if (programs.length === 0)
            return [`No program loads as it is; with the polarity inverted ${inverted_loads[0].name} ` +
                'loads: invert the signal in the player or the recording.' + lossy, 'error'];
        const upside_down = inverted === 0 ? '' :
            `, ${inverted === 1 ? 'one more' : `${inverted} more`} only with the polarity inverted`;
        const text = found === 1 ? `1 program found: it ${loading ? 'loads' : 'does not load'}` :
            `${found} programs found: ${loading === 0 ? 'none loads' : `${loading} load${loading === 1 ? 's' : ''}`}` +
            upside_down;
        return [`${text}.${lossy}`, loading === found ? 'status' : 'error'];
    }

    // Adds the programs that ended since the last look, and brings up to date
    // those whose advice on polarity may still come.
    function show_programs(count) {
        for (; session.shown < count; ++session.shown)
            add_program(session.shown);
        for (const item of session.items)
            if (item.program && item.program.advice_pending)
                update_program(item);
        if (count > 0)
            $('load-none').hidden = true;
        draw_soon();
    }

    function add_program(number) {
        const program = session.listener.program(number, session.path);
        const element = document.createElement('li');
        const item = { number, program, element };
        session.items.push(item);
        if (program.loads) {
            const data = session.listener.data(number, program.bytes);
            const url = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
            session.urls.push(url);
            item.url = url;
        }
        $('load-programs').append(element);
        render_program(item);
    }

    function update_program(item) {
        item.program = session.listener.program(item.number, session.path);
        render_program(item);
    }

    // One program in the list: the name, the verdict, its place, the bits
    // against the machine's windows, the problem, the download and the lines
    // zx81load --list prints.
    function render_program(item) {
        const { program, element } = item;
        element.className = `program ${program.loads ? 'loads' : 'fails'}`;
        element.dataset.name = program.name;
        element.dataset.loads = String(program.loads);
        const head = make_element('div', 'program-head');
        head.append(make_element('span', 'program-name', program.name || '(no name)'),
            make_element('span', 'verdict', program.loads ? 'loads' : 'does not load'));
        const facts = make_element('p', 'program-facts',
            `${program.length > 0 ? `${program.length.toLocaleString('en')} bytes` : 'length not known'}, ` +
            `${program.start.toFixed(2)} to ${program.end.toFixed(2)} s`);
        element.replaceChildren(head, facts, bits_row('0', program.zero), bits_row('1', program.one));
        if (!program.loads || program.problems !== 'none')
            element.append(make_element('p', 'problem', program.loads ? `Problems: ${program.problems}` :
                program.message.replace(/\n$/, '')));
        else if (program.advice_pending)
            element.append(make_element('p', 'hint', 'Still listening: it may load with the polarity inverted.'));
        for (const rest of program.rest ?? [])
            element.append(rest_line(program, rest));
        if (item.url) {
            const link = make_element('a', 'button load-p', `Download ${program.name || 'PROGRAM'}.p`);
            link.href = item.url;
            link.download = `${program.name.replace(/[^A-Za-z0-9]/g, '') || 'PROGRAM'}.p`;
            element.append(link);
        }
        if (session.verify)
            element.append(verify_line(item));
        // What the program holds, as the ZX81 would LIST it.
        if (program.loads) {
            const basic = make_element('details', 'basic');
            basic.open = true;
            basic.append(make_element('summary', '', 'The program, as LIST shows it'),
                make_element('pre', 'load-basic', program.basic || '(no BASIC lines)'));
            element.append(basic);
        }
        const details = make_element('details', 'listing');
        details.append(make_element('summary', '', 'As zx81load --list says it'), make_element('pre', '', program.listing));
        element.append(details);
    }

    // The figures of the bits of one value: a bar of the window with the
    // span of polls the bits took.
    function bits_row(value, bits) {
        const row = make_element('div', 'bits');
        const label = bits.count === 0 ? `${value} bits: none` :
            `${value} bits: ${bits.count.toLocaleString('en')}, ${bits.least} to ${bits.most} polls ` +
            `(the ZX81 takes ${bits.low} to ${bits.high})`;
        row.append(make_element('span', 'bits-label', label));
        if (bits.count > 0) {
            // The scale runs from 0 to 300 polls, past the 1's window.
            const scale = (polls) => `${Math.min(100, (polls / 300) * 100)}%`;
            const bar = make_element('span', 'bits-bar');
            const window_part = make_element('span', 'bits-window');
            window_part.style.left = scale(bits.low);
            window_part.style.width = `calc(${scale(bits.high)} - ${scale(bits.low)})`;
            const heard = make_element('span', bits.least < bits.low || bits.most > bits.high ? 'bits-heard outside' : 'bits-heard');
            heard.style.left = scale(bits.least);
            heard.style.width = `max(3px, calc(${scale(bits.most)} - ${scale(bits.least)}))`;
            bar.append(window_part, heard);
            bar.setAttribute('aria-hidden', 'true');
            row.append(bar);
        }
        return row;
    }

    function add_inverted(load) {
        const element = make_element('li', 'program fails inverted');
        element.dataset.name = load.name;
        element.dataset.loads = 'false';
        const head = make_element('div', 'program-head');
        head.append(make_element('span', 'program-name', load.name), make_element('span', 'verdict', 'loads only inverted'));
        element.append(head,
            make_element('p', 'program-facts', `${load.length.toLocaleString('en')} bytes, ${load.start.toFixed(2)} to ${load.end.toFixed(2)} s`),
            make_element('p', 'problem', 'With the polarity inverted it loads: invert the signal in the player or the recording, and play or hear it again.'));
        $('load-programs').append(element);
        $('load-none').hidden = true;
    }

    // What the machine read after the failure: no program of its own,
    // though LOAD "" would take it for one.
    function rest_line(program, rest) {
        return make_element('p', 'rest',
            `Then, ${rest.start.toFixed(2)} to ${rest.end.toFixed(2)} s: the rest of ${program.name || 'the program'}, ` +
            `after the failure at byte ${program.bytes}. It is not a new program, though LOAD "" would take it ` +
            `for one named "${rest.name}".`);
    }

    function verify_line(item) {
        const result = session.listener.verify(item.number, session.verify.bytes, session.path, session.verify.name);
        return make_element('p', `verify ${result.verdict}`, result.text.replace(/\n$/, ''));
    }

    function set_running(running) {
        session.running = running;
        $('load-listen').disabled = running;
        $('load-file').disabled = running;
        $('load-stop').disabled = !running;
        $('recover-run').disabled = running || recover.running || recover.takes.length === 0;
        if (running)
            $('load-stop').focus();
        else if (document.activeElement === $('load-stop'))
            $('load-listen').focus();
    }

    function show_time() {
        const seconds = session.heard / session.rate;
        $('load-time').textContent =
            `${session.path}: ${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, '0')} heard`;
    }

    // Hears a whole recording as zx81load does: first for its loudest peak,
    // which the machine's volume is set by, then by the machine at each
    // volume and by the detector, in steps so that the page stays alive;
    // false when the hearing could not start.
    async function hear_whole(path, rate, samples) {
        if (!(await begin(path, rate)))
            return false;
        session.listener.measure(samples);
        say(`Hearing ${path}…`);
        performance.mark('zx81tape-hearing');
        for (let at = 0; at < samples.length && !session.stop_asked; at += FILE_STEP) {
            hear(samples.subarray(at, at + FILE_STEP));
            show_time();
            // Lets the page draw and answer Stop between steps.
            await next_turn();
        }
        finish();
        return true;
    }

    // ---- A recording from a file ----

    // The samples of a recording file and their rate: zx81save's raw
    // stream as it is, anything else as the browser decodes it.
    async function decode_recording(file) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        if (/\.raw$/i.test(file.name)) {
            // zx81save's own stream: unsigned 8-bit mono at 22050 Hz.
            return { rate: SAMPLE_RATE, samples: raw_samples(bytes) };
        }
        // Decoded at the file's own rate where its header says it, so that
        // nothing is resampled.
        const rate = header_rate(bytes) || 48000;
        const audio = new OfflineAudioContext(1, 1, rate);
        const buffer = await audio.decodeAudioData(bytes.buffer);
        // The first channel, as the ZX81 hears it through the tip of a mono
        // plug.
        return { rate, samples: buffer.getChannelData(0) };
    }

    // What to say of a file the browser could not decode: its name, and
    // what the page can hear.
    function unreadable_text(name, error) {
        const reason = error?.message || error?.name || String(error);
        return `${name} cannot be read here (the browser says: ${reason}). The page hears WAV and FLAC files, ` +
            'MP3 and Ogg where the browser plays them, and the .raw tape sound that the first part of this page makes. ' +
            'Save the recording as a WAV file (in a wave editor, or with the recorder\'s own export) and choose that.';
    }

    async function open(file) {
        if (!file || session.running)
            return;
        set_running(true);
        session.stop_asked = false;
        // The list and the time are of this file from now on, whether it can
        // be read or not.
        forget_heard(file.name);
        say(`Reading ${file.name}…`);
        try {
            let recording;
            try {
                recording = await decode_recording(file);
            } catch (error) {
                say(unreadable_text(file.name, error), 'error');
                $('load-time').textContent = `${file.name}: cannot be read`;
                return;
            }
            const { rate, samples } = recording;
            if (!(await hear_whole(file.name, rate, samples)))
                return;
            // From the first block to the list complete: the benchmark's figure.
            performance.measure('zx81tape-heard', 'zx81tape-hearing');
            if (session.stop_asked)
                say(`Stopped after ${(session.heard / rate).toFixed(1)} seconds. ${$('load-message').textContent}`);
        } catch (error) {
            say(`Hearing ${file.name} stopped: ${error.message || error}.`, 'error');
        } finally {
            set_running(false);
            $('load-file').value = '';
        }
    }

    // ---- The microphone ----

    async function listen() {
        if (session.running)
            return;
        set_running(true);
        say('Asking for the microphone…');
        let stream;
        try {
            stream = await navigator.mediaDevices.getUserMedia({
                audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
            });
        } catch (error) {
            say(`No microphone: ${error.message || error.name}. Allow the microphone for this page, or choose a recording.`, 'error');
            set_running(false);
            return;
        }
        show_mic_settings(stream);
        const audio = new AudioContext();
        try {
            if (!(await begin('microphone', audio.sampleRate)))
                throw null;
            const mic = {
                stream, audio, node: null, take: [], take_length: 0, level: 0, wake_lock: null,
                gaps: { count: 0, samples: 0, first: -1, zeros: 0, sound: false, dropped: 0 },
            };
            $('load-gaps').hidden = true;
            const take_block = (samples) => {
                if (session.mic !== mic)
                    return;
                find_gaps(mic, samples);
                hear(samples);
                keep(mic, samples);
                show_level(mic, samples);
                show_time();
            };
            mic.node = await tap(audio, take_block);
            session.mic = mic;
            // The node writes silence to its output; it is connected so that
            // the browser runs it.
            audio.createMediaStreamSource(stream).connect(mic.node);
            mic.node.connect(audio.destination);
            await audio.resume();
            say('Listening: start the tape. Programs appear below as they end.');
            try {
                mic.wake_lock = await navigator.wakeLock?.request('screen');
            } catch {
                mic.wake_lock = null; // refused: listening goes on
            }
        } catch (error) {
            session.mic = null;
            stream.getTracks().forEach((track) => track.stop());
            audio.close();
            if (error !== null)
                say(`Listening could not start: ${error.message || error}.`, 'error');
            set_running(false);
        }
    }

    // Says in the Listen part when the browser did not give the sound as it
    // was asked for: echo cancelling, noise suppression and automatic gain
    // reshape the pulses, and some phones keep them on whatever the page
    // asks.
    function show_mic_settings(stream) {
        const settings = stream.getAudioTracks()[0]?.getSettings?.() ?? {};
        const kept = [
            [settings.echoCancellation, 'echo cancelling'],
            [settings.noiseSuppression, 'noise suppression'],
            [settings.autoGainControl, 'automatic volume'],
        ].filter(([on]) => on === true).map(([, what]) => what);
        const warning = $('load-mic-warning');
        warning.hidden = kept.length === 0;
        if (kept.length > 0)
            warning.textContent = `This browser keeps its ${kept.join(' and ').replace(/ and (?=.* and )/, ', ')} on ` +
                'the microphone, which changes the tape\'s pulses, so some programs may not load. Try a wired headset ' +
                'or a cable into the line input, or another browser; or record the tape with a recorder app and choose ' +
                'the recording as a WAV file.';
    }

    // Notes the sound the browser lost while listening: a run of exact
    // zeros after sound was heard, which the browser puts where capture fell
    // behind, and the frames the track itself counts as dropped where the
    // browser counts them. The take keeps the zeros, so that its time stays
    // the tape's.
    function find_gaps(mic, samples) {
        const gaps = mic.gaps;
        for (let i = 0; i < samples.length; ++i) {
            if (samples[i] === 0) {
                ++gaps.zeros;
                continue;
            }
            if (gaps.sound && gaps.zeros >= LOST_RUN)
                add_gap(mic, mic.take_length + i - gaps.zeros, gaps.zeros);
            gaps.zeros = 0;
            gaps.sound = true;
        }
        const stats = mic.stream.getAudioTracks()[0]?.stats;
        if (stats && stats.totalFrames > stats.deliveredFrames) {
            const dropped = stats.totalFrames - stats.deliveredFrames;
            if (dropped > gaps.dropped)
                add_gap(mic, mic.take_length, dropped - gaps.dropped);
            gaps.dropped = dropped;
        }
    }

    function add_gap(mic, at, length) {
        const gaps = mic.gaps;
        ++gaps.count;
        gaps.samples += length;
        if (gaps.first < 0)
            gaps.first = at;
        const ms = Math.round((gaps.samples / session.rate) * 1000);
        const first = gaps.first / session.rate;
        const box = $('load-gaps');
        box.textContent = `The sound stopped ${gaps.count === 1 ? 'once' : `${gaps.count} times`} while listening ` +
            `(${ms} ms in all, first at ${Math.floor(first / 60)}:${String(Math.floor(first % 60)).padStart(2, '0')}): ` +
            'this device lost it, not the tape. A program heard there may not load: let the tape play again, ' +
            'or rebuild the program from several takes below.';
        box.hidden = false;
    }

    // The node that hands the sound to take_block in blocks: the AudioWorklet,
    // or, where a worklet cannot be loaded from a Blob (a page opened from
    // file:// has no origin to load it from), the older ScriptProcessor.
    async function tap(audio, take_block) {
        const url = URL.createObjectURL(new Blob([TAP_WORKLET], { type: 'text/javascript' }));
        try {
            await audio.audioWorklet.addModule(url);
            const node = new AudioWorkletNode(audio, 'zx81tape-tap', { numberOfOutputs: 1 });
            node.port.onmessage = (event) => take_block(event.data);
            return node;
        } catch {
            const node = audio.createScriptProcessor(4096, 1, 1);
            node.onaudioprocess = (event) => take_block(Float32Array.from(event.inputBuffer.getChannelData(0)));
            return node;
        } finally {
            URL.revokeObjectURL(url);
        }
    }

    // The take as 16-bit samples, for the WAV.
    function keep(mic, samples) {
        const block = new Int16Array(samples.length);
        for (let i = 0; i < samples.length; ++i)
            block[i] = Math.max(-32768, Math.min(32767, Math.round(samples[i] * 32768)));
        mic.take.push(block);
        mic.take_length += block.length;
    }

    function show_level(mic, samples) {
        let peak = 0;
        for (let i = 0; i < samples.length; ++i)
            peak = Math.max(peak, Math.abs(samples[i]));
        // Falls back slowly, so that the eye can follow it.
        mic.level = Math.max(peak, mic.level * 0.85);
        $('load-level').value = mic.level;
    }

    async function stop() {
        if (!session.running)
            return;
        session.stop_asked = true;
        const mic = session.mic;
        if (!mic)
            return; // a file: its loop stops at the next step
        session.mic = null;
        mic.stream.getTracks().forEach((track) => track.stop());
        mic.wake_lock?.release().catch(() => {});
        await mic.audio.close();
        $('load-level').value = 0;
        // The take heard again whole, now that its loudest peak is known:
        // the machine's verdict, as zx81load gives it on the take's WAV.
        const samples = new Float32Array(mic.take_length);
        let at = 0;
        for (const block of mic.take) {
            for (let i = 0; i < block.length; ++i)
                samples[at++] = block[i] / 32768;
        }
        session.stop_asked = false;
        // The take goes by the name of its download in the lines about it,
        // and joins the takes of a rebuild.
        const name = `take-${++recover.listens}.wav`;
        await hear_whole(name, session.rate, samples);
        const length = mic.take_length * 2;
        const wav = new Blob([wav_header(length, session.rate, 16), ...mic.take], { type: 'audio/wav' });
        const url = URL.createObjectURL(wav);
        session.urls.push(url);
        const take = $('load-take');
        take.href = url;
        take.download = name;
        take.removeAttribute('aria-disabled');
        const rate = session.rate;
        add_take(name, 'from Listen', async () => ({ rate, samples }));
        set_running(false);
    }

    // ---- A rebuild from several takes ----

    // Each take: its name in the report, where it came from, and a function
    // that gives its samples and rate.
    function add_take(name, origin, recording) {
        recover.takes.push({ name, recording });
        const item = make_element('li', '', `${name}, ${origin}`);
        $('recover-takes').append(item);
        show_takes();
    }

    function show_takes() {
        const count = recover.takes.length;
        $('recover-none').hidden = count > 0;
        $('recover-run').disabled = count === 0 || recover.running || session.running;
        $('recover-forget').disabled = count === 0 || recover.running;
    }

    function forget_takes() {
        recover.takes = [];
        $('recover-takes').replaceChildren();
        show_takes();
    }

    function say_recover(text, kind = 'status') {
        const box = $('recover-message');
        box.textContent = text;
        box.hidden = text === '';
        box.dataset.kind = kind;
    }

    // Hears every take in turn, in steps, as zx81load --recover hears each
    // file given, then rebuilds the program and shows the report.
    async function rebuild() {
        if (recover.running || session.running || recover.takes.length === 0)
            return;
        recover.running = true;
        recover.stop_asked = false;
        $('recover-stop').disabled = false;
        $('recover-stop').focus();
        show_takes();
        if (recover.url)
            URL.revokeObjectURL(recover.url);
        recover.url = null;
        const link = $('recover-p');
        link.removeAttribute('href');
        link.setAttribute('aria-disabled', 'true');
        link.textContent = 'Download the rebuilt program';
        $('recover-report').textContent = '';
        $('recover-progress').value = 0;
        $('recover-progress').hidden = false;
        try {
            await listener();
            recover.rebuilder ??= make_rebuilder(session.module);
            const result = await hear_takes(recover.rebuilder);
            if (result)
                show_rebuild(result);
        } finally {
            recover.running = false;
            $('recover-progress').hidden = true;
            $('recover-stop').disabled = true;
            if (document.activeElement === $('recover-stop'))
                $('recover-run').focus();
            show_takes();
        }
    }

    // The takes heard by the rebuilder; the rebuild's result, or null when
    // a take could not be heard or Stop was pressed (said why).
    async function hear_takes(rebuilder) {
        const name = $('load-name').value.trim();
        if (rebuilder.start(name) === 2) {
            say_recover(`The ZX81 has no such name: ${name}. A name holds letters, digits and the ZX81's signs.`, 'error');
            return null;
        }
        const takes = recover.takes;
        for (const [number, take] of takes.entries()) {
            say_recover(`Hearing take ${number + 1} of ${takes.length}: ${take.name}…`);
            let recording;
            try {
                recording = await take.recording();
            } catch (error) {
                say_recover(unreadable_text(take.name, error), 'error');
                return null;
            }
            const { rate, samples } = recording;
            if (rebuilder.begin_take(take.name, rate) !== 0) {
                say_recover(`${take.name}: a sample rate of ${rate} Hz cannot carry the tape signal (8000 to 1000000 Hz).`,
                    'error');
                return null;
            }
            for (let at = 0; at < samples.length; at += FILE_STEP) {
                if (recover.stop_asked) {
                    say_recover('Stopped: nothing rebuilt.');
                    return null;
                }
                rebuilder.hear(samples.subarray(at, at + FILE_STEP));
                $('recover-progress').value = (number + Math.min(1, (at + FILE_STEP) / samples.length)) / takes.length;
                await next_turn();
            }
            rebuilder.end_take();
        }
        return rebuilder.run('rebuilt.p');
    }

    // The rebuild in plain words, the program to download when it is
    // settled, and zx81load's report in the fold.
    function show_rebuild(result) {
        const plural = (count, one) => `${count} ${one}${count === 1 ? '' : 's'}`;
        const texts = {
            rebuilt: [`${result.name} is rebuilt: every byte is settled (${plural(result.voted, 'byte')} by the vote of ` +
                `the takes, ${result.by_structure} by the program's own structure). Download it below; the first part ` +
                'of this page makes a clean tape of it.', 'status'],
            uncertain: [`${plural(result.uncertain, 'byte')} of ${result.name} stay uncertain: the report below names ` +
                'each by its BASIC line, with what every take read. More takes, played another way (another volume, ' +
                'a cleaned head, another player), may settle them.', 'error'],
            unsound: [`The takes agree on every byte of ${result.name}, but what they give is no program the ZX81 ` +
                'could run (the check in the report below says why): a name with nothing after it, or noise that ' +
                'passed for a program.', 'error'],
            no_take: [`No take holds ${result.name}. Check that each take is loud enough, and the name under ` +
                '"Advanced".', 'error'],
            tied: [`The takes hold different programs called ${result.name}, as many takes each: add takes of the ` +
                'one you want.', 'error'],
        };
        say_recover(...texts[result.outcome]);
        $('recover-report').textContent = result.report + result.end;
        $('recover-details').open = true;
        if (result.bytes > 0) {
            const data = recover.rebuilder.data(result.bytes);
            recover.url = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
            const link = $('recover-p');
            link.href = recover.url;
            link.download = `${result.name.replace(/[^A-Za-z0-9]/g, '') || 'PROGRAM'}.p`;
            link.textContent = `Download ${link.download}`;
            link.removeAttribute('aria-disabled');
        }
    }

    // ---- The picture ----

    function draw_soon() {
        if (!session.drawing)
            session.drawing = requestAnimationFrame(draw);
    }

    // The recording as heard so far: one column for each stretch, the highest
    // swing in it; behind it each program's span, green when it loads, red
    // when not, and a line where it failed.
    function draw() {
        session.drawing = 0;
        const canvas = $('load-picture');
        const ratio = window.devicePixelRatio || 1;
        const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
        const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
        if (canvas.width !== width || canvas.height !== height)
            Object.assign(canvas, { width, height });
        const g = canvas.getContext('2d');
        const style = getComputedStyle(document.body);
        const colour = (name) => style.getPropertyValue(name).trim();
        g.clearRect(0, 0, width, height);
        const peaks = session.peaks;
        const seconds = Math.max(peaks.length * PEAK_SECONDS, 1);
        const x_of = (time) => (time / seconds) * width;
        const top = 16 * ratio;
        const middle = top + (height - top) / 2;
        const half = (height - top) / 2 - 2 * ratio;
        g.font = `${12 * ratio}px system-ui, sans-serif`;
        g.textBaseline = 'top';
        const programs = session.items.map((item) => item.program).filter(Boolean);
        // What the machine read after a failure belongs to the failed
        // program: its span goes in the same colour, unnamed.
        const rests = programs.flatMap((program) =>
            (program.rest ?? []).map((rest) => ({ start: rest.start, end: rest.end, loads: false, name: '' })));
        // Labels never cover each other: each is drawn only where it fits
        // after the last one on its line; the list below names them all.
        const gap = 6 * ratio;
        const fits = (line, left, right) => {
            if (left < line.end + gap)
                return false;
            line.end = right;
            return true;
        };
        const names = { end: -Infinity };
        for (const program of [...programs, ...rests].sort((a, b) => a.start - b.start)) {
            const x = x_of(program.start);
            const w = Math.max(2 * ratio, x_of(program.end) - x);
            g.fillStyle = colour(program.loads ? '--loads-span' : '--fails-span');
            g.fillRect(x, top, w, height - top);
            const left = Math.min(x + 2 * ratio, width - 60 * ratio);
            if (program.name && fits(names, left, left + g.measureText(program.name).width)) {
                g.fillStyle = colour('--ink');
                g.textAlign = 'left';
                g.fillText(program.name, left, 2 * ratio);
            }
        }
        // The swing in the colour of the program it belongs to.
        const in_program = (time) =>
            [...programs, ...rests].find((program) => time >= program.start && time <= program.end);
        const swing = { none: colour('--silence'), loads: colour('--loads'), fails: colour('--accent') };
        const per_column = peaks.length / width;
        for (let x = 0; x < width && peaks.length > 0; ++x) {
            let peak = 0;
            for (let i = Math.floor(x * per_column); i < Math.min(peaks.length, Math.floor((x + 1) * per_column) + 1); ++i)
                peak = Math.max(peak, peaks[i]);
            const program = in_program(((x + 0.5) / width) * seconds);
            g.fillStyle = program ? swing[program.loads ? 'loads' : 'fails'] : swing.none;
            const h = Math.max(ratio / 2, Math.min(1, peak) * half);
            g.fillRect(x, middle - h, 1, 2 * h);
        }
        // Where a program failed: a line across, and the byte it got to.
        const failed = programs.filter((p) => !p.loads).sort((a, b) => a.end - b.end);
        const place_x = (program) => Math.min(width - 2 * ratio, x_of(program.end));
        g.fillStyle = colour('--ink');
        for (const program of failed)
            g.fillRect(place_x(program) - ratio, top, 3 * ratio, height - top);
        // The labels over all the lines, on the picture's background.
        const places = { end: -Infinity };
        for (const program of failed) {
            const x = place_x(program);
            const text = `byte ${program.bytes}`;
            const right = Math.max(x - 4 * ratio, 60 * ratio);
            const left = right - g.measureText(text).width;
            if (fits(places, left, right)) {
                g.fillStyle = colour('--panel');
                g.fillRect(left - ratio, height - 16 * ratio, right - left + 2 * ratio, 14 * ratio);
                g.fillStyle = colour('--ink');
                g.textAlign = 'right';
                g.fillText(text, right, height - 16 * ratio);
            }
        }
    }

    // ---- Wiring ----

    $('load-file').addEventListener('change', () => open($('load-file').files[0]));
    $('load-listen').addEventListener('click', listen);
    $('load-stop').addEventListener('click', stop);
    for (const id of ['load-take', 'load-p81', 'load-tzx'])
        $(id).addEventListener('click', (event) => $(id).hasAttribute('href') || event.preventDefault());
    $('load-verify').addEventListener('change', async () => {
        const file = $('load-verify').files[0];
        session.verify = file ? { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) } : null;
        for (const item of session.items)
            if (item.program)
                render_program(item);
    });
    $('recover-files').addEventListener('change', () => {
        for (const file of $('recover-files').files)
            add_take(file.name, 'chosen', () => decode_recording(file));
        $('recover-files').value = '';
    });
    $('recover-run').addEventListener('click', rebuild);
    $('recover-stop').addEventListener('click', () => {
        recover.stop_asked = true;
    });
    $('recover-forget').addEventListener('click', forget_takes);
    $('recover-p').addEventListener('click', (event) => $('recover-p').hasAttribute('href') || event.preventDefault());
    window.addEventListener('resize', draw_soon);
    draw_soon();
    return { open };
}
