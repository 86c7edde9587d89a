// The queue of a tape file on the page: the programs of a .p81 or a TZX
// taken into it, each shown with its place, name, length, RAM, what the
// file's reading and the check said of it, its listing, and the buttons
// that move it, take it out or put it on tape in spite of its faults; the
// tape made anew after each press.

import { $, make_element } from './dom.mjs';
import { make_queue_tape } from './queue_making.mjs';
import { PAUSE_SAMPLES, is_held, make_queue, press_in_queue } from './tape_queue.mjs';
import { SAMPLE_RATE } from './sound_bytes.mjs';
import { check_p_file } from './listener_bridge.mjs';

// Takes the programs of a .p81 or a TZX (tape, as read_tape_file reads it)
// into the queue, each with its check by the listener module checker, in
// the order of the file, and makes their tape.
export function choose_tape(save, file_name, tape, checker) {
    save.queue = make_queue(file_name, tape, (bytes) => check_p_file(checker, bytes));
    const count = tape.programs.length;
    $('save-file-name').textContent += `: ${count} program${count === 1 ? '' : 's'}`;
    save.name_input.value = '';
    save.name_input.placeholder = '';
    $('save-name-field').hidden = true;
    const kind = tape.kind === 'tzx' ? 'TZX' : '.p81';
    $('save-tape-notes').replaceChildren(...tape.notes.map((note) => make_element('li', '', `${kind} ${note}`)));
    $('save-tape').hidden = false;
    render_queue(save, null);
    make_queue_tape(save);
}

// The queue as it stands, and focus back on the button of the program
// of focus.key that was pressed (or the nearest one that can be).
function render_queue(save, focus) {
    const programs = save.queue.programs;
    const held = programs.filter(is_held).length;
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
    (buttons[0] ?? save.file_input).focus();
}

// One program of the queue: its place, name and length, the RAM it
// needs, what the file's reading and the check said of it, its BASIC
// listing, and the buttons that move it and take it out.
function queue_item(program, at, count) {
    const item = make_element('li', is_held(program) ? 'queue-item held' : 'queue-item');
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

// A press of a button in the queue (a click on the list): the queue
// changed as the button says, shown, and its tape made anew.
export function queue_pressed(save, event) {
    const button = event.target.closest('button');
    const item = button?.closest('li');
    if (!button || !item || !save.queue)
        return;
    const focus = press_in_queue(save.queue.programs, Number(item.dataset.key), button.className);
    if (!focus)
        return;
    render_queue(save, focus);
    make_queue_tape(save);
}
