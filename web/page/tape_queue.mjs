// The queue of a tape file (.p81 or TZX) as numbers and lists: its
// programs in the order they go on tape, each with its name on tape, its
// check and its made stream; the moves of the queue's buttons; and the one
// stream of the tape, the programs joined with the silence between, with
// where each lies in it. Nothing here needs a document.

import { output_name_for } from './zx81save_bridge.mjs';
import { SAMPLE_RATE, SILENCE } from './sound_bytes.mjs';

// The silence between two programs of a tape of several: 2 seconds, on top
// of zx81save's own silence after the one and before the other (22 000
// samples each by default). The machine tells one program from the next by
// the signal stopping for longer than its time-out: LOAD "NAME" passes over
// a program of another name and starts again at the next one's name. And
// once a program is in, LOAD has ended: before the next name sounds the
// user types LOAD "" (or LOAD "NAME") and NEWLINE, which takes a moment.
export const PAUSE_SAMPLES = 2 * SAMPLE_RATE;

// The name a program goes on tape with: its own, as the file gives it,
// when zx81save can write it (letters and digits); else its letters and
// digits alone.
export function tape_name_of(name) {
    return /^[0-9A-Z]+$/.test(name) ? name : name.replace(/[^0-9A-Z]/g, '') || 'PROGRAM';
}

// The queue of the tape file called file_name, read as tape (read_tape_file),
// each program checked by check(bytes): { name, programs } in the file's order.
export function make_queue(file_name, tape, check) {
    return {
        name: file_name,
        programs: tape.programs.map((program, index) => ({
            ...program,
            place: index + 1, // its place in the file, which names it in the queue's markup
            tape_name: tape_name_of(program.name),
            check: check(program.bytes),
            anyway: false, // on tape in spite of the check's faults
            made: null, // { key, result, segment } of its tape at the settings of key
        })),
    };
}

// Whether a program holds the tape back: the check found faults, and it is
// not put on tape anyway.
export function is_held(program) {
    return !program.check.sound && !program.anyway;
}

// What a button of the queue does (its class: queue-up, queue-down,
// queue-remove, queue-anyway) to the program of place key: moved a place up
// or down, taken out, or put on tape in spite of its faults. Returns the
// button to have the focus afterwards, { key, button } (the program next to
// one taken out, key 0 when none is left), or null when nothing changed.
export function press_in_queue(programs, key, button) {
    const at = programs.findIndex((program) => program.place === key);
    if (button === 'queue-up' && at > 0)
        programs.splice(at - 1, 0, ...programs.splice(at, 1));
    else if (button === 'queue-down' && at < programs.length - 1)
        programs.splice(at + 1, 0, ...programs.splice(at, 1));
    else if (button === 'queue-anyway')
        programs[at].anyway = true;
    else if (button === 'queue-remove') {
        programs.splice(at, 1);
        const next = programs[Math.min(at, programs.length - 1)];
        return next ? { key: next.place, button: 'queue-remove' } : { key: 0, button: '' };
    } else
        return null;
    return { key, button };
}

// The programs whose tape is not made at the settings of key (zx81save's
// arguments but the name, joined): those made before keep their stream.
export function programs_to_make(programs, key) {
    return programs.filter((program) => program.made?.key !== key);
}

// The programs' streams one after another, PAUSE_SAMPLES of silence
// between each two, as one stream named after the queue's file (as
// run_zx81save gives one); and where each program's name and bytes lie in
// it, its segments.
export function joined_tape(queue) {
    const pause = new Uint8Array(PAUSE_SAMPLES).fill(SILENCE);
    const chunks = [];
    const segments = [];
    let length = 0;
    queue.programs.forEach((program, at) => {
        if (at > 0) {
            chunks.push(pause);
            length += pause.length;
        }
        const { result, segment } = program.made;
        segments.push({
            name: program.tape_name,
            start: length,
            first: length + segment.first,
            name_end: length + segment.name_end,
            end: length + segment.end,
            length: result.length,
        });
        chunks.push(...result.chunks);
        length += result.length;
    });
    const output_name = output_name_for(queue.name);
    return { args: [], output_name, status: 0, printed: '', errors: '', chunks, length, segments };
}

// The program a tape of several is at, sample in: its place in segments,
// the silence before it counting as its; -1 past the end.
export function segment_at(segments, sample) {
    return segments.findIndex((segment) => sample < segment.start + segment.length);
}
