// A recording chosen as a file (or dropped) and heard whole by the Load
// part: zx81save's .raw stream as it is, any other file as the browser
// decodes it, at the rate its header gives; what to say of a file the
// browser cannot decode.

import { $ } from './dom.mjs';
import { forget_heard, hear_whole, say, set_running } from './load_session.mjs';
import { SAMPLE_RATE, header_rate, raw_samples } from './sound_bytes.mjs';

// The samples of a recording file and their rate: zx81save's raw
// stream as it is, anything else as the browser decodes it.
//
// channel (from 1) is the one heard: the first by default, as the ZX81
// hears it through the tip of a mono plug. Each channel's loudest sample
// comes back too (peaks), so that a tape on another channel can be named;
// and with invert the samples are turned over.
export async function decode_recording(file, channel = 1, invert = false) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    let rate = SAMPLE_RATE;
    let channels;
    if (/\.raw$/i.test(file.name)) {
        // zx81save's own stream: unsigned 8-bit mono at 22050 Hz.
        channels = [raw_samples(bytes)];
    } else if (bytes.length === 0 || wav_data_length(bytes) === 0) {
        channels = [new Float32Array(0)];
    } else {
        // Decoded at the file's own rate where its header says it, so that
        // nothing is resampled.
        rate = header_rate(bytes) || 48000;
        const audio = new OfflineAudioContext(1, 1, rate);
        const buffer = await audio.decodeAudioData(bytes.buffer);
        channels = Array.from({ length: buffer.numberOfChannels }, (_, at) => buffer.getChannelData(at));
    }
    const peaks = channels.map(loudest);
    const chosen = channels[Math.min(channel, channels.length) - 1];
    const samples = invert ? chosen.map((sample) => -sample) : chosen;
    return { rate, samples, peaks, channel: Math.min(channel, channels.length) };
}

// The length of a WAV file's data chunk, or -1 when it is no WAV or has
// none: a WAV of its header alone holds no sound, which the browser does
// not decode.
function wav_data_length(bytes) {
    const text = (at) => String.fromCharCode(...bytes.subarray(at, at + 4));
    if (bytes.length < 12 || text(0) !== 'RIFF' || text(8) !== 'WAVE')
        return -1;
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    for (let at = 12; at + 8 <= bytes.length;) {
        const size = view.getUint32(at + 4, true);
        if (text(at) === 'data')
            return Math.min(size, bytes.length - at - 8);
        at += 8 + size + (size % 2);
    }
    return -1;
}

// The loudest sample's distance from zero.
function loudest(samples) {
    let peak = 0;
    for (let i = 0; i < samples.length; ++i)
        peak = Math.max(peak, Math.abs(samples[i]));
    return peak;
}

// What to say of a recording that holds no sound, or whose sound is on
// another channel than the one heard; '' when neither.
// quietest is the quietest level the hearing decides by the pulses' own.
export function sound_text(name, recording, quietest) {
    const { samples, peaks, channel } = recording;
    if (samples.length === 0)
        return `${name} holds no sound: it is empty. Choose the recording again, or record the tape anew.`;
    const other = peaks.findIndex((peak, at) => at !== channel - 1 && peak > 4 * peaks[channel - 1]);
    if (peaks[channel - 1] < quietest && other < 0)
        return `${name} holds only silence, or a sound too quiet to hear: the recording caught no tape. ` +
            'Check the lead and the input it goes into, turn the player up, and record the tape again.';
    if (other >= 0)
        return `The tape is on channel ${other + 1} of ${name}, and channel ${channel} is nearly silent: ` +
            `choose channel ${other + 1} above, then choose the recording again.`;
    return '';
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
            recording = await decode_recording(file, Number($('load-channel').value), $('load-invert').checked);
        } catch (error) {
            say(unreadable_text(file.name, error), 'error');
            $('load-time').textContent = `${file.name}: cannot be read`;
            return;
        }
        const { rate, samples } = recording;
        if (!(await hear_whole(load, file.name, rate, samples)))
            return;
        // A file with no program may hold no sound, or its sound on the
        // other channel: that is said in place of the list's verdict.
        const about_sound = sound_text(file.name, recording, load.module._listener_quietest_signal());
        if (about_sound && !load.items.some((item) => item.program?.loads))
            say(about_sound, 'error');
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
