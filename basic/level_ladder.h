// The level ladder: one small program saved at steps from 24 dB below full
// scale up to full scale, 3 dB apart, quietest first. The user types LOAD ""
// once and plays the ladder; the first step the machine's EAR reads at this
// volume loads, starts by itself and says on the ZX81's screen the step it
// loaded at and what to do. This file makes each step's program and name;
// the page makes each step's tape at its level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int LADDER_QUIETEST_DB = 24; // the first step, in dB below full scale
inline constexpr int LADDER_STEP_DB = 3;      // between one step and the next
inline constexpr int LADDER_STEPS = LADDER_QUIETEST_DB / LADDER_STEP_DB + 1;

// The attenuation of step (0, the quietest, to LADDER_STEPS - 1, full scale)
// in dB below full scale, or -1 for no such step.
int ladder_step_db(int step);

// The name step is saved under: VOL and its attenuation, VOL24 to VOL0.
std::string ladder_step_name(int step);

// What the step's program prints on the ZX81's screen: paragraphs, each
// cut into rows at spaces, with an empty row between them.
std::vector<std::string> ladder_step_texts(int step);

// The step's program as a P-file that starts itself; empty for no such step.
std::vector<std::uint8_t> ladder_step_program(int step);
