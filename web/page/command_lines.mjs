// The command lines that make the same tape as the page, shown beneath the
// settings: zx81save with the same arguments, after zx81load where a
// program is first taken out of its file, and the sounds of a tape of
// several joined with the silence between. Nothing here needs a document.

import { output_name_for } from './zx81save_bridge.mjs';
import { PAUSE_SAMPLES } from './tape_queue.mjs';

// A word as a POSIX shell reads it back: as it is when it holds nothing
// the shell treats specially, else in single quotes.
export function shell_word(word) {
    return /^[A-Za-z0-9._=\/+-]+$/.test(word) ? word : `'${word.replace(/'/g, `'\\''`)}'`;
}

// The command lines that make the same tape of one program (file: { name,
// surplus }): a file cut at E_LINE is cut by zx81load first (into a name
// with the same stem, so that zx81save derives the same name on tape from
// it).
export function single_command(file, args) {
    const name = file.name;
    const save = (input) => ['zx81save', input, output_name_for(name), ...args].map(shell_word).join(' ');
    if (!file.surplus)
        return save(name);
    const stem = output_name_for(name).replace(/\.raw$/, '');
    const cut = /\.p$/i.test(name) ? `${stem}.cut.p` : `${stem}.p`;
    return `${['zx81load', name, cut].map(shell_word).join(' ')}\n${save(cut)}`;
}

// The command lines that make the same tape of a queue: each program taken
// out of the file by zx81load, made by zx81save, and the sounds joined with
// the silence between.
export function queue_command(queue, args) {
    const { name, programs } = queue;
    const line = (...words) => words.map(shell_word).join(' ');
    const lines = programs.flatMap((program) => [
        line('zx81load', '--name', program.name, name, `${program.tape_name}.p`),
        line('zx81save', `${program.tape_name}.p`, `${program.tape_name}.raw`, ...args, `-f${program.tape_name}`),
    ]);
    if (programs.length > 1)
        lines.push(`head -c ${PAUSE_SAMPLES} /dev/zero | tr '\\000' '\\200' >pause.raw`);
    const parts = programs.flatMap((program, at) => (at > 0 ? ['pause.raw'] : []).concat(`${program.tape_name}.raw`));
    lines.push(`${line('cat', ...parts)} >${shell_word(output_name_for(name))}`);
    return lines.join('\n');
}
