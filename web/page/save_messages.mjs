// What zx81save said of a tape, in the page's words with the way out (a
// name the ZX81 accepts), and its own lines and exit status, as a shell
// shows it, in a fold beneath.

import { $ } from './dom.mjs';
import { name_on_tape } from './save_settings.mjs';

// The lines zx81save wrote, as they are, in the fold.
function show_lines(result) {
    const text = result.printed + result.errors;
    $('save-errors').textContent = text;
    $('save-errors').hidden = text === '';
    return text;
}

// What zx81save said of the tape of the chosen program (result, with
// status null when it could not run), and a name to use after a refused
// one or none.
export function show_messages(save, result) {
    const text = show_lines(result);
    $('save-status').textContent = result.status === 0 ? '' :
        result.status === null ? 'zx81save could not run.' :
        `zx81save stopped with status ${result.status}: no tape was made.`;
    $('save-message').hidden = text === '' && result.status === 0;
    const name = name_on_tape(save);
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

// zx81save's refusal of one program of a queue (the place-th), in the
// page's words, its own lines in the fold.
export function show_queue_failure(program, place, result) {
    show_lines(result);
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
