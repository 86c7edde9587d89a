// A recording chosen as a file (or dropped) and heard whole by the Load
// part: zx81save's .raw stream as it is, any other file as the browser
// decodes it, at the rate its header gives; what to say of a file the
// browser cannot decode.

import { $ } from './dom.mjs';
import { forget_heard, hear_whole, say, set_running } from './load_session.mjs';
import { SAMPLE_RATE, header_rate, raw_samples } from './sound_bytes.mjs';

// The samples of a recording file and their rate: zx81save's raw
// stream as it is, anything else as the browser decodes it.
export async function decode_recording(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (/\.raw$/i.test(file.name)) {
        // zx81save's own stream: unsigned 8-bit mono at 22050 Hz.
        return { rate: SAMPLE_RATE, samples: raw_samples(bytes) };
    }
    // Decoded at the file's own rate where its header says it, so that
    // nothing is resampled.
    const rate = header_rate(bytes) || 48000;
    const audio = new OfflineAudioContext(1, 1, rate);
    const buffer = await audio.decodeAudioData(bytes.buffer);
    // The first channel, as the ZX81 hears it through the tip of a mono
    // plug.
    return { rate, samples: buffer.getChannelData(0) };
}

// What to say of a file the browser could not decode: its name, and
// what the page can hear.
export function unreadable_text(name, error) {
    const reason = error?.message || error?.name || String(error);
    return `${name} cannot be read here (the browser says: ${reason}). The page hears WAV and FLAC files, ` +
        'MP3 and Ogg where the browser plays them, and the .raw tape sound that the first part of this page makes. ' +
        'Save the recording as a WAV file (in a wave editor, or with the recorder\'s own export) and choose that.';
}

// Hears a recording file whole, unless something is being heard already.
export async function open_recording(load, file) {
    if (!file || load.running)
        return;
    set_running(load, true);
    load.stop_asked = false;
    // The list and the time are of this file from now on, whether it can
    // be read or not.
    forget_heard(load, file.name);
    say(`Reading ${file.name}…`);
    try {
        let recording;
        try {
            recording = await decode_recording(file);
        } catch (error) {
            say(unreadable_text(file.name, error), 'error');
            $('load-time').textContent = `${file.name}: cannot be read`;
            return;
        }
        const { rate, samples } = recording;
        if (!(await hear_whole(load, file.name, rate, samples)))
            return;
        // From the first block to the list complete: the benchmark's figure.
        performance.measure('zx81tape-heard', 'zx81tape-hearing');
        if (load.stop_asked)
            say(`Stopped after ${(load.heard / rate).toFixed(1)} seconds. ${$('load-message').textContent}`);
    } catch (error) {
        say(`Hearing ${file.name} stopped: ${error.message || error}.`, 'error');
    } finally {
        set_running(load, false);
        $('load-file').value = '';
    }
}
