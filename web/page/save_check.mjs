// What the Save part says of the chosen file before a tape is made of it:
// why no tape is made of a file (too long, empty, unreadable), and what the
// check of a program found, the RAM it needs, its BASIC listing with the
// notes on it, and the faults that keep it off tape until asked for.

import { $ } from './dom.mjs';
import { show_nothing } from './tape_output.mjs';

// A file no tape is made of: what is wrong (words), and nothing to play.
export function refuse_file(save, words) {
    save.name_input.value = '';
    save.name_input.placeholder = '';
    show_problems(words, [], false);
    show_nothing(save, 'no tape');
}

// The problems box: words, the check's findings one per item, and the
// button that makes the tape all the same when anyway.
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
export function show_check(check) {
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
