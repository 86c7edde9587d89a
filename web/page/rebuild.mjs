// The rebuild of one program from several takes, as zx81load --recover
// does: the takes (files chosen, and the take of each Listen) listed in
// order, each heard whole in turn by the rebuilder on the decoder
// instance, then the outcome in plain words, the report, and the rebuilt
// P-file once every byte is settled. Its state is load.recover, in the
// Load part's record.

import { $, make_element, offer_link, say_in, withdraw_link } from './dom.mjs';
import { make_rebuilder } from './listener_bridge.mjs';
import { unreadable_text } from './load_file.mjs';
import { FILE_STEP, listener } from './load_session.mjs';
import { next_turn } from './next_turn.mjs';

// Adds a take: its name in the report, where it came from (origin), and
// recording, a function that gives its samples and rate.
export function add_take(load, name, origin, recording) {
    load.recover.takes.push({ name, recording });
    $('recover-takes').append(make_element('li', '', `${name}, ${origin}`));
    show_takes(load);
}

function show_takes(load) {
    const recover = load.recover;
    const count = recover.takes.length;
    $('recover-none').hidden = count > 0;
    $('recover-run').disabled = count === 0 || recover.running || load.running;
    $('recover-forget').disabled = count === 0 || recover.running;
}

export function forget_takes(load) {
    load.recover.takes = [];
    $('recover-takes').replaceChildren();
    show_takes(load);
}

function say_recover(text, kind = 'status') {
    say_in($('recover-message'), text, kind);
}

// Hears every take in turn, in steps, as zx81load --recover hears each
// file given, then rebuilds the program and shows the report.
export async function rebuild(load) {
    const recover = load.recover;
    if (recover.running || load.running || recover.takes.length === 0)
        return;
    recover.running = true;
    recover.stop_asked = false;
    $('recover-stop').disabled = false;
    $('recover-stop').focus();
    show_takes(load);
    if (recover.url)
        URL.revokeObjectURL(recover.url);
    recover.url = null;
    const link = $('recover-p');
    withdraw_link(link);
    link.textContent = 'Download the rebuilt program';
    $('recover-report').textContent = '';
    $('recover-progress').value = 0;
    $('recover-progress').hidden = false;
    try {
        await listener(load);
        recover.rebuilder ??= make_rebuilder(load.module);
        const result = await hear_takes(load);
        if (result)
            show_rebuild(recover, result);
    } finally {
        recover.running = false;
        $('recover-progress').hidden = true;
        $('recover-stop').disabled = true;
        if (document.activeElement === $('recover-stop'))
            $('recover-run').focus();
        show_takes(load);
    }
}

// The takes heard by the rebuilder; the rebuild's result, or null when
// a take could not be heard or Stop was pressed (said why).
async function hear_takes(load) {
    const { rebuilder, takes } = load.recover;
    const name = $('load-name').value.trim();
    if (rebuilder.start(name) === 2) {
        say_recover(`The ZX81 has no such name: ${name}. A name holds letters, digits and the ZX81's signs.`, 'error');
        return null;
    }
    for (const [number, take] of takes.entries()) {
        say_recover(`Hearing take ${number + 1} of ${takes.length}: ${take.name}…`);
        let recording;
        try {
            recording = await take.recording();
        } catch (error) {
            say_recover(unreadable_text(take.name, error), 'error');
            return null;
        }
        const { rate, samples } = recording;
        if (rebuilder.begin_take(take.name, rate) !== 0) {
            say_recover(`${take.name}: a sample rate of ${rate} Hz cannot carry the tape signal (8000 to 1000000 Hz).`,
                'error');
            return null;
        }
        for (let at = 0; at < samples.length; at += FILE_STEP) {
            if (load.recover.stop_asked) {
                say_recover('Stopped: nothing rebuilt.');
                return null;
            }
            rebuilder.hear(samples.subarray(at, at + FILE_STEP));
            $('recover-progress').value = (number + Math.min(1, (at + FILE_STEP) / samples.length)) / takes.length;
            await next_turn();
        }
        rebuilder.end_take();
    }
    return rebuilder.run('rebuilt.p');
}

// The rebuild in plain words, the program to download when it is
// settled, and zx81load's report in the fold.
function show_rebuild(recover, result) {
    const plural = (count, one) => `${count} ${one}${count === 1 ? '' : 's'}`;
    const texts = {
        rebuilt: [`${result.name} is rebuilt: every byte is settled (${plural(result.voted, 'byte')} by the vote of ` +
            `the takes, ${result.by_structure} by the program's own structure). Download it below; the first part ` +
            'of this page makes a clean tape of it.', 'status'],
        uncertain: [`${plural(result.uncertain, 'byte')} of ${result.name} stay uncertain: the report below names ` +
            'each by its BASIC line, with what every take read. More takes, played another way (another volume, ' +
            'a cleaned head, another player), may settle them.', 'error'],
        unsound: [`The takes agree on every byte of ${result.name}, but what they give is no program the ZX81 ` +
            'could run (the check in the report below says why): a name with nothing after it, or noise that ' +
            'passed for a program.', 'error'],
        no_take: [`No take holds ${result.name}. Check that each take is loud enough, and the name under ` +
            '"Advanced".', 'error'],
        tied: [`The takes hold different programs called ${result.name}, as many takes each: add takes of the ` +
            'one you want.', 'error'],
    };
    say_recover(...texts[result.outcome]);
    $('recover-report').textContent = result.report + result.end;
    $('recover-details').open = true;
    if (result.bytes > 0) {
        const data = recover.rebuilder.data(result.bytes);
        recover.url = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
        const link = $('recover-p');
        offer_link(link, recover.url, `${result.name.replace(/[^A-Za-z0-9]/g, '') || 'PROGRAM'}.p`);
        link.textContent = `Download ${link.download}`;
    }
}
