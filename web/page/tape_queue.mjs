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

// The longest tape the page makes: 2 hours, what a C120 cassette holds
// (an hour each side).
export const LONGEST_TAPE_SECONDS = 2 * 60 * 60;

// The most programs a tape of LONGEST_TAPE_SECONDS holds: the PAUSE_SAMPLES
// between each two alone fill it with one more than this.
export const MOST_PROGRAMS = Math.floor(LONGEST_TAPE_SECONDS * SAMPLE_RATE / PAUSE_SAMPLES) + 1;

// The samples of a bit in zx81save's stream, as measured in it: the silence
// before it (setting p for a 1, q for a 0), the pulses (58 samples for a 1,
// 26 for a 0) and the extra silence sample after settings 1 and 0 of a
// hundred bits.
const ONE_PULSES = 58;
const ZERO_PULSES = 26;

// How long the tape of programs would play, in seconds, at settings
// ({ i, o, p, q, 1, 0 } as numbers, zx81save's settings): each program's
// lead-in and lead-out silence, its name on tape and its bytes at 8 bits a
// byte of the mean of a 1 and a 0 (the bytes' own bits make it a little
// longer or shorter), and PAUSE_SAMPLES between each two.
export function tape_seconds(programs, settings) {
    const one = settings.p + ONE_PULSES + settings[1] / 100;
    const zero = settings.q + ZERO_PULSES + settings[0] / 100;
    const per_byte = 8 * (one + zero) / 2;
    const lead = 1000 * (settings.i + settings.o);
    let samples = PAUSE_SAMPLES * Math.max(0, programs.length - 1);
    for (const program of programs)
        samples += lead + per_byte * (tape_name_of(program.name).length + program.length);
    return samples / SAMPLE_RATE;
}

// Hours and minutes, as a person says them: "22 hours 41 minutes".
export function hours_and_minutes(seconds) {
    const minutes = Math.round(seconds / 60);
    const hours = Math.floor(minutes / 60);
    const parts = [];
    if (hours > 0)
        parts.push(`${hours.toLocaleString('en')} hour${hours === 1 ? '' : 's'}`);
    if (minutes % 60 > 0 || hours === 0)
        parts.push(`${minutes % 60} minute${minutes % 60 === 1 ? '' : 's'}`);
    return parts.join(' ');
}

// Why no tape is made of programs at settings (as tape_seconds takes
// them), in words, when it would play longer than LONGEST_TAPE_SECONDS;
// null when it fits.
export function too_long_for_a_tape(programs, settings) {
    const seconds = tape_seconds(programs, settings);
    if (seconds <= LONGEST_TAPE_SECONDS)
        return null;
    const count = programs.length;
    const fit = Math.max(1, Math.floor(count * LONGEST_TAPE_SECONDS / seconds));
    return `${count === 1 ? 'This program' : `These ${count.toLocaleString('en')} programs`} would make ` +
        `${hours_and_minutes(seconds)} of tape, and a cassette holds 2 hours at the most (a C120, an hour each ` +
        'side), so no tape is made of them.' + (count > 1 ? ` Split the file into smaller ones of about ` +
        `${fit.toLocaleString('en')} programs each, and make a tape of each.` : ' Shorter silences under Advanced ' +
        'make a shorter tape.');
}

// Why the page takes no programs of a tape file (kind, as read_tape_file
// names it) holding count programs, when a tape cannot hold so many; null
// when it can.
export function too_many_for_a_tape(kind, count) {
    if (count <= MOST_PROGRAMS)
        return null;
    return `This ${kind === 'tzx' ? 'TZX' : '.p81'} file holds ${count.toLocaleString('en')} programs. A cassette ` +
        `holds 2 hours of tape, and with ${PAUSE_SAMPLES / SAMPLE_RATE} seconds of silence between programs no ` +
        `more than ${MOST_PROGRAMS.toLocaleString('en')} fit on one, so the page takes no more than that. Split ` +
        'the file into smaller ones, and make a tape of each.';
}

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
