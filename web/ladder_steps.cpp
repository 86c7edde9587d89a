// The level ladder's programs for the page's Save part, as plain C functions
// of the listener module: how many steps there are, and each step's
// attenuation, name and P-file. The page makes each step's tape with
// zx81save at its level.
#include <cstdint>
#include <string>
#include <vector>

#include "basic/level_ladder.h"

namespace {

// The last step's program handed out; valid until the next call.
std::vector<std::uint8_t> step_program;
std::string step_name;

} // namespace

extern "C" {

int ladder_steps()
{
    return LADDER_STEPS;
}

// The step's attenuation in dB below full scale, or -1 for no such step.
int ladder_db(int step)
{
    return ladder_step_db(step);
}

// The step's name on tape, as text (empty for no such step).
const char* ladder_name(int step)
{
    step_name = ladder_step_name(step);
    return step_name.c_str();
}

// Makes the step's P-file; returns its length (0 for no such step). Its
// bytes are at ladder_program_data() until the next call.
unsigned ladder_program(int step)
{
    step_program = ladder_step_program(step);
    return static_cast<unsigned>(step_program.size());
}

const std::uint8_t* ladder_program_data()
{
    return step_program.data();
}

} // extern "C"
