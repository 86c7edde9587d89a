// The microphone heard as it comes by the Load part: Listen asks for it
// with the browser's reshaping of the sound turned off (and says when the
// browser keeps some on), hears its blocks through an AudioWorklet, shows
// the level, notes the sound the device lost, and keeps the take; Stop
// hears the take again whole, offers it as a WAV and adds it to the takes
// of a rebuild.

import { $, offer_link } from './dom.mjs';
import { begin, hear, hear_whole, say, set_running, show_time } from './load_session.mjs';
import { add_take } from './rebuild.mjs';
import { wav_header } from './sound_bytes.mjs';

// The AudioWorklet that hands the microphone's sound to the page: the first
// channel (or the mean of all) of every render quantum, gathered into blocks
// of BLOCK samples, each posted to the page. It is a Blob of this text, so
// that the page stays one file.
const TAP_WORKLET = `
const BLOCK = 4096;
class zx81tape_tap extends AudioWorkletProcessor {
    constructor() {
        super();
        this.block = new Float32Array(BLOCK);
        this.filled = 0;
        this.port.onmessage = () => this.flush();
    }
    flush() {
        if (this.filled > 0)
            this.port.postMessage(this.block.slice(0, this.filled));
        this.filled = 0;
    }
    process(inputs) {
        const channels = inputs[0];
        if (channels.length === 0)
            return true;
        const frames = channels[0].length;
        for (let i = 0; i < frames; ++i) {
            let sum = 0;
            for (const channel of channels)
                sum += channel[i];
            this.block[this.filled++] = sum / channels.length;
            if (this.filled === BLOCK)
                this.flush();
        }
        return true;
    }
}
registerProcessor('zx81tape-tap', zx81tape_tap);
`;

// A run of this many samples of exactly 0 inside the sound of a microphone
// is sound the browser lost: no microphone or line input is ever that
// quiet, and the browser fills what it did not get in time with zeros. It
// is one render quantum of Web Audio.
const LOST_RUN = 128;

// Starts hearing the microphone, unless something is being heard already.
export async function listen(load) {
    if (load.running)
        return;
    set_running(load, true);
    say('Asking for the microphone…');
    let stream;
    try {
        stream = await navigator.mediaDevices.getUserMedia({
            audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
        });
    } catch (error) {
        say(`No microphone: ${error.message || error.name}. Allow the microphone for this page, or choose a recording.`, 'error');
        set_running(load, false);
        return;
    }
    show_mic_settings(stream);
    const audio = new AudioContext();
    try {
        if (!(await begin(load, 'microphone', audio.sampleRate)))
            throw null;
        const mic = {
            stream, audio, node: null, take: [], take_length: 0, level: 0, wake_lock: null,
            gaps: { count: 0, samples: 0, first: -1, zeros: 0, sound: false, dropped: 0 }, quietest: 0,
        };
        $('load-gaps').hidden = true;
        // With "Invert the polarity" ticked, the sound is turned over as it
        // comes, for the hearing and the take alike.
        const sign = $('load-invert').checked ? -1 : 1;
        mic.quietest = load.module._listener_quietest_signal();
        const take_block = (block) => {
            if (load.mic !== mic)
                return;
            const samples = sign < 0 ? block.map((sample) => -sample) : block;
            find_gaps(load, mic, samples);
            hear(load, samples);
            keep(mic, samples);
            show_level(mic, samples);
            show_time(load);
        };
        mic.node = await tap(audio, take_block);
        load.mic = mic;
        // The node writes silence to its output; it is connected so that
        // the browser runs it.
        audio.createMediaStreamSource(stream).connect(mic.node);
        mic.node.connect(audio.destination);
        await audio.resume();
        say('Listening: start the tape. Programs appear below as they end.');
        try {
            mic.wake_lock = await navigator.wakeLock?.request('screen');
        } catch {
            mic.wake_lock = null; // refused: listening goes on
        }
    } catch (error) {
        load.mic = null;
        stream.getTracks().forEach((track) => track.stop());
        audio.close();
        if (error !== null)
            say(`Listening could not start: ${error.message || error}.`, 'error');
        set_running(load, false);
    }
}

// Says in the Listen part when the browser did not give the sound as it
// was asked for: echo cancelling, noise suppression and automatic gain
// reshape the pulses, and some phones keep them on whatever the page
// asks.
function show_mic_settings(stream) {
    const settings = stream.getAudioTracks()[0]?.getSettings?.() ?? {};
    const kept = [
        [settings.echoCancellation, 'echo cancelling'],
        [settings.noiseSuppression, 'noise suppression'],
        [settings.autoGainControl, 'automatic volume'],
    ].filter(([on]) => on === true).map(([, what]) => what);
    const warning = $('load-mic-warning');
    warning.hidden = kept.length === 0;
    if (kept.length > 0)
        warning.textContent = `This browser keeps its ${kept.join(' and ').replace(/ and (?=.* and )/, ', ')} on ` +
            'the microphone, which changes the tape\'s pulses, so some programs may not load. Try a wired headset ' +
            'or a cable into the line input, or another browser; or record the tape with a recorder app and choose ' +
            'the recording as a WAV file.';
}

// Notes the sound the browser lost while listening: a run of exact
// zeros after sound was heard, which the browser puts where capture fell
// behind, and the frames the track itself counts as dropped where the
// browser counts them. The take keeps the zeros, so that its time stays
// the tape's.
function find_gaps(load, mic, samples) {
    const gaps = mic.gaps;
    for (let i = 0; i < samples.length; ++i) {
        if (samples[i] === 0) {
            ++gaps.zeros;
            continue;
        }
        if (gaps.sound && gaps.zeros >= LOST_RUN)
            add_gap(load, mic, mic.take_length + i - gaps.zeros, gaps.zeros);
        gaps.zeros = 0;
        gaps.sound = true;
    }
    const stats = mic.stream.getAudioTracks()[0]?.stats;
    if (stats && stats.totalFrames > stats.deliveredFrames) {
        const dropped = stats.totalFrames - stats.deliveredFrames;
        if (dropped > gaps.dropped)
            add_gap(load, mic, mic.take_length, dropped - gaps.dropped);
        gaps.dropped = dropped;
    }
}

function add_gap(load, mic, at, length) {
    const gaps = mic.gaps;
    ++gaps.count;
    gaps.samples += length;
    if (gaps.first < 0)
        gaps.first = at;
    const ms = Math.round((gaps.samples / load.rate) * 1000);
    const first = gaps.first / load.rate;
    const box = $('load-gaps');
    box.textContent = `The sound stopped ${gaps.count === 1 ? 'once' : `${gaps.count} times`} while listening ` +
        `(${ms} ms in all, first at ${Math.floor(first / 60)}:${String(Math.floor(first % 60)).padStart(2, '0')}): ` +
        'this device lost it, not the tape. A program heard there may not load: let the tape play again, ' +
        'or rebuild the program from several takes below.';
    box.hidden = false;
}

// The node that hands the sound to take_block in blocks: the AudioWorklet,
// or, where a worklet cannot be loaded from a Blob (a page opened from
// file:// has no origin to load it from), the older ScriptProcessor.
async function tap(audio, take_block) {
    const url = URL.createObjectURL(new Blob([TAP_WORKLET], { type: 'text/javascript' }));
    try {
        await audio.audioWorklet.addModule(url);
        const node = new AudioWorkletNode(audio, 'zx81tape-tap', { numberOfOutputs: 1 });
        node.port.onmessage = (event) => take_block(event.data);
        return node;
    } catch {
        const node = audio.createScriptProcessor(4096, 1, 1);
        node.onaudioprocess = (event) => take_block(Float32Array.from(event.inputBuffer.getChannelData(0)));
        return node;
    } finally {
        URL.revokeObjectURL(url);
    }
}

// The take as 16-bit samples, for the WAV.
function keep(mic, samples) {
    const block = new Int16Array(samples.length);
    for (let i = 0; i < samples.length; ++i)
        block[i] = Math.max(-32768, Math.min(32767, Math.round(samples[i] * 32768)));
    mic.take.push(block);
    mic.take_length += block.length;
}

function show_level(mic, samples) {
    let peak = 0;
    for (let i = 0; i < samples.length; ++i)
        peak = Math.max(peak, Math.abs(samples[i]));
    // Falls back slowly, so that the eye can follow it.
    mic.level = Math.max(peak, mic.level * 0.85);
    $('load-level').value = mic.level;
    $('load-level-words').textContent = level_words(mic.level, mic.quietest);
}

// Near full scale a microphone input is cut flat: its pulses lose their
// shape, and a louder tape is no better heard.
const CLIPPED = 0.98;

// The level in words, by the level the hearing works with: below the
// quietest it decides by the pulses' own level (quietest, from the hearing)
// the pulses' edges are lost; near full scale they are cut flat.
export function level_words(level, quietest) {
    if (level < quietest)
        return 'Too quiet: no signal the page can hear. Turn the player up, or check the lead.';
    if (level >= CLIPPED)
        return 'Too loud: the sound is cut flat at the top. Turn the player down a little.';
    return 'Good: the page hears this level. Keep it, and keep it below the top.';
}

// Stop: a file being heard stops at its next step; the microphone stops,
// and its take is heard again whole, offered and added to the takes.
export async function stop_hearing(load) {
    if (!load.running)
        return;
    load.stop_asked = true;
    const mic = load.mic;
    if (!mic)
        return; // a file: its loop stops at the next step
    load.mic = null;
    mic.stream.getTracks().forEach((track) => track.stop());
    mic.wake_lock?.release().catch(() => {});
    await mic.audio.close();
    $('load-level').value = 0;
    $('load-level-words').textContent = '';
    // The take heard again whole, now that its loudest peak is known:
    // the machine's verdict, as zx81load gives it on the take's WAV.
    const samples = new Float32Array(mic.take_length);
    let at = 0;
    for (const block of mic.take) {
        for (let i = 0; i < block.length; ++i)
            samples[at++] = block[i] / 32768;
    }
    load.stop_asked = false;
    // The take goes by the name of its download in the lines about it,
    // and joins the takes of a rebuild.
    const name = `take-${++load.recover.listens}.wav`;
    await hear_whole(load, name, load.rate, samples);
    const length = mic.take_length * 2;
    const wav = new Blob([wav_header(length, load.rate, 16), ...mic.take], { type: 'audio/wav' });
    const url = URL.createObjectURL(wav);
    load.urls.push(url);
    offer_link($('load-take'), url, name);
    const rate = load.rate;
    add_take(load, name, 'from Listen', async () => ({ rate, samples }));
    set_running(load, false);
}
