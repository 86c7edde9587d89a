// The Load part's list of programs, one item for each program heard, in
// the order they end: its name and verdict, its place in the recording,
// its bits against the machine's windows, its problem, what the machine
// read after a failure, its P-file to download, the line of the comparison
// with a P-file, its BASIC listing, and the lines zx81load --list prints.

import { $, make_element } from './dom.mjs';

// Adds the number-th program heard (from 0) to the list.
export function add_program(load, number) {
    const program = load.listener.program(number, load.path);
    const element = document.createElement('li');
    const item = { number, program, element };
    load.items.push(item);
    if (program.loads) {
        const data = load.listener.data(number, program.bytes);
        const url = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
        load.urls.push(url);
        item.url = url;
    }
    $('load-programs').append(element);
    render_program(load, item);
}

// A program of the list read again from the hearing, and shown anew.
export function update_program(load, item) {
    item.program = load.listener.program(item.number, load.path);
    render_program(load, item);
}

// One program in the list: the name, the verdict, its place, the bits
// against the machine's windows, the problem, the download and the lines
// zx81load --list prints.
export function render_program(load, item) {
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
    if (load.verify)
        element.append(verify_line(load, item));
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

// Noise the machine started to read as a name and gave up on, listening on
// after it: no program, and no reason a load fails. Once the whole
// recording is heard (whether it is noise depends on the programs that load
// after it), its item leaves the list for a brief line under it.
export function show_noise(load) {
    const noise = load.items.filter((item) => item.program?.noise);
    for (const item of noise)
        item.element.remove();
    $('load-noise').replaceChildren(...noise.map(({ program }) => make_element('li', '',
        `Noise at ${program.start.toFixed(2)} to ${program.end.toFixed(2)} s: the machine starts to read it ` +
        'and gives up, then listens on. It does not stop a load.')));
    $('load-noise').hidden = noise.length === 0;
}

// A program that loads only with the polarity inverted (found, as the
// hearing describes it), at the end of the list.
export function add_inverted(found) {
    const element = make_element('li', 'program fails inverted');
    element.dataset.name = found.name;
    element.dataset.loads = 'false';
    const head = make_element('div', 'program-head');
    head.append(make_element('span', 'program-name', found.name), make_element('span', 'verdict', 'loads only inverted'));
    element.append(head,
        make_element('p', 'program-facts', `${found.length.toLocaleString('en')} bytes, ${found.start.toFixed(2)} to ${found.end.toFixed(2)} s`),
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

// The program against the P-file chosen to compare with, as --verify says it.
function verify_line(load, item) {
    const result = load.listener.verify(item.number, load.verify.bytes, load.path, load.verify.name);
    return make_element('p', `verify ${result.verdict}`, result.text.replace(/\n$/, ''));
}
