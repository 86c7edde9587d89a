// A recording chosen as a file (or dropped) and heard whole by the Load
// part: zx81save's .raw stream as it is, a WAV of integers or floats read
// by the page itself, any other file as the browser decodes it, at the rate
// its header gives; what to say of a file that cannot be read.

import { $ } from './dom.mjs';
import { forget_heard, hear_whole, say, set_running } from './load_session.mjs';
import { next_turn } from './next_turn.mjs';
import { SAMPLE_RATE, header_rate, raw_samples, read_wav_frames, wav_layout } from './sound_bytes.mjs';

// Frames of a WAV read between two turns of the page: about 20 seconds
// of a 48 kHz recording.
const WAV_STEP = 1 << 20;

// The samples of a recording file and their rate: zx81save's raw stream
// as it is, a WAV of integers or floats as its bytes lie (reading it takes
// a fraction of the browser's decoding, which makes a copy of every channel
// first), anything else as the browser decodes it.
//
// channel (from 1) is the one heard: the first by default, as the ZX81
// hears it through the tip of a mono plug. Each channel's loudest sample
// comes back too (peaks), so that a tape on another channel can be named;
// and with invert the samples are turned over.
//
// The samples are a Float32Array; but with whole false, those of a WAV read
// by the page are the recording as hear_whole takes it ({ length, fill }),
// which writes each block straight from the file's bytes into the
// hearing's memory, and its peaks are known once it has all been written.
export async function decode_recording(file, channel = 1, invert = false, whole = true) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (/\.raw$/i.test(file.name)) {
        // zx81save's own stream: unsigned 8-bit mono at 22050 Hz.
        const samples = raw_samples(bytes);
        return heard_channel(SAMPLE_RATE, [samples], channel, invert);
    }
    const layout = wav_layout(bytes);
    if (layout)
        return whole ? read_wav(bytes, layout, channel, invert) : wav_recording(bytes, layout, channel, invert);
    if (bytes.length === 0 || wav_data_length(bytes) === 0)
        return heard_channel(SAMPLE_RATE, [new Float32Array(0)], channel, invert);
    // Decoded at the file's own rate where its header says it, so that
    // nothing is resampled.
    const rate = header_rate(bytes) || 48000;
    const audio = new OfflineAudioContext(1, 1, rate);
    const buffer = await audio.decodeAudioData(bytes.buffer);
    const channels = Array.from({ length: buffer.numberOfChannels }, (_, at) => buffer.getChannelData(at));
    return heard_channel(rate, channels, channel, invert);
}

// The recording of the channel chosen (from 1; the last when the file
// has fewer) out of channels, with each channel's loudest sample.
function heard_channel(rate, channels, channel, invert) {
    const peaks = channels.map(loudest);
    const chosen = Math.min(channel, channels.length);
    const samples = invert ? channels[chosen - 1].map((sample) => -sample) : channels[chosen - 1];
    return { rate, samples, peaks, channel: chosen };
}

// A WAV of the layout wav_layout found, its one channel read in steps so
// that the page stays alive.
async function read_wav(bytes, layout, channel, invert) {
    const chosen = Math.min(channel, layout.channels);
    const samples = new Float32Array(layout.frames);
    const peaks = new Array(layout.channels).fill(0);
    for (let first = 0; first < layout.frames; first += WAV_STEP) {
        const end = Math.min(layout.frames, first + WAV_STEP);
        read_wav_frames(bytes, layout, chosen - 1, first, end, samples.subarray(first, end), peaks, invert);
        if (end < layout.frames)
            await next_turn();
    }
    return { rate: layout.rate, samples, peaks, channel: chosen };
}

// A WAV of the layout wav_layout found, as a recording that writes its
// samples when they are heard.
function wav_recording(bytes, layout, channel, invert) {
    const chosen = Math.min(channel, layout.channels);
    const peaks = new Array(layout.channels).fill(0);
    const samples = {
        length: layout.frames,
        fill: (first, end, block) => read_wav_frames(bytes, layout, chosen - 1, first, end, block, peaks, invert),
    };
    return { rate: layout.rate, samples, peaks, channel: chosen };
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
    performance.mark('zx81tape-chosen');
    set_running(load, true);
    load.stop_asked = false;
    // The list and the time are of this file from now on, whether it can
    // be read or not.
    forget_heard(load, file.name);
    say(`Reading ${file.name}…`);
    try {
        let recording;
        try {
            recording = await decode_recording(file, Number($('load-channel').value), $('load-invert').checked, false);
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
        // The benchmark's figures: from the first block heard, and from the
        // file chosen (its reading included), to the list complete.
        performance.measure('zx81tape-heard', 'zx81tape-hearing');
        performance.measure('zx81tape-listed', 'zx81tape-chosen');
        if (load.stop_asked)
            say(`Stopped after ${(load.heard / rate).toFixed(1)} seconds. ${$('load-message').textContent}`);
    } catch (error) {
        say(`Hearing ${file.name} stopped: ${error.message || error}.`, 'error');
    } finally {
        set_running(load, false);
        $('load-file').value = '';
    }
}
