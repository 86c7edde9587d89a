// The bridge to the second WebAssembly module (createTapeListener): the
// hearing of zx81load, the rebuild from several takes, the check of a
// P-file as zx81list makes it, and the reading of tape files. Texts and
// bytes go into the module's memory for one call and are freed after it;
// what the module hands out comes back as JSON and as copies of its bytes.
// Nothing here needs a document: the tests run it in node.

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
    if (!pointer)
        throw new Error(`no room for ${bytes.length.toLocaleString('en')} bytes in the page's memory`);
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
    // The samples from first to end, in blocks written by fill into the
    // module's memory, each handed to hear (the module's function, which
    // takes the count); returns what the last call did.
    const BLOCK = 1 << 16;
    const blocks = (first, end, fill, hear) => {
        let result = 0;
        for (let at = first; at < end; at += BLOCK) {
            const count = Math.min(BLOCK, end - at);
            const pointer = module._listener_samples(count) >> 2;
            fill(at, at + count, module.HEAPF32.subarray(pointer, pointer + count));
            result = hear(count);
        }
        return result;
    };
    const copy_from = (samples) => (first, end, block) => block.set(samples.subarray(first, end));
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
            blocks(0, samples.length, copy_from(samples), module._listener_measure);
            module._listener_begin();
        },
        // The same in parts, for a recording that writes its own samples:
        // fill(first, end, block) writes the samples from first to end (not
        // included) into block, a Float32Array in the module's memory, at
        // most BLOCK of them at a time; begin ends the first hearing.
        measure_part: (first, end, fill) => blocks(first, end, fill, module._listener_measure),
        begin: () => module._listener_begin(),
        // Hears a Float32Array of samples; returns the count of programs
        // ended since the start.
        hear: (samples) => blocks(0, samples.length, copy_from(samples), module._listener_hear),
        // Hears the samples from first to end that fill writes, as
        // measure_part; returns the count of programs ended since the start.
        hear_part: (first, end, fill) => blocks(first, end, fill, module._listener_hear),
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

// The check of a P-file by the listener module (module), as zx81list makes
// it: { sound, ram, findings: [{ offset, address, text, fault }], basic }.
export function check_p_file(module, bytes) {
    return bytes_in_module(module, bytes, (pointer) =>
        JSON.parse(module.UTF8ToString(module._listener_check(pointer, bytes.length))));
}

// A tape file (.p, .81, .p81 or TZX) called name, read by the listener
// module (module) as zx81load and zx81list read it, keeping at most most
// programs: { kind ('p', 'p81' or 'tzx'), count (the programs it holds,
// those past most counted only), programs: [{ name, length, surplus,
// pause_ms, bytes }], notes }, or { error } with the reason it cannot be
// read.
export function read_tape_file(module, bytes, name, most = 0xffffffff) {
    const tape = bytes_in_module(module, bytes, (pointer) => text_in_module(module, name, (name_pointer) =>
        JSON.parse(module.UTF8ToString(module._listener_tape(pointer, bytes.length, name_pointer, most)))));
    tape.programs?.forEach((program, number) => {
        const data = module._listener_tape_data(number);
        program.bytes = module.HEAPU8.slice(data, data + program.length);
    });
    return tape;
}

// Each program of the tape file read last (tape, as read_tape_file gave it)
// with not_zx81: why the machine would not load its TZX block as its pulses
// play, empty when it would. It plays every program's pulses: a tape the
// page is not going to make is not asked about.
export function add_verdicts(module, tape) {
    tape.programs.forEach((program, number) => {
        program.not_zx81 = tape.kind === 'tzx' ? module.UTF8ToString(module._listener_tape_verdict(number)) : '';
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

// The level ladder's steps, from the quietest to full scale, as the listener
// module (module) makes them: [{ name, db, bytes }], db below full scale and
// bytes the step's P-file, which starts itself once loaded.
export function ladder_programs(module) {
    const steps = [];
    for (let step = 0; step < module._ladder_steps(); ++step) {
        const length = module._ladder_program(step);
        const pointer = module._ladder_program_data();
        steps.push({
            name: module.UTF8ToString(module._ladder_name(step)),
            db: module._ladder_db(step),
            bytes: module.HEAPU8.slice(pointer, pointer + length),
        });
    }
    return steps;
}
