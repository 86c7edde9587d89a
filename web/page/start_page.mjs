// The page's script, bundled from this module into the one page: it starts
// the Save part and the Load part, each on its own state record, sends a
// file dropped anywhere on the page to the part it belongs to, and marks
// the part in view in the switch at the top.
//
// Every byte of the sound comes from zx81save, and every verdict from
// zx81load's hearing, both in WebAssembly (the page's first two scripts);
// the page's modules move bytes, draw and play.

import { $, mark_current } from './dom.mjs';
import { open_recording } from './load_file.mjs';
import { start_load_part } from './load_part.mjs';
import { make_load_state } from './load_session.mjs';
import { choose, goes_on_tape, make_save_state, start_save_part } from './save_part.mjs';

const save = make_save_state();
const load = make_load_state();
start_save_part(save);
start_load_part(load);

// A file dropped anywhere on the page is taken: a program goes on tape,
// anything else is heard as a recording. The drop zones light up.
const zones = [$('drop-zone'), $('load-drop-zone')];
document.addEventListener('dragover', (event) => {
    event.preventDefault();
    zones.forEach((zone) => zone.classList.add('dragging'));
});
document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null)
        zones.forEach((zone) => zone.classList.remove('dragging'));
});
document.addEventListener('drop', (event) => {
    event.preventDefault();
    zones.forEach((zone) => zone.classList.remove('dragging'));
    const file = event.dataTransfer.files[0];
    if (file)
        goes_on_tape(save, file).then((tape) => (tape ? choose(save, file) : open_recording(load, file)));
});

// The switch at the top marks the part in view: the Load part once its
// top is in the upper half of the window, or the page can scroll no
// further.
const marking = { frame: 0 };
function mark_part() {
    marking.frame = 0;
    const root = document.documentElement;
    const in_load = $('load').getBoundingClientRect().top < window.innerHeight / 2 ||
        (window.scrollY > 0 && window.scrollY + window.innerHeight >= root.scrollHeight - 2);
    mark_current($('show-save'), !in_load, 'location');
    mark_current($('show-load'), in_load, 'location');
}
window.addEventListener('scroll', () => {
    marking.frame ||= requestAnimationFrame(mark_part);
}, { passive: true });
mark_part();

// The hosted copy of the page (a site with its manifest) keeps itself for
// use offline through its service worker; the one file opened from the
// disk has neither.
if ('serviceWorker' in navigator && document.querySelector('link[rel="manifest"]') &&
    /^https?:$/.test(location.protocol))
    navigator.serviceWorker.register('service_worker.js').catch(() => {});
