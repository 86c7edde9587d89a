// The pictures of the tape made: the whole tape on the overview canvas,
// its silence, name and program in their colours (each program's, for a
// tape of several), and the first samples of the name, one by one, on the
// zoom canvas. They draw what they are given and keep nothing.

import { $, fit_canvas, style_colours } from './dom.mjs';
import { SAMPLE_RATE, SILENCE } from './sound_bytes.mjs';
import { PAUSE_SAMPLES } from './tape_queue.mjs';

export function clear_canvas(canvas) {
    canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
}

function colours() {
    const get = style_colours();
    return { silence: get('--silence'), name: get('--name'), data: get('--data'), ink: get('--ink'), grid: get('--grid') };
}

// The whole stream on the overview canvas, one column for each stretch
// of samples: the highest swing from silence in the stretch, in the
// colour that colour_of gives the stretch's middle sample. Returns what
// the labels above need.
function draw_swings(result, colour_of) {
    const canvas = $('save-overview');
    const ratio = fit_canvas(canvas);
    const g = canvas.getContext('2d');
    const { width, height } = canvas;
    const colour = colours();
    const top = 18 * ratio;
    const middle = top + (height - top) / 2;
    const half = (height - top) / 2 - 2 * ratio;
    g.clearRect(0, 0, width, height);
    const swing = new Float32Array(width);
    // A stretch longer than about 4000 samples is looked at in steps: the
    // bits are shorter than a step, so no burst of pulses is missed.
    const per_column = result.length / width;
    const step = Math.max(1, Math.floor(per_column / 4000));
    let at = 0;
    for (const chunk of result.chunks) {
        for (let i = 0; i < chunk.length; i += step) {
            const column = Math.floor((at + i) / per_column);
            const value = Math.abs(chunk[i] - SILENCE) / SILENCE;
            if (value > swing[column])
                swing[column] = value;
        }
        at += chunk.length;
    }
    for (let x = 0; x < width; ++x) {
        g.fillStyle = colour_of((x + 0.5) * per_column, colour);
        const h = Math.max(ratio, swing[x] * half);
        g.fillRect(x, middle - h, 1, 2 * h);
    }
    g.font = `${12 * ratio}px system-ui, sans-serif`;
    g.textBaseline = 'top';
    return { canvas, g, ratio, width, top, middle, half, colour, x_of: (sample) => (sample / result.length) * width };
}

// The tape of one program: silence, its name (name, '' for none) and its
// bytes, where segments says they lie.
export function draw_overview(result, segments, name) {
    const { g, ratio, width, middle, half, colour, x_of } = draw_swings(result, (sample, colour) =>
        sample < segments.first || sample >= segments.end ? colour.silence :
            sample < segments.name_end ? colour.name : colour.data);
    // The name is short beside the program: it is drawn at least 3
    // pixels wide and labelled above.
    const name_x = x_of(segments.first);
    const name_w = Math.max(3 * ratio, x_of(segments.name_end) - name_x);
    g.fillStyle = colour.name;
    g.fillRect(name_x, middle - half, name_w, 2 * half);
    g.fillStyle = colour.ink;
    const label = (text, x, align) => {
        g.textAlign = align;
        g.fillText(text, x, 2 * ratio);
    };
    label('silence', 2 * ratio, 'left');
    label(name ? `name ${name}` : 'no name', Math.min(Math.max(name_x, 60 * ratio), width / 2), 'left');
    label('silence', width - 2 * ratio, 'right');
}

// The tape of several programs, drawn as the tape of one is: each
// program's name and bytes in their colours, the silences between them,
// and each name above the place it starts.
export function draw_queue_overview(result) {
    const segments = result.segments;
    const { canvas, g, ratio, width, top, middle, half, colour, x_of } = draw_swings(result, (sample, colour) => {
        const segment = segments.find((part) => sample >= part.first && sample < part.end);
        return !segment ? colour.silence : sample < segment.name_end ? colour.name : colour.data;
    });
    g.textAlign = 'left';
    segments.forEach((segment, index) => {
        const name_x = x_of(segment.first);
        g.fillStyle = colour.name;
        g.fillRect(name_x, middle - half, Math.max(3 * ratio, x_of(segment.name_end) - name_x), 2 * half);
        // Each name within the room up to the next program's.
        const room = (index + 1 < segments.length ? x_of(segments[index + 1].first) : width) - name_x;
        g.save();
        g.beginPath();
        g.rect(name_x, 0, room - 2 * ratio, top);
        g.clip();
        g.fillStyle = colour.ink;
        g.fillText(segment.name, name_x, 2 * ratio);
        g.restore();
    });
    canvas.setAttribute('aria-label', `The whole tape: ${segments.map((segment) => segment.name).join(', then ')}, ` +
        `each with its silence before and after, and ${PAUSE_SAMPLES / SAMPLE_RATE} seconds more between two programs`);
}

// The first bits of the name, sample by sample: a dot for each sample,
// joined by lines, around the silence level.
export function draw_zoom(result, segments) {
    const canvas = $('save-zoom');
    const ratio = fit_canvas(canvas);
    const g = canvas.getContext('2d');
    const { width, height } = canvas;
    const colour = colours();
    g.clearRect(0, 0, width, height);
    const shown = Math.min(result.length, 400);
    const from = Math.max(0, Math.min(result.length - shown, segments.first - 40));
    const samples = [];
    let at = 0;
    for (const chunk of result.chunks) {
        if (at + chunk.length > from && samples.length < shown)
            for (let i = Math.max(0, from - at); i < chunk.length && samples.length < shown; ++i)
                samples.push(chunk[i]);
        at += chunk.length;
        if (samples.length >= shown)
            break;
    }
    const x_of = (i) => ((i + 0.5) / shown) * width;
    const y_of = (v) => height / 2 - ((v - SILENCE) / SILENCE) * (height / 2 - 4 * ratio);
    g.strokeStyle = colour.grid;
    g.lineWidth = ratio;
    g.beginPath();
    g.moveTo(0, height / 2);
    g.lineTo(width, height / 2);
    g.stroke();
    g.strokeStyle = colour.name;
    g.lineWidth = 1.5 * ratio;
    g.beginPath();
    samples.forEach((v, i) => (i ? g.lineTo(x_of(i), y_of(v)) : g.moveTo(x_of(i), y_of(v))));
    g.stroke();
    if (width / shown >= 2 * ratio) {
        g.fillStyle = colour.ink;
        samples.forEach((v, i) => g.fillRect(x_of(i) - ratio, y_of(v) - ratio, 2 * ratio, 2 * ratio));
    }
    $('save-zoom-caption').textContent =
        `The first ${shown} samples (${Math.round((shown / SAMPLE_RATE) * 1000)} ms) from the end of the lead-in: ` +
        'each bit is silence, then nine pulses for a 1 or four for a 0.';
}
