// A listening session of the Load part, one run of zx81load's hearing on
// the decoder module: started on a recording (a file or the microphone),
// fed blocks of samples, ended; the programs listed as they end, the
// verdict in words, and the programs that load offered as one .p81 and one
// TZX. Its state is the Load part's record, made by make_load_state and
// handed to every function of the part.

import { $, offer_link, say_in, withdraw_link } from './dom.mjs';
import { make_listener } from './listener_bridge.mjs';
import { add_inverted, add_program, show_noise, update_program } from './load_list.mjs';
import { draw_soon, keep_peaks } from './load_picture.mjs';
import { next_turn } from './next_turn.mjs';

// Samples heard between two looks at the list and a redraw, when a file is
// heard: about 3 seconds of a 44.1 kHz recording.
export const FILE_STEP = 1 << 17;

// Files whose sound is squeezed by a lossy codec: their pulses may come out
// changed.
const LOSSY = /\.(mp3|ogg|oga|opus|m4a|aac|amr|3gp|3ga|webm|wma)$/i;

export function make_load_state() {
    return {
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
        recover: {
            takes: [], // { name, recording } of each take, in order
            listens: 0, // takes made by Listen, which name them
            running: false, // hearing the takes
            stop_asked: false, // Stop pressed while hearing them
            rebuilder: null, // make_rebuilder on the decoder instance
            url: null, // the rebuilt program's download
        },
    };
}

// The listener on the one decoder instance, made at the first use.
export async function listener(load) {
    load.module ??= await globalThis.createTapeListener();
    load.listener ??= make_listener(load.module);
    return load.listener;
}

// The Load part's message: what the session found, or why it could not start.
export function say(text, kind = 'status') {
    say_in($('load-message'), text, kind);
}

// The list, the picture and the downloads emptied for a recording called
// path about to be heard.
function clear_heard(load, path) {
    for (const url of load.urls)
        URL.revokeObjectURL(url);
    Object.assign(load, { path, heard: 0, peaks: [], peak: 0, peak_left: 0, shown: 0, items: [], urls: [] });
    $('load-programs').replaceChildren();
    $('load-programs').dataset.finished = 'false';
    $('load-noise').replaceChildren();
    $('load-noise').hidden = true;
    $('load-none').hidden = false;
    withdraw_link($('load-take'));
    forget_tape_files();
}

// Starts a session on a recording called path at rate samples per
// second; false (with the reason shown) when it cannot start.
export async function begin(load, path, rate) {
    const decoder = await listener(load);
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
    load.rate = rate;
    clear_heard(load, path);
    say('');
    draw_soon(load);
    return true;
}

// Clears the list and the picture for a recording called path that is
// about to be heard.
export function forget_heard(load, path) {
    clear_heard(load, path);
    $('load-time').textContent = `${path}: reading…`;
    draw_soon(load);
}

// Hears a block of samples, keeps the picture's peaks and shows what
// ended.
export function hear(load, samples) {
    const count = load.listener.hear(samples);
    keep_peaks(load, samples);
    load.heard += samples.length;
    show_programs(load, count);
}

// Hears the end: the last programs, those that load only inverted, the
// verdict in words, and the tape files.
function finish(load) {
    show_programs(load, load.listener.end());
    // Whether a failure is noise is known now, at the end.
    for (const item of load.items)
        if (!item.program.loads)
            update_program(load, item);
    show_noise(load);
    const inverted = load.listener.inverted();
    for (const found of inverted)
        add_inverted(found);
    say(...found_text(load.path, load.items, inverted));
    offer_tape_files(load);
    $('load-programs').dataset.finished = 'true';
    draw_soon(load);
}

// The programs that load, all in one .p81 and one TZX named after the
// recording, for an emulator or an archive.
function offer_tape_files(load) {
    const base = load.path.replace(/\.[^./]*$/, '') || 'tape';
    for (const kind of ['p81', 'tzx']) {
        const bytes = load.listener.tape_out(kind, load.path);
        if (!bytes)
            continue;
        const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
        load.urls.push(url);
        offer_link($(`load-${kind}`), url, `${base}.${kind}`);
    }
}

function forget_tape_files() {
    for (const kind of ['p81', 'tzx'])
        withdraw_link($(`load-${kind}`));
}

// What the session found, counted as the list shows it: each program
// (items), and each that loads only with the polarity inverted; with the
// advice for a lossy file (path) that did not load whole. Returns the words
// and the kind of box.
function found_text(path, items, inverted_loads) {
    const inverted = inverted_loads.length;
    const programs = items.filter((item) => item.program && !item.program.noise);
    const loading = programs.filter((item) => item.program.loads).length;
    const found = programs.length + inverted;
    const lossy = LOSSY.test(path) && loading < found ?
        ` ${path} is squeezed by a lossy codec, which changes the signal: ` +
        'a WAV or FLAC copy of the recording is the better try.' : '';
    if (found === 0)
        return ['No program found. Check the level: the tape must be loud enough, and not above the top.' + lossy,
            'error'];
    if (programs.length === 0)
        return [`No program loads as it is; with the polarity inverted ${inverted_loads[0].name} ` +
            `loads: ${$('load-invert').checked ? 'clear' : 'tick'} "Invert the polarity" above and choose the ` +
            'recording again (or Listen again).' + lossy, 'error'];
    const upside_down = inverted === 0 ? '' :
        `, ${inverted === 1 ? 'one more' : `${inverted} more`} only with the polarity inverted`;
    const text = found === 1 ? `1 program found: it ${loading ? 'loads' : 'does not load'}` :
        `${found} programs found: ${loading === 0 ? 'none loads' : `${loading} load${loading === 1 ? 's' : ''}`}` +
        upside_down;
    return [`${text}.${lossy}`, loading === found ? 'status' : 'error'];
}

// Adds the programs that ended since the last look, and brings up to date
// those whose advice on polarity may still come.
function show_programs(load, count) {
    for (; load.shown < count; ++load.shown)
        add_program(load, load.shown);
    for (const item of load.items)
        if (item.program && item.program.advice_pending)
            update_program(load, item);
    if (count > 0)
        $('load-none').hidden = true;
    draw_soon(load);
}

// A file or the microphone being heard: Listen, the file and the rebuild
// wait; Stop stops it.
export function set_running(load, running) {
    load.running = running;
    $('load-listen').disabled = running;
    $('load-file').disabled = running;
    $('load-stop').disabled = !running;
    $('recover-run').disabled = running || load.recover.running || load.recover.takes.length === 0;
    if (running)
        $('load-stop').focus();
    else if (document.activeElement === $('load-stop'))
        $('load-listen').focus();
}

export function show_time(load) {
    const seconds = load.heard / load.rate;
    $('load-time').textContent =
        `${load.path}: ${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, '0')} heard`;
}

// Hears a whole recording as zx81load does: first for its loudest peak,
// which the machine's volume is set by, then by the machine at each
// volume and by the detector, in steps so that the page stays alive;
// false when the hearing could not start. samples is a Float32Array, or a
// recording that writes its own: { length, fill(first, end, block) }, which
// writes the samples from first to end (not included) into block.
export async function hear_whole(load, path, rate, samples) {
    const recording = samples instanceof Float32Array ?
        { length: samples.length, fill: (first, end, block) => block.set(samples.subarray(first, end)) } : samples;
    if (!(await begin(load, path, rate)))
        return false;
    for (let at = 0; at < recording.length && !load.stop_asked; at += FILE_STEP) {
        load.listener.measure_part(at, Math.min(recording.length, at + FILE_STEP), recording.fill);
        await next_turn();
    }
    load.listener.begin();
    say(`Hearing ${path}…`);
    performance.mark('zx81tape-hearing');
    // The picture's peaks are kept from each block as it is written.
    const fill = (first, end, block) => {
        recording.fill(first, end, block);
        keep_peaks(load, block);
    };
    for (let at = 0; at < recording.length && !load.stop_asked; at += FILE_STEP) {
        const end = Math.min(recording.length, at + FILE_STEP);
        load.heard += end - at;
        show_programs(load, load.listener.hear_part(at, end, fill));
        show_time(load);
        // Lets the page draw and answer Stop between steps.
        await next_turn();
    }
    finish(load);
    return true;
}
