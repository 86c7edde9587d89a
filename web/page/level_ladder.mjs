// The level ladder as a tape of several programs: the same small program at
// steps from 24 dB below full scale up to full scale, quietest first, each
// step's stream made by zx81save and then turned down by its step. Played
// into the ZX81 after LOAD "", the first step its EAR reads at this volume
// loads and says on the screen which one it was. Nothing here needs a
// document.

import { SILENCE } from './sound_bytes.mjs';

// The name the ladder goes by, as a tape file's: its WAV and raw sound are
// named after it.
export const LADDER_FILE = 'level-ladder.p81';

// The steps (ladder_programs' list) as read_tape_file gives a .p81's
// programs, each with the attenuation its stream is made at.
export function ladder_tape(steps) {
    return {
        kind: 'p81',
        programs: steps.map((step) => ({
            name: step.name,
            length: step.bytes.length,
            surplus: 0,
            pause_ms: 0,
            not_zx81: '',
            bytes: step.bytes,
            attenuation_db: step.db,
        })),
        notes: [],
    };
}

// A stream (run_zx81save's result) turned down by db: every sample's distance
// from silence scaled by 10^(-db/20) and rounded, so that the pulses keep
// their shape and the silence stays silence.
export function attenuated(result, db) {
    if (!db)
        return result;
    const gain = 10 ** (-db / 20);
    const chunks = result.chunks.map((chunk) => chunk.map((sample) => SILENCE + Math.round((sample - SILENCE) * gain)));
    return { ...result, chunks };
}
