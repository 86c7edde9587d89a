// The page's script. It hands the chosen file to zx81save (the program's own
// main, in a fresh WebAssembly instance for every run), shows what the
// program says, plays the sound through Web Audio, offers it as a WAV and as
// the raw stream, and draws it. It moves bytes, draws and plays; every byte
// of the sound comes from zx81save.
//
// run_zx81save and wav_header are exported for the tests, which import this
// file in node; the page itself starts only where there is a document.

// zx81save writes unsigned 8-bit mono samples at this rate, with no header.
export const SAMPLE_RATE = 22050;

// The sample value of silence, the middle of the unsigned range.
const SILENCE = 128;

// The device number of the output file: a major number that no device of the
// module's own file system uses.
const OUTPUT_DEVICE_MAJOR = 64;

// The longest sound the page plays itself: Web Audio holds every sample as a
// 4-byte float, so this is 256 MB, about 50 minutes of tape. Longer ones are
// for a media player, from the WAV.
const PLAY_LIMIT = 1 << 26;

// The output path zx81save is given: the input's name with .raw in place of
// its last extension, as one would type it, never the input's own name.
export function output_name_for(input_name) {
    const dot = input_name.lastIndexOf('.');
    const stem = dot > 0 ? input_name.slice(0, dot) : input_name;
    const name = stem + '.raw';
    return name === input_name ? input_name + '.raw' : name;
}

// Runs zx81save's main on one file, as `zx81save INPUT OUTPUT OPTIONS...`
// would in a folder that holds only that file. Returns the arguments, the
// exit status (0 to 255, as a shell shows it), standard output and standard
// error as text, and the stream as the chunks the program wrote. An
// input_bytes of null leaves the input file out, as a wrong name would.
//
// The program keeps its settings and its running sums for the whole
// process, so every run gets an instance of its own. The output path is a
// device whose write keeps each block the program writes (its buffer is a
// quarter of a megabyte), so the stream is never copied as it grows.
export async function run_zx81save(create_module, input_name, input_bytes, options = []) {
    const output_name = output_name_for(input_name);
    const args = [input_name, output_name, ...options];
    const chunks = [];
    const printed = [];
    const errors = [];
    const module = await create_module({
        thisProgram: 'zx81save',
        // The default in node ends the whole process when main ends.
        quit: (status, thrown) => {
            throw thrown;
        },
        preRun: [
            (m) => {
                m.FS.init(
                    () => null,
                    (c) => c !== null && printed.push(c),
                    (c) => c !== null && errors.push(c),
                );
                if (input_bytes !== null)
                    m.FS.writeFile(input_name, input_bytes);
                const device = m.FS.makedev(OUTPUT_DEVICE_MAJOR, 0);
                m.FS.registerDevice(device, {
                    write: (stream, heap, offset, length) => {
                        chunks.push(new Uint8Array(heap.buffer, heap.byteOffset + offset, length).slice());
                        return length;
                    },
                });
                m.FS.mkdev(output_name, device);
            },
        ],
    });
    const status = module.callMain(args) & 255;
    const text = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));
    const length = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
    return { args, output_name, status, printed: text(printed), errors: text(errors), chunks, length };
}

// The 44-byte header that makes the stream a WAV file: one RIFF chunk of the
// form WAVE holding a format chunk and the data chunk. Numbers are little
// endian. A data chunk of odd length is followed by one pad byte, which the
// RIFF size counts and the data size does not.
export function wav_header(length) {
    const pad = length % 2;
    const header = new DataView(new ArrayBuffer(44));
    const text = (offset, four) => [...four].forEach((c, i) => header.setUint8(offset + i, c.charCodeAt(0)));
    text(0, 'RIFF'); // the file is one RIFF chunk
    header.setUint32(4, 36 + length + pad, true); // its size: everything after this field
    text(8, 'WAVE'); // of the form WAVE
    text(12, 'fmt '); // the format chunk
    header.setUint32(16, 16, true); // its size: the plain PCM fields below
    header.setUint16(20, 1, true); // format 1: PCM, samples as integers
    header.setUint16(22, 1, true); // one channel
    header.setUint32(24, SAMPLE_RATE, true); // samples per second
    header.setUint32(28, SAMPLE_RATE, true); // bytes per second: one byte a sample
    header.setUint16(32, 1, true); // bytes per sample of all channels
    header.setUint16(34, 8, true); // bits per sample: 8-bit WAV is unsigned, as the stream is
    text(36, 'data'); // the data chunk
    header.setUint32(40, length, true); // its size: the stream, byte for byte after this field
    return new Uint8Array(header.buffer);
}

// The longest stream a WAV can hold: its sizes are 32-bit.
const WAV_LIMIT = 0xffffffff - 36 - 1;

// ---- Hearing a tape: zx81load's decoder in the second module -------------

// A listening session on one instance of the decoder module (the global
// createTapeListener in the page). The module keeps its state between calls,
// so one instance serves a whole session, and a new start forgets the last.
// Samples go in as blocks of floats at the rate given to start (full scale
// 1); programs come out as the module describes them, with their bytes.
export function make_listener(module) {
    // A text in the module's memory for one call, freed after it.
    const with_text = (text, use) => {
        const size = module.lengthBytesUTF8(text) + 1;
        const pointer = module._malloc(size);
        module.stringToUTF8(text, pointer, size);
        try {
            return use(pointer);
        } finally {
            module._free(pointer);
        }
    };
    const json = (pointer) => JSON.parse(module.UTF8ToString(pointer));
    return {
        // Starts hearing at rate samples per second as LOAD "NAME" (name)
        // or LOAD "" (empty): 0 started, 1 a rate out of range, 2 a name
        // the ZX81 cannot have.
        start: (rate, name = '') => with_text(name, (pointer) => module._listener_start(rate, pointer)),
        // Hears a Float32Array of samples; returns the count of programs
        // ended since the start.
        hear(samples) {
            let count = 0;
            const BLOCK = 1 << 16;
            for (let at = 0; at < samples.length; at += BLOCK) {
                const block = samples.subarray(at, Math.min(samples.length, at + BLOCK));
                const pointer = module._listener_samples(block.length);
                module.HEAPF32.set(block, pointer >> 2);
                count = module._listener_hear(block.length);
            }
            return count;
        },
        // Hears the end; returns the count of programs ended since the start.
        end: () => module._listener_end(),
        heard_seconds: () => module._listener_heard_seconds(),
        // The number-th program (from 0), its lines for the recording path.
        program: (number, path) => with_text(path, (pointer) => json(module._listener_program(number, pointer))),
        // Its bytes, a copy out of the module's memory.
        data(number, length) {
            const pointer = module._listener_data(number);
            return module.HEAPU8.slice(pointer, pointer + length);
        },
        // The programs that load only with the polarity inverted.
        inverted() {
            const loads = [];
            const count = module._listener_inverted_count();
            for (let i = 0; i < count; ++i)
                loads.push(json(module._listener_inverted(i)));
            return loads;
        },
        // The number-th program against a P-file's bytes, as --verify.
        verify(number, bytes, path, file_path) {
            const pointer = module._malloc(Math.max(1, bytes.length));
            module.HEAPU8.set(bytes, pointer);
            try {
                return with_text(path, (path_pointer) => with_text(file_path, (file_pointer) =>
                    json(module._listener_verify(number, pointer, bytes.length, path_pointer, file_pointer))));
            } finally {
                module._free(pointer);
            }
        },
    };
}

// The samples of a raw recording as zx81save writes it: unsigned 8-bit, 128
// is silence.
export function raw_samples(bytes) {
    const samples = new Float32Array(bytes.length);
    for (let i = 0; i < bytes.length; ++i)
        samples[i] = (bytes[i] - SILENCE) / SILENCE;
    return samples;
}

// ---- The page -------------------------------------------------------------

if (typeof document !== 'undefined')
    start_page();

function start_page() {
    const $ = (id) => document.getElementById(id);
    const file_input = $('save-file');
    const name_input = $('save-name');
    const settings = [...document.querySelectorAll('.settings input')];
    const page = {
        file: null, // { name, bytes } of the chosen program
        name_typed: false, // the name field holds a name typed by hand
        result: null, // the last run that made a stream
        runs: 0, // runs started; a run that is not the latest is dropped
        urls: [], // object URLs of the downloads, freed when replaced
        audio: null, // the AudioContext, made at the first Play
        playing: null, // { source, started, duration, timer } while the tape plays
        wake_lock: null, // the screen's wake lock while the tape plays
    };

    // The name zx81save takes from a bare file name when -f gives none: the
    // text after the last of the first '\', ':' and '/', up to its first '.'.
    // It only fills the name field; the program derives its own.
    function derived_name(file_name) {
        let start = 0;
        for (const separator of ['\\', ':', '/']) {
            const found = file_name.indexOf(separator);
            if (found >= 0 && found + 1 > start)
                start = found + 1;
        }
        return file_name.slice(start).split('.')[0].toUpperCase();
    }

    function options() {
        const list = [];
        for (const input of settings)
            if (input.value !== input.dataset.default)
                list.push(`${input.dataset.key}=${input.value}`);
        if (page.name_typed && name_input.value !== '')
            list.push(`-f${name_input.value}`);
        return list;
    }

    function shell_word(word) {
        return /^[A-Za-z0-9._=\/+-]+$/.test(word) ? word : `'${word.replace(/'/g, `'\\''`)}'`;
    }

    async function choose(file) {
        if (!file)
            return;
        stop();
        page.file = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
        page.name_typed = false;
        name_input.value = derived_name(file.name);
        name_input.placeholder = name_input.value;
        $('save-file-name').textContent = `${file.name}, ${file.size.toLocaleString('en')} bytes`;
        $('save-file-name').hidden = false;
        convert();
    }

    async function convert() {
        if (!page.file)
            return;
        const run = ++page.runs;
        const args = options();
        $('save-command').textContent = ['zx81save', page.file.name, output_name_for(page.file.name), ...args]
            .map(shell_word).join(' ');
        stop();
        show_nothing('Making the tape…');
        performance.mark('zx81tape-start');
        let result;
        try {
            result = await run_zx81save(globalThis.createZx81save, page.file.name, page.file.bytes, args);
        } catch (error) {
            if (run === page.runs)
                show_messages({ errors: String(error), printed: '', status: null });
            return;
        }
        if (run !== page.runs)
            return;
        show_messages(result);
        if (result.status !== 0) {
            show_nothing('no tape');
            return;
        }
        show_stream(result);
        performance.measure('zx81tape-ready', 'zx81tape-start');
        draw(result, run);
    }

    function show_messages(result) {
        const text = result.printed + result.errors;
        $('save-errors').textContent = text;
        $('save-errors').hidden = text === '';
        $('save-status').textContent = result.status === 0 ? '' :
            result.status === null ? 'The program could not run.' :
            `zx81save stopped with status ${result.status}: no tape was made.`;
        $('save-message').hidden = text === '' && result.status === 0;
        const refused = result.status === 255;
        $('save-suggestion').hidden = !refused;
        if (refused) {
            const base = page.name_typed ? name_input.value : derived_name(page.file.name);
            $('save-suggest').textContent = base.toUpperCase().replace(/[^A-Z0-9]/g, '') || 'PROGRAM';
        }
    }

    function show_nothing(what) {
        page.result = null;
        for (const url of page.urls)
            URL.revokeObjectURL(url);
        page.urls = [];
        for (const link of [$('save-wav'), $('save-raw')]) {
            link.removeAttribute('href');
            link.setAttribute('aria-disabled', 'true');
        }
        $('save-play').disabled = true;
        $('save-duration').textContent = what;
        $('save-length').textContent = what;
        $('save-progress').value = 0;
        $('save-time').textContent = '0:00 played, 0:00 left';
        clear_canvas($('save-overview'));
        clear_canvas($('save-zoom'));
    }

    function show_stream(result) {
        page.result = result;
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
        }
        for (const [id, blob, file_name] of links) {
            const url = URL.createObjectURL(blob);
            page.urls.push(url);
            $(id).href = url;
            $(id).download = file_name;
            $(id).removeAttribute('aria-disabled');
        }
        $('save-play').disabled = false;
        $('save-time').textContent = `0:00 played, ${clock(seconds)} left`;
    }

    function clock(seconds) {
        const whole = Math.round(seconds);
        return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
    }

    function megabytes(bytes) {
        return bytes < 1e6 ? `${(bytes / 1e3).toFixed(0)} kB` : `${(bytes / 1e6).toFixed(1)} MB`;
    }

    // ---- Playing ----

    async function play() {
        const result = page.result;
        if (!result)
            return;
        stop();
        if (result.length > PLAY_LIMIT) {
            $('save-time').textContent = 'This tape is too long to play here: download the WAV and play it in a media player.';
            return;
        }
        if (!page.audio) {
            try {
                page.audio = new AudioContext({ sampleRate: SAMPLE_RATE });
            } catch {
                page.audio = new AudioContext();
            }
        }
        await page.audio.resume();
        const left_only = $('save-left').checked;
        const sign = $('save-invert').checked ? -1 : 1;
        const buffer = page.audio.createBuffer(left_only ? 2 : 1, result.length, SAMPLE_RATE);
        const samples = buffer.getChannelData(0);
        let at = 0;
        for (const chunk of result.chunks)
            for (let i = 0; i < chunk.length; ++i)
                samples[at++] = (sign * (chunk[i] - SILENCE)) / SILENCE;
        const source = page.audio.createBufferSource();
        source.buffer = buffer;
        source.connect(page.audio.destination);
        const playing = { source, started: page.audio.currentTime, duration: buffer.duration, timer: 0 };
        source.onended = () => page.playing === playing && stop();
        page.playing = playing;
        source.start();
        playing.timer = setInterval(show_progress, 200);
        $('save-play').disabled = true;
        $('save-stop').disabled = false;
        $('save-stop').focus();
        keep_screen_on();
    }

    function show_progress() {
        const playing = page.playing;
        if (!playing)
            return;
        const played = Math.min(page.audio.currentTime - playing.started, playing.duration);
        $('save-progress').value = played / playing.duration;
        $('save-time').textContent = `${clock(played)} played, ${clock(playing.duration - played)} left`;
    }

    function stop() {
        const playing = page.playing;
        if (!playing)
            return;
        show_progress();
        page.playing = null;
        clearInterval(playing.timer);
        playing.source.onended = null;
        playing.source.stop();
        $('save-play').disabled = !page.result;
        $('save-stop').disabled = true;
        if (document.activeElement === $('save-stop'))
            $('save-play').focus();
        page.wake_lock?.release().catch(() => {});
        page.wake_lock = null;
    }

    async function keep_screen_on() {
        try {
            page.wake_lock = await navigator.wakeLock?.request('screen');
        } catch {
            page.wake_lock = null; // refused (battery saver, a hidden page): the tape plays on
        }
    }

    // ---- Drawing ----

    function clear_canvas(canvas) {
        canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
    }

    function colours() {
        const style = getComputedStyle(document.body);
        const get = (name) => style.getPropertyValue(name).trim();
        return { silence: get('--silence'), name: get('--name'), data: get('--data'), ink: get('--ink'), grid: get('--grid') };
    }

    // Fits a canvas to the width it is shown at, in device pixels.
    function fit(canvas) {
        const ratio = window.devicePixelRatio || 1;
        const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
        const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
        if (canvas.width !== width || canvas.height !== height) {
            canvas.width = width;
            canvas.height = height;
        }
        return ratio;
    }

    // Where the segments of the stream lie: the lead-in ends at the first
    // sample that is not silence; the name ends where the stream of an empty
    // file of the same name and settings stops sounding (a second run of
    // zx81save); the program ends at the last sample that is not silence.
    async function find_segments(result) {
        const empty = await run_zx81save(globalThis.createZx81save, page.file.name, new Uint8Array(0), result.args.slice(2));
        const first = first_sound(result.chunks);
        const end = last_sound(result.chunks) + 1;
        const name_end = empty.status === 0 ? Math.max(first, last_sound(empty.chunks) + 1) : first;
        return { first, name_end, end, length: result.length };
    }

    function first_sound(chunks) {
        let at = 0;
        for (const chunk of chunks) {
            for (let i = 0; i < chunk.length; ++i)
                if (chunk[i] !== SILENCE)
                    return at + i;
            at += chunk.length;
        }
        return at;
    }

    function last_sound(chunks) {
        let at = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
        for (let c = chunks.length - 1; c >= 0; --c) {
            const chunk = chunks[c];
            at -= chunk.length;
            for (let i = chunk.length - 1; i >= 0; --i)
                if (chunk[i] !== SILENCE)
                    return at + i;
        }
        return -1;
    }

    async function draw(result, run) {
        const segments = await find_segments(result);
        if (run !== page.runs)
            return;
        page.segments = segments;
        draw_overview(result, segments);
        draw_zoom(result, segments);
    }

    function redraw() {
        if (page.result && page.segments) {
            draw_overview(page.result, page.segments);
            draw_zoom(page.result, page.segments);
        }
    }

    // The whole stream, one column for each stretch of samples: the highest
    // swing from silence in the stretch, in the colour of its segment.
    function draw_overview(result, segments) {
        const canvas = $('save-overview');
        const ratio = fit(canvas);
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
            const sample = (x + 0.5) * per_column;
            g.fillStyle = sample < segments.first || sample >= segments.end ? colour.silence :
                sample < segments.name_end ? colour.name : colour.data;
            const h = Math.max(ratio, swing[x] * half);
            g.fillRect(x, middle - h, 1, 2 * h);
        }
        // The name is short beside the program: it is drawn at least 3
        // pixels wide and labelled above.
        const x_of = (sample) => (sample / result.length) * width;
        const name_x = x_of(segments.first);
        const name_w = Math.max(3 * ratio, x_of(segments.name_end) - name_x);
        g.fillStyle = colour.name;
        g.fillRect(name_x, middle - half, name_w, 2 * half);
        g.font = `${12 * ratio}px system-ui, sans-serif`;
        g.textBaseline = 'top';
        g.fillStyle = colour.ink;
        const name = page.name_typed && name_input.value ? name_input.value.toUpperCase() : derived_name(page.file.name);
        const label = (text, x, align) => {
            g.textAlign = align;
            g.fillText(text, x, 2 * ratio);
        };
        label('silence', 2 * ratio, 'left');
        label(name ? `name ${name}` : 'no name', Math.min(Math.max(name_x, 60 * ratio), width / 2), 'left');
        label('silence', width - 2 * ratio, 'right');
    }

    // The first bits of the name, sample by sample: a dot for each sample,
    // joined by lines, around the silence level.
    function draw_zoom(result, segments) {
        const canvas = $('save-zoom');
        const ratio = fit(canvas);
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

    // ---- Wiring ----

    file_input.addEventListener('change', () => choose(file_input.files[0]));

    let typing = 0;
    name_input.addEventListener('input', () => {
        page.name_typed = page.file !== null && name_input.value !== derived_name(page.file.name);
        clearTimeout(typing);
        typing = setTimeout(convert, 300);
    });
    name_input.addEventListener('change', () => {
        clearTimeout(typing);
        convert();
    });
    $('save-suggest').addEventListener('click', () => {
        name_input.value = $('save-suggest').textContent;
        page.name_typed = true;
        convert();
        name_input.focus();
    });
    for (const input of settings)
        input.addEventListener('change', convert);
    $('save-reset').addEventListener('click', () => {
        for (const input of settings)
            input.value = input.dataset.default;
        convert();
    });
    $('save-play').addEventListener('click', play);
    $('save-stop').addEventListener('click', stop);
    for (const link of [$('save-wav'), $('save-raw')])
        link.addEventListener('click', (event) => link.hasAttribute('href') || event.preventDefault());

    // A file dropped anywhere on the page is taken; the drop zone lights up.
    const zone = $('drop-zone');
    document.addEventListener('dragover', (event) => {
        event.preventDefault();
        zone.classList.add('dragging');
    });
    document.addEventListener('dragleave', (event) => {
        if (event.relatedTarget === null)
            zone.classList.remove('dragging');
    });
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        zone.classList.remove('dragging');
        choose(event.dataTransfer.files[0]);
    });

    document.addEventListener('visibilitychange', () => {
        if (page.playing && document.visibilityState === 'visible')
            keep_screen_on();
    });
    let resizing = 0;
    window.addEventListener('resize', () => {
        clearTimeout(resizing);
        resizing = setTimeout(redraw, 100);
    });
    show_nothing('no program yet');
}
