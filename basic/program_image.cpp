// The P-file of a program made here. The system variables are those of a
// machine that was switched on, had the lines typed in and ran SAVE as a
// direct command: the same layout as examples/hello.p, where each one is
// explained.
#include "basic/program_image.h"

#include "common/zx81_characters.h"

namespace {

constexpr unsigned FILE_START = 0x4009;    // VERSN, the first byte of a P-file
constexpr unsigned PROGRAM_START = 0x407D; // the first line, after the system variables
constexpr unsigned MEMBOT = 0x405D;        // the calculator's memory
constexpr unsigned DISPLAY_BYTES = 25;     // a collapsed display file: a NEWLINE, then one per empty line
constexpr unsigned EDIT_LINE_BYTES = 9;    // SAVE, a quoted name of five and NEWLINE: past E_LINE while SAVE runs

// Offsets in the file of the system variables that depend on the program.
constexpr std::size_t E_PPC_OFFSET = 0x01;
constexpr std::size_t D_FILE_OFFSET = 0x03;
constexpr std::size_t DF_CC_OFFSET = 0x05;
constexpr std::size_t VARS_OFFSET = 0x07;
constexpr std::size_t E_LINE_OFFSET = 0x0B;
constexpr std::size_t CH_ADD_OFFSET = 0x0D;
constexpr std::size_t STKBOT_OFFSET = 0x11;
constexpr std::size_t STKEND_OFFSET = 0x13;
constexpr std::size_t NXTLIN_OFFSET = 0x20;

// The system variables from VERSN to the two spare bytes before the program;
// the words above are filled in for each program.
constexpr std::uint8_t SYSTEM_VARIABLES[PROGRAM_START - FILE_START] = {
    0x00,                                     // VERSN
    0x00, 0x00,                               // E_PPC
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // D_FILE, DF_CC, VARS
    0x00, 0x00,                               // DEST
    0x00, 0x00, 0x00, 0x00,                   // E_LINE, CH_ADD
    0x00, 0x00,                               // X_PTR
    0x00, 0x00, 0x00, 0x00,                   // STKBOT, STKEND
    0x00,                                     // BERG
    MEMBOT & 0xFF, MEMBOT >> 8,               // MEM
    0x00,                                     // spare
    0x02,                                     // DF_SZ
    0x00, 0x00,                               // S_TOP
    0xFF, 0xFF,                               // LAST_K
    0xFF,                                     // DEBOUNCE
    55,                                       // MARGIN, a 50 Hz machine
    0x00, 0x00,                               // NXTLIN
    0x00, 0x00,                               // OLDPPC
    0x00,                                     // FLAGX
    0x00, 0x00,                               // STRLEN
    0x00, 0x00,                               // T_ADDR
    0x00, 0x00,                               // SEED
    0x48, 0xF4,                               // FRAMES
    0x00, 0x00,                               // COORDS
    0xBC,                                     // PR_CC
    0x21, 0x18,                               // S_POSN
    0x40,                                     // CDFLAG: SLOW wanted
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // PRBUFF: 32 spaces
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    CODE_NEWLINE,                             // and its NEWLINE
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // MEMBOT: six numbers of 5 bytes
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    0x00, 0x00,                               // spare
};

void put_word(std::vector<std::uint8_t>& file, std::size_t offset, unsigned value)
{
    file[offset] = static_cast<std::uint8_t>(value & 0xFF);
    file[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

} // namespace

std::vector<std::uint8_t> program_image(const std::vector<basic_line>& lines, bool starts_itself)
{
    std::vector<std::uint8_t> file(std::begin(SYSTEM_VARIABLES), std::end(SYSTEM_VARIABLES));
    for (const basic_line& line : lines) {
        const std::size_t length = line.body.size() + 1;
        file.push_back(static_cast<std::uint8_t>(line.number >> 8));
        file.push_back(static_cast<std::uint8_t>(line.number & 0xFF));
        file.push_back(static_cast<std::uint8_t>(length & 0xFF));
        file.push_back(static_cast<std::uint8_t>(length >> 8));
        file.insert(file.end(), line.body.begin(), line.body.end());
        file.push_back(CODE_NEWLINE);
    }
    const unsigned d_file = FILE_START + static_cast<unsigned>(file.size());
    file.insert(file.end(), DISPLAY_BYTES, CODE_NEWLINE);
    file.push_back(CODE_VARIABLES_END);
    const unsigned e_line = FILE_START + static_cast<unsigned>(file.size());

    put_word(file, E_PPC_OFFSET, lines.empty() ? 0 : lines.back().number);
    put_word(file, D_FILE_OFFSET, d_file);
    put_word(file, DF_CC_OFFSET, d_file + 1);
    put_word(file, VARS_OFFSET, d_file + DISPLAY_BYTES);
    put_word(file, E_LINE_OFFSET, e_line);
    put_word(file, CH_ADD_OFFSET, e_line + EDIT_LINE_BYTES - 1);
    put_word(file, STKBOT_OFFSET, e_line + EDIT_LINE_BYTES);
    put_word(file, STKEND_OFFSET, e_line + EDIT_LINE_BYTES);
    put_word(file, NXTLIN_OFFSET, starts_itself && !lines.empty() ? PROGRAM_START : d_file);
    return file;
}

bool quoted_text(const std::string& text, std::vector<std::uint8_t>& codes, std::string& bad_character)
{
    if (text.find('"') != std::string::npos) {
        bad_character.assign(1, '"');
        return false;
    }
    std::vector<std::uint8_t> name;
    if (!encode_name(text, name, bad_character))
        return false;
    if (!name.empty())
        name.back() = static_cast<std::uint8_t>(name.back() & ~NAME_END_FLAG);
    codes.push_back(CODE_QUOTE);
    codes.insert(codes.end(), name.begin(), name.end());
    codes.push_back(CODE_QUOTE);
    return true;
}
