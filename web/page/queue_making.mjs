// The tape of a queue made: each program by zx81save (one run each, with
// its own name and the settings, kept while the settings stay), in a
// Worker as one program's tape is made, with the progress of the whole;
// then the programs joined in the queue's order, each pair apart by
// PAUSE_SAMPLES of silence, shown, and drawn.

import { $ } from './dom.mjs';
import { queue_command } from './command_lines.mjs';
import { settings_valid, setting_options } from './save_settings.mjs';
import { show_queue_failure } from './save_messages.mjs';
import { program_segments } from './sound_bytes.mjs';
import { end_making, make_tape, show_made_part, show_making, stop_making } from './tape_making.mjs';
import { show_nothing, show_stream } from './tape_output.mjs';
import { draw_queue_overview, draw_zoom } from './tape_picture.mjs';
import { stop_playing } from './tape_playing.mjs';
import { is_held, joined_tape, programs_to_make, too_long_for_a_tape } from './tape_queue.mjs';
import { attenuated } from './level_ladder.mjs';

// zx81save's settings as numbers, for the time the tape would play: as
// typed, or the default of a field that holds no whole number.
export function tape_settings(save) {
    const settings = {};
    for (const input of save.settings) {
        const text = input.value.trim();
        settings[input.dataset.key] = Number(/^\d+$/.test(text) ? text : input.dataset.default);
    }
    return settings;
}

export async function make_queue_tape(save) {
    stop_playing(save);
    stop_making(save);
    const run = save.runs;
    const programs = save.queue.programs;
    $('save-message').hidden = true;
    $('save-status').textContent = '';
    if (!settings_valid(save)) {
        $('save-command').textContent = '';
        show_nothing(save, 'no tape: see Advanced');
        return;
    }
    const args = setting_options(save);
    $('save-command').textContent = programs.length > 0 ? queue_command(save.queue, args) : '';
    // The settings may have made the tape longer than a cassette holds.
    const too_long = too_long_for_a_tape(programs, tape_settings(save));
    $('save-problems').hidden = !too_long;
    if (too_long) {
        $('save-problems-words').textContent = too_long;
        $('save-findings').replaceChildren();
        $('save-anyway-line').hidden = true;
        show_nothing(save, 'no tape');
        return;
    }
    if (programs.length === 0 || programs.some(is_held)) {
        show_nothing(save, 'no tape');
        return;
    }
    show_nothing(save, 'making…');
    show_making(save);
    performance.mark('zx81tape-start');
    const key = args.join(' ');
    const to_make = programs_to_make(programs, key);
    const total = to_make.reduce((sum, program) => sum + program.length, 0);
    let done = 0;
    for (const program of to_make) {
        const place = programs.indexOf(program) + 1;
        const program_args = [...args, `-f${program.tape_name}`];
        const input_name = `${program.tape_name}.p`;
        let result;
        let empty;
        try {
            save.making = make_tape(save, input_name, program.bytes, program_args, (part) => {
                if (run !== save.runs)
                    return;
                show_made_part((done + part * program.length) / total, `Making the tape: program ${place} of ` +
                    `${programs.length}, ${program.tape_name}, ${Math.floor(part * 100)}% on it`);
            });
            result = await save.making.promise;
            if (run !== save.runs)
                return;
            // The same name and settings with no program: where its
            // name ends, for the picture.
            save.making = make_tape(save, input_name, new Uint8Array(0), program_args, () => {});
            empty = await save.making.promise;
        } catch (error) {
            if (run === save.runs) {
                stop_making(save);
                show_queue_failure(program, place, { errors: String(error), printed: '', status: null });
                show_nothing(save, 'no tape');
            }
            return;
        }
        if (run !== save.runs)
            return;
        if (result.status !== 0) {
            stop_making(save);
            show_queue_failure(program, place, result);
            show_nothing(save, 'no tape');
            return;
        }
        // A step of the level ladder is turned down after its segments are found.
        program.made = { key, result: attenuated(result, program.attenuation_db), segment: program_segments(result, empty) };
        done += program.length;
    }
    end_making(save);
    const tape = joined_tape(save.queue);
    show_stream(save, tape);
    performance.measure('zx81tape-ready', 'zx81tape-start');
    save.segments = tape.segments;
    draw_queue_overview(tape);
    draw_zoom(tape, tape.segments[0]);
}
