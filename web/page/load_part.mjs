// The Load part of the page: a recording chosen (or dropped) or the
// microphone, heard as the ZX81's LOAD hears it, each program listed with
// its verdict; a P-file to compare with; and the rebuild of one program
// from several takes. Its state is one record (make_load_state in
// load_session.mjs) handed to every function of the part; this wires its
// elements to them.

import { $, inert_without_href } from './dom.mjs';
import { render_program } from './load_list.mjs';
import { decode_recording, open_recording } from './load_file.mjs';
import { draw_soon } from './load_picture.mjs';
import { listen, stop_hearing } from './microphone.mjs';
import { add_take, forget_takes, rebuild } from './rebuild.mjs';

export function start_load_part(load) {
    $('load-file').addEventListener('change', () => open_recording(load, $('load-file').files[0]));
    $('load-listen').addEventListener('click', () => listen(load));
    $('load-stop').addEventListener('click', () => stop_hearing(load));
    for (const id of ['load-take', 'load-p81', 'load-tzx'])
        inert_without_href($(id));
    $('load-verify').addEventListener('change', async () => {
        const file = $('load-verify').files[0];
        load.verify = file ? { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) } : null;
        for (const item of load.items)
            if (item.program)
                render_program(load, item);
    });
    $('recover-files').addEventListener('change', () => {
        for (const file of $('recover-files').files)
            add_take(load, file.name, 'chosen', () =>
                decode_recording(file, Number($('load-channel').value), $('load-invert').checked));
        $('recover-files').value = '';
    });
    $('recover-run').addEventListener('click', () => rebuild(load));
    $('recover-stop').addEventListener('click', () => {
        load.recover.stop_asked = true;
    });
    $('recover-forget').addEventListener('click', () => forget_takes(load));
    inert_without_href($('recover-p'));
    window.addEventListener('resize', () => draw_soon(load));
    draw_soon(load);
}
