// The made tape on the page, or its absence: how long it plays, its length
// in samples and bytes, the WAV and the raw stream to download, and Play;
// or, with no tape, what the page is doing in their place. The state is the
// Save part's record (save): result and urls.

import { $, offer_link, withdraw_link } from './dom.mjs';
import { SAMPLE_RATE, SILENCE, WAV_LIMIT, wav_header } from './sound_bytes.mjs';
import { clear_canvas } from './tape_picture.mjs';

// No tape: what (checking…, making…, no tape, stopped) in the place of the
// time and length, the downloads and Play disabled, the pictures blank.
export function show_nothing(save, what) {
    save.result = null;
    for (const url of save.urls)
        URL.revokeObjectURL(url);
    save.urls = [];
    for (const link of [$('save-wav'), $('save-raw'), $('ladder-wav')])
        withdraw_link(link);
    $('save-play').disabled = true;
    $('save-duration').textContent = what;
    $('save-length').textContent = what;
    $('save-progress').value = 0;
    $('save-time').textContent = '0:00 played, 0:00 left';
    clear_canvas($('save-overview'));
    clear_canvas($('save-zoom'));
}

// The tape made (run_zx81save's result, or the joined tape of a queue): its
// time and length, its downloads, and Play.
export function show_stream(save, result) {
    save.result = result;
    const seconds = result.length / SAMPLE_RATE;
    $('save-duration').textContent = clock(seconds) + (seconds >= 60 ? ` (${Math.round(seconds / 60)} min)` : '');
    $('save-length').textContent = `${megabytes(result.length)}, ${result.length.toLocaleString('en')} samples`;
    const stem = result.output_name.replace(/\.raw$/, '');
    // The WAV is built on the raw Blob, which the browser does not copy.
    const raw = new Blob(result.chunks, { type: 'application/octet-stream' });
    const links = [['save-raw', raw, result.output_name]];
    if (result.length <= WAV_LIMIT) {
        const pad = result.length % 2 ? [new Uint8Array([SILENCE])] : [];
        const wav = new Blob([wav_header(result.length), raw, ...pad], { type: 'audio/wav' });
        links.push(['save-wav', wav, stem + '.wav']);
        // The level ladder's WAV is offered beside the ladder too.
        if (save.queue?.ladder)
            links.push(['ladder-wav', wav, stem + '.wav']);
    }
    for (const [id, blob, file_name] of links) {
        const url = URL.createObjectURL(blob);
        save.urls.push(url);
        offer_link($(id), url, file_name);
    }
    $('save-play').disabled = false;
    $('save-time').textContent = played_and_left(0, seconds);
}

// The time played and the time left, in whole seconds that add up to the
// tape's time as the page shows it (rounded): 0:03 played, 0:03 left of
// a 6.1-second tape, not 0:03 and 0:04.
export function played_and_left(played, duration) {
    const whole = Math.round(played);
    return `${clock(whole)} played, ${clock(Math.round(duration) - whole)} left`;
}

export function clock(seconds) {
    const whole = Math.round(seconds);
    return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

export function megabytes(bytes) {
    return bytes < 1e6 ? `${(bytes / 1e3).toFixed(0)} kB` : `${(bytes / 1e6).toFixed(1)} MB`;
}
