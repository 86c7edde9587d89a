// The bridge to zx81save in WebAssembly: the program's own main, run once
// per conversion in a fresh instance of the module, with the arguments a
// shell would pass, and the text of the Worker that runs it off the page's
// thread. Nothing here needs a document: the tests and the benchmark run it
// in node.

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
// input_bytes of null leaves the input file out, as a wrong name would. With
// on_read, the input is handed out in pieces, and on_read(bytes handed out,
// bytes in all) is called after each.
export async function run_zx81save(create_module, input_name, input_bytes, options = [], on_read = null) {
    return run_zx81save_to(create_module, input_name, output_name_for(input_name), input_bytes, options, on_read);
}

// run_zx81save with the output path given. The Worker is made of this
// function's text, so it uses nothing from outside itself but its
// arguments and what a Worker has.
//
// The program keeps its settings and its running sums for the whole
// process, so every run gets an instance of its own. Its files are the
// module's open_file (web/zx81save_files.js): the input is handed out from
// input_bytes, in pieces when its reading is followed; each block written
// to the output is kept (the program's buffer is a quarter of a megabyte),
// so the stream is never copied as it grows.
export async function run_zx81save_to(create_module, input_name, output_name, input_bytes, options = [], on_read = null) {
    // The program is handed to zx81save in pieces of this many bytes when
    // its progress is followed: each read says how much of it has gone on
    // tape. zx81save reads on to the end of its input, as from a pipe, so
    // the stream is the one a whole file gives.
    const INPUT_PIECE = 1024;
    const args = [input_name, output_name, ...options];
    const chunks = [];
    const printed = [];
    const errors = [];
    let handed = 0;
    const input = {
        read(bytes) {
            const count = Math.min(bytes.length, on_read ? INPUT_PIECE : bytes.length, input_bytes.length - handed);
            bytes.set(input_bytes.subarray(handed, handed + count));
            handed += count;
            on_read?.(handed, input_bytes.length);
            return count;
        },
    };
    const output = {
        write: (bytes) => chunks.push(bytes.slice()),
    };
    const module = await create_module({
        thisProgram: 'zx81save',
        // The default in node ends the whole process when main ends.
        quit: (status, thrown) => {
            throw thrown;
        },
        open_file: (name, writing) => {
            if (name === output_name && writing)
                return output;
            return name === input_name && !writing && input_bytes !== null ? input : null;
        },
        standard: (descriptor, bytes) => {
            for (const byte of bytes)
                (descriptor === 1 ? printed : errors).push(byte);
        },
    });
    const status = module.callMain(args) & 255;
    const text = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));
    const length = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
    return { args, output_name, status, printed: text(printed), errors: text(errors), chunks, length };
}

// What the Worker does with each message { input_name, output_name, bytes,
// options }: it runs zx81save once on the program, says how much of it has
// gone on tape ({ done }, from 0 to 1, about each hundredth), and hands back
// { result }, its chunks moved rather than copied, or { failed } with what
// went wrong. It finds createZx81save (the module's text, before it) and
// postMessage as globals, and run_zx81save_to under the name run.
const TAPE_WORKER = `
onmessage = async (event) => {
    const { input_name, output_name, bytes, options } = event.data;
    postMessage({ done: 0 });
    try {
        let shown = 0;
        const result = await run(createZx81save, input_name, output_name, bytes, options, (handed, total) => {
            // A message for each hundredth, not for each piece.
            if (handed === total || handed / total >= shown + 0.01)
                postMessage({ done: (shown = handed / total) });
        });
        postMessage({ result }, result.chunks.map((chunk) => chunk.buffer));
    } catch (error) {
        postMessage({ failed: String(error) });
    }
};
`;

// The text of the tape Worker after zx81save's module (module_text, which
// defines createZx81save): run_zx81save_to, as this script holds it, and
// the message handler. Whatever the bundler renames, the function's own
// text keeps working, for it names nothing outside itself.
export function tape_worker_text(module_text) {
    return `${module_text}\nconst run = ${run_zx81save_to};\n${TAPE_WORKER}`;
}
