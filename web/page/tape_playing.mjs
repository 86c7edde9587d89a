// Playing the tape made through Web Audio: Play and Stop, the progress and
// the time played and left, the program of a tape of several that the tape
// is at, marked in the queue, and the screen kept on meanwhile. The state
// is the Save part's record (save): result, audio, playing and wake_lock.

import { $, mark_current } from './dom.mjs';
import { SAMPLE_RATE, SILENCE } from './sound_bytes.mjs';
import { segment_at } from './tape_queue.mjs';
import { played_and_left } from './tape_output.mjs';

// The longest sound the page plays itself: Web Audio holds every sample as a
// 4-byte float, so this is 256 MB, about 50 minutes of tape. Longer ones are
// for a media player, from the WAV.
const PLAY_LIMIT = 1 << 26;

// Plays the tape made from its beginning, inverted and on the left channel
// alone as the checkboxes say.
export async function play(save) {
    const result = save.result;
    if (!result)
        return;
    stop_playing(save);
    if (result.length > PLAY_LIMIT) {
        $('save-time').textContent = 'This tape is too long to play here: download the WAV and play it in a media player.';
        return;
    }
    if (!save.audio) {
        try {
            save.audio = new AudioContext({ sampleRate: SAMPLE_RATE });
        } catch {
            save.audio = new AudioContext();
        }
    }
    await save.audio.resume();
    const left_only = $('save-left').checked;
    const sign = $('save-invert').checked ? -1 : 1;
    const buffer = save.audio.createBuffer(left_only ? 2 : 1, result.length, SAMPLE_RATE);
    const samples = buffer.getChannelData(0);
    let at = 0;
    for (const chunk of result.chunks)
        for (let i = 0; i < chunk.length; ++i)
            samples[at++] = (sign * (chunk[i] - SILENCE)) / SILENCE;
    const source = save.audio.createBufferSource();
    source.buffer = buffer;
    source.connect(save.audio.destination);
    const playing = { source, started: save.audio.currentTime, duration: buffer.duration, timer: 0 };
    source.onended = () => save.playing === playing && stop_playing(save);
    save.playing = playing;
    source.start();
    playing.timer = setInterval(() => show_progress(save), 200);
    $('save-play').disabled = true;
    $('save-stop').disabled = false;
    $('save-stop').focus();
    keep_screen_on(save);
}

function show_progress(save) {
    const playing = save.playing;
    if (!playing)
        return;
    const played = Math.min(save.audio.currentTime - playing.started, playing.duration);
    $('save-progress').value = played / playing.duration;
    $('save-time').textContent = played_and_left(played, playing.duration);
    show_playing(save, played);
}

// Stops the tape, if it plays.
export function stop_playing(save) {
    const playing = save.playing;
    if (!playing)
        return;
    show_progress(save);
    save.playing = null;
    clearInterval(playing.timer);
    playing.source.onended = null;
    playing.source.stop();
    show_playing(save, 0);
    $('save-play').disabled = !save.result;
    $('save-stop').disabled = true;
    if (document.activeElement === $('save-stop'))
        $('save-play').focus();
    save.wake_lock?.release().catch(() => {});
    save.wake_lock = null;
}

// While the tape plays, the program it is at (or is coming to, in the
// silence before it) is marked in the queue.
function show_playing(save, played_seconds) {
    const segments = save.result?.segments;
    if (!segments)
        return;
    const at = save.playing ? segment_at(segments, played_seconds * SAMPLE_RATE) : -1;
    [...$('save-queue').children].forEach((item, index) => {
        item.classList.toggle('playing', index === at);
        mark_current(item, index === at);
    });
}

// Keeps the screen on while the tape plays, where the browser lets it.
export async function keep_screen_on(save) {
    try {
        save.wake_lock = await navigator.wakeLock?.request('screen');
    } catch {
        save.wake_lock = null; // refused (battery saver, a hidden page): the tape plays on
    }
}
