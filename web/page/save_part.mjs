// The Save part of the page: a program chosen (or dropped), checked, made
// into a tape by zx81save and offered to play and to download; a .p81 or a
// TZX goes into the queue instead. Its state is one record, made by
// make_save_state and handed to every function of the part.

import { $, inert_without_href } from './dom.mjs';
import { single_command } from './command_lines.mjs';
import { add_verdicts, is_tape_file, check_p_file, ladder_programs, read_tape_file } from './listener_bridge.mjs';
import { EXAMPLE_BYTES, EXAMPLE_NAME } from './example_program.mjs';
import { LADDER_FILE, ladder_tape } from './level_ladder.mjs';
import { choose_tape, queue_pressed } from './queue_list.mjs';
import { make_queue_tape, tape_settings } from './queue_making.mjs';
import { refuse_file, show_check } from './save_check.mjs';
import { show_messages } from './save_messages.mjs';
import { MOST_PROGRAMS, too_long_for_a_tape, too_many_for_a_tape } from './tape_queue.mjs';
import { check_setting, derived_name, name_on_tape, options, reset_settings, settings_valid } from './save_settings.mjs';
import { program_segments } from './sound_bytes.mjs';
import { end_making, make_tape, show_made_part, show_making, stop_making } from './tape_making.mjs';
import { megabytes, show_nothing, show_stream } from './tape_output.mjs';
import { draw_overview, draw_queue_overview, draw_zoom } from './tape_picture.mjs';
import { keep_screen_on, play, stop_playing } from './tape_playing.mjs';

// The most bytes a P-file can hold: the ZX81's memory from 0x4009 (VERSN) to
// 0xFFFF, the figure zx81list and zx81load refuse a longer file by.
const LONGEST_PROGRAM = 0x10000 - 0x4009;

// The most bytes of a .p81 or a TZX the page reads: 16 MiB, the bound that
// zx81list reads one by, room for hundreds of the largest programs.
const LONGEST_TAPE_FILE = 16 * 1024 * 1024;

export function make_save_state() {
    return {
        file_input: $('save-file'),
        name_input: $('save-name'),
        settings: [...document.querySelectorAll('.settings input')],
        // What the picture of the tape is of one program; a tape of several
        // says its programs instead.
        overview_label: $('save-overview').getAttribute('aria-label'),
        file: null, // { name, bytes, check, anyway, surplus } of the chosen program
        queue: null, // { name, programs } of a .p81 or TZX chosen: its programs in the order they go on tape
        chosen: 0, // files chosen; a check that is not of the latest is dropped
        name_typed: false, // the name field holds a name typed by hand
        typing: 0, // the timer that makes the tape once the typing of a name pauses
        result: null, // the last run that made a stream
        segments: null, // where the name and the program lie in it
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
        resizing: 0, // the timer that redraws the tape once the window's resizing pauses
    };
}

// What was chosen before is forgotten, its tape stopped, and what is
// chosen now named (label); the file input keeps its file only when it
// shows what is chosen. Returns the number of this choice.
function begin_choice(save, label, keep_input) {
    stop_playing(save);
    stop_making(save);
    save.file = null;
    save.queue = null;
    if (!keep_input)
        save.file_input.value = '';
    $('save-file-name').textContent = label;
    $('save-file-name').hidden = false;
    for (const id of ['save-problems', 'save-basic', 'save-ram', 'save-message', 'save-surplus', 'save-tape'])
        $(id).hidden = true;
    $('save-name-field').hidden = false;
    $('save-overview').setAttribute('aria-label', save.overview_label);
    $('save-command').textContent = '';
    return ++save.chosen;
}

// Takes the level ladder as a tape of several programs, each step's
// stream turned down by its step, and makes its tape.
export async function choose_ladder(save) {
    const chosen = begin_choice(save, 'The level ladder: one program at nine levels', false);
    show_nothing(save, 'making…');
    save.checker ??= globalThis.createTapeListener();
    const checker = await save.checker;
    if (chosen !== save.chosen)
        return;
    choose_tape(save, LADDER_FILE, ladder_tape(ladder_programs(checker)), checker);
    save.queue.ladder = true;
}

// Takes a chosen file: refuses at once one that is empty or longer than
// its kind can be (reading no more than that), and has the rest read as
// zx81load reads a tape file. A .p or .81 is one program: its surplus
// after E_LINE is cut, as zx81list cuts it, and it is checked as
// zx81list checks it, and made into a tape when sound. A .p81 or a TZX
// holds several: they go into the queue, each with its check.
export async function choose(save, file) {
    if (!file)
        return;
    // A file dropped on the page is not the one the file input shows.
    const chosen = begin_choice(save, `${file.name}, ${file.size.toLocaleString('en')} bytes`,
        save.file_input.files[0] === file);
    // Only the bound on the size goes by the name: what the file holds
    // is read by the tape files' library, a TZX by its first bytes.
    const several = /\.(p81|tzx)$/i.test(file.name);
    const longest = several ? LONGEST_TAPE_FILE : LONGEST_PROGRAM;
    if (file.size > longest)
        return refuse_file(save, several ?
            `This file is ${file.size.toLocaleString('en')} bytes: a tape of ZX81 programs is read up to ` +
            `${megabytes(LONGEST_TAPE_FILE)}, and this one is longer. Choose a .p81 or a TZX of ZX81 programs.` :
            `This file is ${file.size.toLocaleString('en')} bytes, and a ZX81 holds at most ` +
            `${LONGEST_PROGRAM.toLocaleString('en')} bytes of program (its memory from 0x4009 to 0xFFFF): ` +
            'it is not a program the machine can load. Choose a .p file.');
    if (file.size === 0)
        return refuse_file(save, 'This file is empty: it holds no program to put on tape. Choose a .p file.');
    show_nothing(save, 'checking…');
    let bytes;
    try {
        bytes = new Uint8Array(await file.slice(0, longest).arrayBuffer());
    } catch (error) {
        if (chosen === save.chosen)
            refuse_file(save, `This file cannot be read here (${error.message || error}). Choose it again.`);
        return;
    }
    let checker;
    let tape;
    try {
        save.checker ??= globalThis.createTapeListener();
        checker = await save.checker;
        if (chosen !== save.chosen)
            return;
        tape = read_tape_file(checker, bytes, file.name, MOST_PROGRAMS);
        if (tape.kind !== 'p' && !tape.error) {
            const refusal = too_many_for_a_tape(tape.kind, tape.count) ??
                too_long_for_a_tape(tape.programs, tape_settings(save));
            if (refusal)
                return refuse_file(save, refusal);
            add_verdicts(checker, tape);
        }
    } catch (error) {
        return module_failed(save, chosen, error);
    }
    if (tape.kind !== 'p')
        return tape.error ? refuse_file(save, `This ${tape.kind === 'tzx' ? 'TZX' : '.p81'} file cannot be read as a tape ` +
            `of ZX81 programs: ${tape.error}. It may be damaged, or of another kind.`) : choose_tape(save, file.name, tape, checker);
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
    let check;
    try {
        check = check_p_file(checker, bytes);
    } catch (error) {
        return module_failed(save, chosen, error);
    }
    save.file = { name: file.name, bytes, check, anyway: false, surplus };
    save.name_typed = false;
    save.name_input.value = derived_name(file.name);
    save.name_input.placeholder = save.name_input.value;
    show_check(check);
    if (check.sound)
        convert(save);
    else
        show_nothing(save, 'no tape');
}

// The listener module failed while it read or checked the chosen file (it
// ran out of memory, or stopped): the page says so in words, and the next
// file is read by a new instance, for a module that failed answers no more.
function module_failed(save, chosen, error) {
    save.checker = null;
    if (chosen !== save.chosen)
        return;
    refuse_file(save, 'This file could not be read here: the page ran short of memory or stopped while reading ' +
        `it (${error?.message || error}). Try a smaller file, or the same file on a computer.`);
}

// Makes the tape of what is chosen at the settings and name as they stand:
// the queue's, or the one program's when it is sound or asked for anyway.
export async function convert(save) {
    if (save.queue)
        return make_queue_tape(save);
    if (!save.file || !(save.file.check.sound || save.file.anyway))
        return;
    stop_playing(save);
    stop_making(save);
    const run = save.runs;
    if (!settings_valid(save)) {
        $('save-command').textContent = '';
        show_nothing(save, 'no tape: see Advanced');
        return;
    }
    const args = options(save);
    $('save-command').textContent = single_command(save.file, args);
    show_nothing(save, 'making…');
    // What the last run said is not said of this one.
    $('save-status').textContent = '';
    $('save-message').hidden = true;
    show_making(save);
    performance.mark('zx81tape-start');
    let result;
    try {
        save.making = make_tape(save, save.file.name, save.file.bytes, args, (done) => {
            if (run !== save.runs)
                return;
            show_made_part(done, `Making the tape: ${Math.floor(done * 100)}% of the program is on it`);
        });
        result = await save.making.promise;
    } catch (error) {
        if (run === save.runs) {
            stop_making(save);
            show_messages(save, { errors: String(error), printed: '', status: null });
            show_nothing(save, 'no tape');
        }
        return;
    }
    if (run !== save.runs)
        return;
    end_making(save);
    show_messages(save, result);
    if (result.status !== 0) {
        show_nothing(save, 'no tape');
        return;
    }
    show_stream(save, result);
    performance.measure('zx81tape-ready', 'zx81tape-start');
    draw(save, result, run);
}

// Draws the tape of one program once a second run of zx81save, on an empty
// file of the same name and settings, has said where its name ends.
async function draw(save, result, run) {
    const empty = await make_tape(save, save.file.name, new Uint8Array(0), result.args.slice(2), () => {}).promise;
    const segments = program_segments(result, empty);
    if (run !== save.runs)
        return;
    save.segments = segments;
    draw_overview(result, segments, name_on_tape(save));
    draw_zoom(result, segments);
}

// The tape drawn again, at the window's new size.
function redraw(save) {
    if (save.result?.segments) {
        draw_queue_overview(save.result);
        draw_zoom(save.result, save.result.segments[0]);
    } else if (save.result && save.segments) {
        draw_overview(save.result, save.segments, name_on_tape(save));
        draw_zoom(save.result, save.segments);
    }
}

// Whether a dropped file goes on tape (a .p, .81, .p81 or TZX by its
// name, or a TZX by its first bytes, "ZXTape!") or is heard as a
// recording, as zx81load tells them apart.
export async function goes_on_tape(save, file) {
    save.checker ??= globalThis.createTapeListener();
    const first = new Uint8Array(await file.slice(0, 16).arrayBuffer());
    return is_tape_file(await save.checker, first, file.name);
}

// Wires the Save part's elements to what they do.
export function start_save_part(save) {
    const { file_input, name_input } = save;
    file_input.addEventListener('change', () => choose(save, file_input.files[0]));
    $('save-queue').addEventListener('click', (event) => queue_pressed(save, event));
    name_input.addEventListener('input', () => {
        save.name_typed = save.file !== null && name_input.value !== derived_name(save.file.name);
        clearTimeout(save.typing);
        save.typing = setTimeout(() => convert(save), 300);
    });
    name_input.addEventListener('change', () => {
        clearTimeout(save.typing);
        convert(save);
    });
    $('save-suggest').addEventListener('click', () => {
        name_input.value = $('save-suggest').textContent;
        save.name_typed = true;
        convert(save);
        name_input.focus();
    });
    for (const input of save.settings) {
        input.addEventListener('input', () => check_setting(input));
        input.addEventListener('change', () => convert(save));
    }
    $('save-anyway').addEventListener('click', () => {
        save.file.anyway = true;
        $('save-anyway-line').hidden = true;
        convert(save);
    });
    $('save-cancel').addEventListener('click', () => {
        stop_making(save);
        show_nothing(save, 'stopped');
        file_input.focus();
    });
    $('save-reset').addEventListener('click', () => {
        reset_settings(save);
        convert(save);
    });
    $('save-example').addEventListener('click', () =>
        choose(save, new File([EXAMPLE_BYTES], EXAMPLE_NAME, { type: 'application/octet-stream' })));
    $('ladder-make').addEventListener('click', () => choose_ladder(save));
    $('save-play').addEventListener('click', () => play(save));
    $('save-stop').addEventListener('click', () => stop_playing(save));
    inert_without_href($('save-wav'));
    inert_without_href($('save-raw'));
    inert_without_href($('ladder-wav'));
    document.addEventListener('visibilitychange', () => {
        if (save.playing && document.visibilityState === 'visible')
            keep_screen_on(save);
    });
    window.addEventListener('resize', () => {
        clearTimeout(save.resizing);
        save.resizing = setTimeout(() => redraw(save), 100);
    });
    show_nothing(save, 'no program yet');
}
