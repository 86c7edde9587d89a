// The making of a tape: zx81save run in a Worker, so that the page
// scrolls, plays and takes another file meanwhile, with the making's
// progress shown and a way to stop it; on the page's thread where a browser
// refuses the Worker. The state is the Save part's record (save): making,
// runs, working, worker_url and no_worker.

import { $ } from './dom.mjs';
import { output_name_for, run_zx81save, tape_worker_text } from './zx81save_bridge.mjs';

// Makes a tape of bytes called input_name with zx81save's options, in a
// Worker where one can be made; on_progress(part made, 0 to 1) as it
// goes. Returns { promise, stop }: the promise of run_zx81save's result,
// and stop, which ends the making (the promise is then never settled).
//
// The Worker is a Blob of the module's own text (the page's
// <script id="zx81save-module">) and of run_zx81save's, made at the first
// tape. Where the constructor throws, or the Worker fails before its first
// word, tapes are made on the page's thread from then on: the bounds of the
// settings and of the file keep that to a fraction of a second.
export function make_tape(save, input_name, bytes, args, on_progress) {
    const here = () => ({
        promise: run_zx81save(globalThis.createZx81save, input_name, bytes, args,
            (handed, total) => on_progress(handed / total)),
        stop: () => {},
    });
    let worker = null;
    if (!save.no_worker) {
        try {
            save.worker_url ??= URL.createObjectURL(new Blob([tape_worker_text($('zx81save-module').textContent)],
                { type: 'text/javascript' }));
            worker = new Worker(save.worker_url);
        } catch {
            save.no_worker = true;
        }
    }
    if (!worker)
        return here();
    let fall_back = null;
    const promise = new Promise((resolve, reject) => {
        let started = false;
        worker.onmessage = ({ data }) => {
            started = true;
            if ('done' in data)
                return on_progress(data.done);
            worker.terminate();
            if (data.result)
                resolve(data.result);
            else
                reject(new Error(data.failed));
        };
        // A Worker that fails before it says a word was refused its
        // script: this browser makes tapes on the page's thread.
        worker.onerror = (event) => {
            event.preventDefault();
            worker.terminate();
            if (started)
                return reject(new Error(event.message));
            save.no_worker = true;
            fall_back = here();
            resolve(fall_back.promise);
        };
    });
    worker.postMessage({ input_name, output_name: output_name_for(input_name), bytes, options: args });
    return { promise, stop: () => (fall_back ? fall_back.stop() : worker.terminate()) };
}

// Ends the making of a tape, if one is being made, and hides its progress.
// A run started before is no longer the latest: what it makes is dropped.
export function stop_making(save) {
    ++save.runs;
    save.making?.stop();
    save.making = null;
    clearTimeout(save.working);
    $('save-working').hidden = true;
}

// The progress of a making that has started: shown only on a tape that
// takes a while.
export function show_making(save) {
    $('save-making').value = 0;
    $('save-working').querySelector('label').textContent = 'Making the tape';
    save.working = setTimeout(() => {
        $('save-working').hidden = false;
    }, 300);
}

// How far the making has got: the part of the tape made (0 to 1), and the
// words for it.
export function show_made_part(part, words) {
    $('save-making').value = part;
    $('save-working').querySelector('label').textContent = words;
}

// The making is over: its progress goes.
export function end_making(save) {
    save.making = null;
    clearTimeout(save.working);
    $('save-working').hidden = true;
}
