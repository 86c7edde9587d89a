// The picture of the recording heard in the Load part: the highest swing
// of each hundredth of a second, kept as the samples are heard; behind it
// each program's span, green when it loads, red when not, and a line
// where it failed with the byte it got to. Drawn at the next frame after a
// change, from the Load part's record (load).

import { $, fit_canvas, style_colours } from './dom.mjs';

// The peaks of the picture: one for each stretch of this many seconds.
const PEAK_SECONDS = 0.01;

// Keeps the highest swing of each stretch of the samples heard.
export function keep_peaks(load, samples) {
    const stretch = Math.max(1, Math.round(load.rate * PEAK_SECONDS));
    for (let i = 0; i < samples.length; ++i) {
        const swing = Math.abs(samples[i]);
        if (swing > load.peak)
            load.peak = swing;
        if (++load.peak_left >= stretch) {
            load.peaks.push(load.peak);
            load.peak = 0;
            load.peak_left = 0;
        }
    }
}

// The picture drawn at the next frame, once however often it is asked for.
export function draw_soon(load) {
    if (!load.drawing)
        load.drawing = requestAnimationFrame(() => draw(load));
}

// The recording as heard so far: one column for each stretch, the highest
// swing in it; behind it each program's span, green when it loads, red
// when not, and a line where it failed.
function draw(load) {
    load.drawing = 0;
    const canvas = $('load-picture');
    const ratio = fit_canvas(canvas);
    const { width, height } = canvas;
    const g = canvas.getContext('2d');
    const colour = style_colours();
    g.clearRect(0, 0, width, height);
    const peaks = load.peaks;
    const seconds = Math.max(peaks.length * PEAK_SECONDS, 1);
    const x_of = (time) => (time / seconds) * width;
    const top = 16 * ratio;
    const middle = top + (height - top) / 2;
    const half = (height - top) / 2 - 2 * ratio;
    g.font = `${12 * ratio}px system-ui, sans-serif`;
    g.textBaseline = 'top';
    const programs = load.items.map((item) => item.program).filter(Boolean);
    // What the machine read after a failure belongs to the failed
    // program: its span goes in the same colour, unnamed.
    const rests = programs.flatMap((program) =>
        (program.rest ?? []).map((rest) => ({ start: rest.start, end: rest.end, loads: false, name: '' })));
    // Labels never cover each other: each is drawn only where it fits
    // after the last one on its line; the list below names them all.
    const gap = 6 * ratio;
    const fits = (line, left, right) => {
        if (left < line.end + gap)
            return false;
        line.end = right;
        return true;
    };
    const names = { end: -Infinity };
    for (const program of [...programs, ...rests].sort((a, b) => a.start - b.start)) {
        const x = x_of(program.start);
        const w = Math.max(2 * ratio, x_of(program.end) - x);
        g.fillStyle = colour(program.loads ? '--loads-span' : '--fails-span');
        g.fillRect(x, top, w, height - top);
        const left = Math.min(x + 2 * ratio, width - 60 * ratio);
        if (program.name && fits(names, left, left + g.measureText(program.name).width)) {
            g.fillStyle = colour('--ink');
            g.textAlign = 'left';
            g.fillText(program.name, left, 2 * ratio);
        }
    }
    // The swing in the colour of the program it belongs to.
    const in_program = (time) =>
        [...programs, ...rests].find((program) => time >= program.start && time <= program.end);
    const swing = { none: colour('--silence'), loads: colour('--loads'), fails: colour('--accent') };
    const per_column = peaks.length / width;
    for (let x = 0; x < width && peaks.length > 0; ++x) {
        let peak = 0;
        for (let i = Math.floor(x * per_column); i < Math.min(peaks.length, Math.floor((x + 1) * per_column) + 1); ++i)
            peak = Math.max(peak, peaks[i]);
        const program = in_program(((x + 0.5) / width) * seconds);
        g.fillStyle = program ? swing[program.loads ? 'loads' : 'fails'] : swing.none;
        const h = Math.max(ratio / 2, Math.min(1, peak) * half);
        g.fillRect(x, middle - h, 1, 2 * h);
    }
    // Where a program failed: a line across, and the byte it got to.
    const failed = programs.filter((p) => !p.loads).sort((a, b) => a.end - b.end);
    const place_x = (program) => Math.min(width - 2 * ratio, x_of(program.end));
    g.fillStyle = colour('--ink');
    for (const program of failed)
        g.fillRect(place_x(program) - ratio, top, 3 * ratio, height - top);
    // The labels over all the lines, on the picture's background.
    const places = { end: -Infinity };
    for (const program of failed) {
        const x = place_x(program);
        const text = `byte ${program.bytes}`;
        const right = Math.max(x - 4 * ratio, 60 * ratio);
        const left = right - g.measureText(text).width;
        if (fits(places, left, right)) {
            g.fillStyle = colour('--panel');
            g.fillRect(left - ratio, height - 16 * ratio, right - left + 2 * ratio, 14 * ratio);
            g.fillStyle = colour('--ink');
            g.textAlign = 'right';
            g.fillText(text, right, height - 16 * ratio);
        }
    }
}
