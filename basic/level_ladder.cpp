// The programs of the level ladder. Each clears the screen first: CLS builds
// the display file that this machine's memory calls for, full on a 16K
// machine, collapsed on a 1K one, so PRINT is safe on either although the
// file carries a collapsed one.
#include "basic/level_ladder.h"

#include "basic/program_image.h"

namespace {

// Below this many dB to spare, a tape that plays a little quieter than the
// ladder (an older recording, a deck's head) may not load.
constexpr int FEW_DB_TO_SPARE = 6;

// The screen's width less one: a line of 32 characters would leave the print
// position at the end of the row, so each line printed is shorter.
constexpr std::size_t SCREEN_LINE = 31;

// text cut at spaces into lines of at most SCREEN_LINE characters.
std::vector<std::string> screen_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > SCREEN_LINE) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::vector<std::uint8_t> print_body(const std::string& text)
{
    std::vector<std::uint8_t> body{CODE_PRINT};
    std::string bad_character;
    quoted_text(text, body, bad_character);
    return body;
}

} // namespace

int ladder_step_db(int step)
{
    if (step < 0 || step >= LADDER_STEPS)
        return -1;
    return LADDER_QUIETEST_DB - step * LADDER_STEP_DB;
}

std::string ladder_step_name(int step)
{
    const int db = ladder_step_db(step);
    return db < 0 ? std::string() : "VOL" + std::to_string(db);
}

std::vector<std::string> ladder_step_texts(int step)
{
    const int db = ladder_step_db(step);
    const std::string spare = std::to_string(db);
    if (db < 0)
        return {};
    if (db == 0)
        return {"LOADED AT FULL SCALE, THE LOUDEST STEP.",
                "ONLY THE LOUDEST STEP LOADED, SO NOTHING IS TO SPARE. TURN THE VOLUME UP, THEN LOAD AGAIN "
                "AND PLAY THE LADDER."};
    if (db == LADDER_QUIETEST_DB)
        return {"LOADED AT " + spare + " DB BELOW FULL SCALE, THE QUIETEST STEP.",
                "TAPES AT FULL SCALE HAVE " + spare +
                    " DB OR MORE TO SPARE. KEEP THIS VOLUME, OR TURN IT DOWN A LITTLE IF A TAPE FAILS."};
    if (db < FEW_DB_TO_SPARE)
        return {"LOADED AT " + spare + " DB BELOW FULL SCALE.",
                "TAPES AT FULL SCALE HAVE ONLY " + spare +
                    " DB TO SPARE. TURN THE VOLUME UP A LITTLE, THEN LOAD AGAIN AND PLAY THE LADDER."};
    return {"LOADED AT " + spare + " DB BELOW FULL SCALE.",
            "TAPES AT FULL SCALE HAVE " + spare + " DB TO SPARE. KEEP THIS VOLUME."};
}

std::vector<std::uint8_t> ladder_step_program(int step)
{
    const std::vector<std::string> texts = ladder_step_texts(step);
    if (texts.empty())
        return {};
    std::vector<basic_line> lines{{10, {CODE_CLS}}};
    unsigned number = 20;
    for (const std::string& text : texts) {
        if (number > 20) {
            lines.push_back({number, {CODE_PRINT}}); // an empty row between texts
            number += 10;
        }
        for (const std::string& line : screen_lines(text)) {
            lines.push_back({number, print_body(line)});
            number += 10;
        }
    }
    return program_image(lines, true);
}
