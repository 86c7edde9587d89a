// TZX, version 1.20, all numbers little-endian, every length in T-states of
// a 3.5 MHz clock. The file starts "ZXTape!", 0x1A, the major and minor
// version; then blocks, each an ID byte and its body. A ZX81 program is a
// generalised data block (0x19): DWORD length of the rest, WORD pause after
// it in ms, DWORD TOTP and BYTEs NPP and ASP of the pilot (none for the
// ZX81), DWORD TOTD (data symbols), BYTE NPD (the most pulses of a symbol),
// BYTE ASD (symbols in the alphabet), then the pilot's table and stream when
// TOTP > 0, then ASD definitions of a flags BYTE and NPD WORD pulse lengths
// (a symbol of fewer pulses ends with a 0), then the data stream, a bit per
// symbol when ASD is 2, most significant first. Its data is what the
// machine's SAVE sends after its silence: the name, then the P-file. Pauses
// (0x20), groups (0x21, 0x22), texts (0x30), archive information (0x32) and
// the hardware (0x33) come around it; every other block is skipped by its
// length, and one whose length cannot be known ends the reading.
#include "tapefile/tzx_file.h"

#include <algorithm>
#include <cmath>

#include "common/report.h"
#include "tapefile/messages.h"

namespace {

constexpr std::uint8_t HEADER[] = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A};
constexpr std::uint8_t MAJOR = 1;
constexpr std::uint8_t MINOR = 20;
constexpr std::uint8_t GENERALISED_DATA = 0x19;
constexpr std::uint8_t PAUSE = 0x20;
constexpr std::uint8_t JUMP = 0x23;
constexpr std::uint8_t LOOP_START = 0x24;
constexpr std::uint8_t LOOP_END = 0x25;
constexpr std::uint8_t CALL = 0x26;
constexpr std::uint8_t RETURN = 0x27;
constexpr std::uint8_t SET_LEVEL = 0x2B;
constexpr std::uint8_t TEXT = 0x30;
constexpr std::uint8_t ARCHIVE_INFO = 0x32;
constexpr std::size_t GENERALISED_HEAD = 14; // pause to ASD
constexpr std::uint8_t NAME_END = 0x80;
constexpr std::size_t LONGEST_NAME = 127;
constexpr std::uint16_t PAUSE_AFTER_LAST_MS = 1000;

// The bounds of reading a TZX, so that what it costs is bounded by the
// file whatever its blocks say: a pilot tone of more pulses than a tape of
// hours holds is refused; the flow is followed for at most as many blocks
// as the largest file holds, and for programs that hold at most four times
// the largest file in memory (each program counted with what its record
// costs besides its bytes); and at most so many notes are kept. A file is
// read for at most MOST_BLOCKS blocks: the index of where each starts is
// the one cost of the reading that grows with a file of tiny blocks (a
// file of 16 MiB of loop ends would need 64 MiB for it).
constexpr std::uint64_t LONGEST_PILOT_PULSES = std::uint64_t{1} << 24;
constexpr std::size_t MOST_BLOCKS = std::size_t{1} << 20;
constexpr std::uint64_t MOST_PLAYED = std::uint64_t{16} * 1024 * 1024;
constexpr std::uint64_t MOST_HELD = std::uint64_t{64} * 1024 * 1024;
constexpr std::uint64_t ENTRY_COST = 256;
constexpr std::size_t MOST_NOTES = 256;

// The ZX81's pulses, in T-states of 3.5 MHz.
constexpr std::uint16_t HIGH_T = 530;
constexpr std::uint16_t LOW_T = 520;
constexpr std::uint16_t AFTER_T = 4689;
constexpr std::uint8_t MOST_PULSES = 18; // a 1: nine high, eight low between, one after

// The machine's timing: a T-state of 3.5 MHz is 3.25 / 3.5 of the ZX81's;
// in a bit it polls every 50.5 cycles and ends the bit after 26 silent
// polls; between bits it gives up after 256 polls of 68 cycles.
constexpr double MACHINE_PER_T = 3.25 / 3.5;
constexpr double CYCLES_PER_POLL = 50.5;
constexpr double SILENT_POLLS = 26.0;
constexpr double TIME_OUT_CYCLES = 256.0 * 68.0;
constexpr double CLOCK_KHZ = 3250.0;
constexpr unsigned WINDOWS[2][2] = {{63, 148}, {149, 276}};

std::uint32_t word_at(const std::uint8_t* p)
{
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t triple_at(const std::uint8_t* p)
{
    return word_at(p) | static_cast<std::uint32_t>(p[2]) << 16;
}

std::uint32_t dword_at(const std::uint8_t* p)
{
    return triple_at(p) | static_cast<std::uint32_t>(p[3]) << 24;
}

void put_word(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_dword(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    put_word(bytes, value & 0xFFFF);
    put_word(bytes, value >> 16);
}

// The length of the body of a block whose body starts at p, with available
// bytes of it in the file; false when its type's length cannot be known.
// Blocks of a fixed length, or one that stands in the block.
bool body_length(std::uint8_t id, const std::uint8_t* p, std::size_t available, std::uint64_t& length)
{
    const auto need = [&](std::size_t count) { return available >= count; };
    switch (id) {
    case 0x10: length = need(4) ? 4 + word_at(p + 2) : 4; return true;            // standard speed data
    case 0x11: length = need(18) ? 18 + std::uint64_t{triple_at(p + 15)} : 18; return true; // turbo speed data
    case 0x12: length = 4; return true;                                            // pure tone
    case 0x13: length = need(1) ? 1 + 2 * std::uint64_t{p[0]} : 1; return true;   // pulse sequence
    case 0x14: length = need(10) ? 10 + std::uint64_t{triple_at(p + 7)} : 10; return true; // pure data
    case 0x15: length = need(8) ? 8 + std::uint64_t{triple_at(p + 5)} : 8; return true;   // direct recording
    case 0x18:                                                                     // CSW recording
    case 0x19:                                                                     // generalised data
    case 0x2A:                                                                     // stop the tape if in 48K mode
    case 0x2B: length = need(4) ? 4 + std::uint64_t{dword_at(p)} : 4; return true; // set signal level
    case 0x20:                                                                     // pause
    case 0x23:                                                                     // jump
    case 0x24: length = 2; return true;                                            // loop start
    case 0x21:                                                                     // group start
    case 0x30: length = need(1) ? 1 + std::uint64_t{p[0]} : 1; return true;       // text description
    case 0x22:                                                                     // group end
    case 0x25:                                                                     // loop end
    case 0x27: length = 0; return true;                                            // return from a sequence
    case 0x26: length = need(2) ? 2 + 2 * std::uint64_t{word_at(p)} : 2; return true; // call sequence
    case 0x28:                                                                     // select block
    case 0x32: length = need(2) ? 2 + std::uint64_t{word_at(p)} : 2; return true; // archive info
    case 0x31: length = need(2) ? 2 + std::uint64_t{p[1]} : 2; return true;       // message
    case 0x33: length = need(1) ? 1 + 3 * std::uint64_t{p[0]} : 1; return true;   // hardware type
    case 0x35: length = need(20) ? 20 + std::uint64_t{dword_at(p + 16)} : 20; return true; // custom information
    case 0x34: length = 8; return true;                                            // emulation information
    case 0x40: length = need(4) ? 4 + std::uint64_t{triple_at(p + 1)} : 4; return true; // snapshot
    case 0x5A: length = 9; return true;                                            // glue of joined files
    default: return false;
    }
}

// The symbols of a generalised data block, read at p; false when they do
// not fit in end.
bool read_symbols(const std::uint8_t*& p, const std::uint8_t* end, unsigned count, unsigned most,
                  std::vector<tape_symbol>& symbols)
{
    for (unsigned s = 0; s < count; ++s) {
        if (static_cast<std::size_t>(end - p) < 1 + 2 * std::size_t{most})
            return false;
        tape_symbol symbol;
        symbol.start = static_cast<std::uint8_t>(p[0] & 3);
        for (unsigned i = 0; i < most; ++i) {
            const std::uint16_t pulse = static_cast<std::uint16_t>(word_at(p + 1 + 2 * i));
            if (pulse == 0)
                break;
            symbol.pulses.push_back(pulse);
        }
        p += 1 + 2 * std::size_t{most};
        symbols.push_back(std::move(symbol));
    }
    return true;
}

// The pilot's runs, read at p: a symbol's number and how often it is played.
// Returns the pulses the tone has in all (at most 2^64 - 1).
std::uint64_t read_pilot_runs(const std::uint8_t* p, std::uint32_t count, const std::vector<tape_symbol>& symbols,
                              std::vector<pilot_run>& runs)
{
    std::uint64_t pulses = 0;
    for (std::uint32_t i = 0; i < count; ++i, p += 3) {
        const pilot_run run{p[0], static_cast<std::uint16_t>(word_at(p + 1))};
        if (run.symbol >= symbols.size() || symbols[run.symbol].pulses.empty() || run.repeat == 0)
            continue; // plays no pulse
        runs.push_back(run);
        pulses += std::uint64_t{run.repeat} * symbols[run.symbol].pulses.size();
    }
    return pulses;
}

// A generalised data block's program, from its body (after the length);
// number is the program's on the tape, block the block's in the file.
// Returns false with why the block cannot be read in error.
bool read_generalised(const std::uint8_t* p, const std::uint8_t* end, unsigned number, unsigned block,
                      tape_entry& entry, std::string& error)
{
    const std::uint8_t* const body = p;
    const auto too_short = [&] {
        error = message_text(TZX_SHORT_BLOCK, block, GENERALISED_DATA, static_cast<unsigned long long>(end - body));
        return false;
    };
    if (end - p < static_cast<std::ptrdiff_t>(GENERALISED_HEAD))
        return too_short();
    entry.pause_ms = word_at(p);
    const std::uint32_t pilot_symbols = dword_at(p + 2);
    const unsigned pilot_most = p[6];
    const unsigned pilot_kinds = p[7] == 0 ? 256 : p[7];
    const std::uint64_t data_symbols = dword_at(p + 8);
    const unsigned data_most = p[12];
    const unsigned data_kinds = p[13] == 0 ? 256 : p[13];
    p += GENERALISED_HEAD;
    using ull = unsigned long long;
    if (pilot_symbols > 0) {
        const std::uint64_t stream = 3 * std::uint64_t{pilot_symbols};
        if (!read_symbols(p, end, pilot_kinds, pilot_most, entry.pulses.pilot) || static_cast<std::uint64_t>(end - p) < stream) {
            return too_short();
        }
        const std::uint64_t pulses = read_pilot_runs(p, pilot_symbols, entry.pulses.pilot, entry.pulses.pilot_runs);
        if (pulses > LONGEST_PILOT_PULSES) {
            error = message_text(TZX_BAD_DATA, block, message_text(TZX_LONG_PILOT, static_cast<ull>(pulses)).c_str());
            return false;
        }
        p += stream;
    }
    if (data_kinds != 2) {
        error = message_text(TZX_BAD_DATA, block, message_text(TZX_NO_SYMBOLS, data_kinds).c_str());
        return false;
    }
    if (!read_symbols(p, end, data_kinds, data_most, entry.pulses.symbols)) {
        return too_short();
    }
    if (data_symbols > static_cast<std::uint64_t>(end - p) * 8) {
        error = message_text(TZX_BAD_DATA, block, message_text(TZX_HUGE_DATA, static_cast<ull>(data_symbols)).c_str());
        return false;
    }
    if (data_symbols % 8 != 0) {
        error = message_text(TZX_BAD_DATA, block, message_text(TZX_NOT_BYTES, static_cast<ull>(data_symbols)).c_str());
        return false;
    }
    const std::uint8_t* data = p;
    const std::size_t count = static_cast<std::size_t>(data_symbols / 8);
    std::size_t at = 0;
    while (at < count && entry.name.size() < LONGEST_NAME) {
        entry.name.push_back(data[at++]);
        if (entry.name.back() & NAME_END)
            break;
    }
    if (entry.name.empty() || !(entry.name.back() & NAME_END)) {
        error = message_text(TAPE_ENDLESS_NAME, number);
        return false;
    }
    if (!read_p_file_at(data + at, count - at, number, entry.data, error))
        return false;
    entry.surplus = count - at - entry.data.size();
    return true;
}

// Whether a block's symbols are the ZX81's own, as its SAVE makes them,
// with no tone before them: such a block is kept as a P-file is.
bool zx81_own(const tape_entry& entry)
{
    const std::vector<tape_symbol> own = zx81_symbols();
    return entry.pulses.pilot_runs.empty() && entry.pulses.symbols.size() == 2 && entry.pulses.symbols[0].pulses == own[0].pulses &&
           entry.pulses.symbols[1].pulses == own[1].pulses && entry.pulses.symbols[0].start == 3 && entry.pulses.symbols[1].start == 3;
}

// The level of the line after the symbol, played from the level before it.
bool level_after(const tape_symbol& symbol, bool before)
{
    if (symbol.pulses.empty())
        return before;
    return symbol_start_level(symbol.start, before) != (symbol.pulses.size() % 2 == 0);
}

// The level of the line after a program's block, played from the level
// before it: the tone, then the name and the data.
bool level_after_block(const tape_entry& entry)
{
    bool level = entry.pulses.starts_high;
    // A symbol maps the level before it to the one after it by a constant,
    // by keeping it or by turning it over: played n times it does what it
    // does played once or twice, as n is odd or even.
    for (const pilot_run& run : entry.pulses.pilot_runs) {
        for (unsigned i = 0; i < 1u + (run.repeat - 1u) % 2u; ++i)
            level = level_after(entry.pulses.pilot[run.symbol], level);
    }
    if (entry.pulses.symbols.size() < 2)
        return level;
    for (const std::vector<std::uint8_t>* bytes : {&entry.name, &entry.data}) {
        for (const std::uint8_t byte : *bytes) {
            for (int bit = 7; bit >= 0; --bit)
                level = level_after(entry.pulses.symbols[(byte >> bit) & 1], level);
        }
    }
    return level;
}

// The text of a text block's body, each control character shown as \xHH:
// those of ASCII and DEL, and those of the C1 set, raw (0x80 to 0x9F) or in
// UTF-8 (0xC2 0x80 to 0xC2 0x9F), as a terminal would obey any of them.
// Other UTF-8 passes as it is; a byte that is no UTF-8 is shown as \xHH too.
std::string text_of(const std::uint8_t* p, std::size_t length)
{
    std::string text;
    const auto show = [&](std::uint8_t byte) { text += message_text("\\x%02X", static_cast<unsigned>(byte)); };
    for (std::size_t i = 0; i < length;) {
        const std::uint8_t byte = p[i];
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F)
                show(byte);
            else
                text += static_cast<char>(byte);
            ++i;
            continue;
        }
        const std::size_t size = byte >= 0xF0 && byte <= 0xF4 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 && byte < 0xE0 ? 2 : 0;
        bool whole = size > 0 && i + size <= length;
        for (std::size_t k = 1; whole && k < size; ++k)
            whole = (p[i + k] & 0xC0) == 0x80;
        if (!whole) {
            show(byte);
            ++i;
        } else if (byte == 0xC2 && p[i + 1] < 0xA0) {
            show(byte);
            show(p[i + 1]);
            i += 2;
        } else {
            text.append(reinterpret_cast<const char*>(p + i), size);
            i += size;
        }
    }
    return text;
}

// The blocks of a TZX, where each starts in the file, as far as their
// lengths can be known and lie within the file.
struct tzx_blocks {
    std::vector<std::uint32_t> starts; // offsets of the blocks' IDs (a file holds at most 16 MiB)
    std::string fault;                 // why the next block cannot be read; empty: the file ends after the last
    std::uint64_t fault_at = 0;        // and where it starts
    bool cut = false;                  // the file holds more than MOST_BLOCKS blocks: the rest is not read
    std::uint64_t cut_at = 0;          // where the first block not read starts
};

tzx_blocks find_blocks(const std::vector<std::uint8_t>& bytes)
{
    tzx_blocks blocks;
    const std::uint8_t* const start = bytes.data();
    const std::uint8_t* const end = start + bytes.size();
    const std::uint8_t* p = start + sizeof HEADER + 2;
    while (p < end) {
        if (blocks.starts.size() == MOST_BLOCKS) {
            blocks.cut = true;
            blocks.cut_at = static_cast<std::uint64_t>(p - start);
            break;
        }
        const unsigned number = static_cast<unsigned>(blocks.starts.size() + 1);
        const std::uint8_t id = *p;
        std::uint64_t length = 0;
        const std::size_t available = static_cast<std::size_t>(end - p - 1);
        // A block the table lacks starts with its length, as every block
        // since version 1.10 does.
        if (!body_length(id, p + 1, available, length))
            length = available >= 4 ? 4 + std::uint64_t{dword_at(p + 1)} : 4;
        if (length > available) {
            blocks.fault = message_text(TZX_PAST_END, number, id);
            blocks.fault_at = static_cast<std::uint64_t>(p - start);
            break;
        }
        blocks.starts.push_back(static_cast<std::uint32_t>(p - start));
        p += 1 + length;
    }
    return blocks;
}

// A note, as long as there is room for more.
void add_note(tape_file& file, unsigned block, std::string note)
{
    if (file.notes.size() < MOST_NOTES)
        file.notes.push_back(std::move(note));
    else if (file.notes.size() == MOST_NOTES)
        file.notes.push_back(message_text(NOTE_MORE, block));
}

// Where a player is in the tape's flow: a loop under way, a call sequence
// under way, and what it has played.
struct tzx_flow {
    std::uint64_t loop_first = 0;   // the block after the loop's start
    std::uint32_t loop_left = 0;    // repetitions still to play after this one; 0: no loop
    std::uint64_t call_block = 0;   // the block of the call sequence under way
    std::uint32_t call_next = 0;    // the call to make after the next return
    bool calling = false;           // a called sequence is playing
    std::uint64_t played = 0;       // blocks played
    std::uint64_t held = 0;         // bytes held by the programs read
};

// The block a flow block leads to, offset blocks from block; false outside
// the file (just past its last block is its end), with where it leads in
// outside.
bool flow_target(std::uint64_t block, std::int32_t offset, std::uint64_t count, std::uint64_t& target,
                 std::int64_t& outside)
{
    const std::int64_t to = static_cast<std::int64_t>(block) + offset;
    outside = to;
    if (to < 0 || static_cast<std::uint64_t>(to) > count)
        return false;
    target = static_cast<std::uint64_t>(to);
    return true;
}

std::int32_t signed_word_at(const std::uint8_t* p)
{
    const std::uint32_t word = word_at(p);
    return word < 0x8000 ? static_cast<std::int32_t>(word) : static_cast<std::int32_t>(word) - 0x10000;
}

} // namespace

std::vector<tape_symbol> zx81_symbols()
{
    std::vector<tape_symbol> symbols(2);
    for (int value = 0; value < 2; ++value) {
        const int highs = value ? 9 : 4;
        for (int i = 0; i < highs; ++i) {
            symbols[static_cast<std::size_t>(value)].pulses.push_back(HIGH_T);
            symbols[static_cast<std::size_t>(value)].pulses.push_back(i + 1 < highs ? LOW_T : AFTER_T);
        }
    }
    return symbols;
}

std::string zx81_unplayable(const std::vector<tape_symbol>& symbols, bool before)
{
    for (unsigned value = 0; value < 2 && value < symbols.size(); ++value) {
        const tape_symbol& symbol = symbols[value];
        // The first pulse starts as the symbol says from the level before
        // it; the line turns over on every pulse from there. The burst runs
        // to the end of the last high pulse, and the silence after it to the
        // symbol's end.
        const bool first_high = symbol_start_level(symbol.start, before);
        double burst = 0.0;
        double after = 0.0;
        double elapsed = 0.0;
        for (std::size_t i = 0; i < symbol.pulses.size(); ++i) {
            elapsed += symbol.pulses[i];
            const bool high = (i % 2 == 0) == first_high;
            if (high) {
                burst = elapsed;
                after = 0.0;
            } else {
                after += symbol.pulses[i];
            }
        }
        const double polls = burst * MACHINE_PER_T / CYCLES_PER_POLL + SILENT_POLLS;
        if (polls < WINDOWS[value][0] || polls > WINDOWS[value][1])
            return message_text(NOT_ZX81_SHAPE, value, static_cast<unsigned>(std::lround(polls)), WINDOWS[value][0],
                                WINDOWS[value][1]);
        const double after_cycles = after * MACHINE_PER_T;
        if (after_cycles < SILENT_POLLS * CYCLES_PER_POLL || after_cycles > SILENT_POLLS * CYCLES_PER_POLL + TIME_OUT_CYCLES)
            return message_text(NOT_ZX81_GAP, value, after_cycles / CLOCK_KHZ);
    }
    return std::string();
}

bool read_tzx(const std::vector<std::uint8_t>& bytes, tape_file& file, std::string& error, std::uint64_t& fault_at,
              std::size_t most)
{
    if (bytes.size() < sizeof HEADER + 2 || !std::equal(HEADER, HEADER + sizeof HEADER, bytes.begin())) {
        error = TZX_HEADER;
        return false;
    }
    if (bytes[sizeof HEADER] != MAJOR) {
        error = message_text(TZX_VERSION, bytes[sizeof HEADER], bytes[sizeof HEADER + 1]);
        return false;
    }
    const tzx_blocks blocks = find_blocks(bytes);
    const std::uint64_t count = blocks.starts.size();
    if (blocks.cut)
        add_note(file, static_cast<unsigned>(count + 1), message_text(NOTE_BLOCKS, static_cast<unsigned>(count + 1)));
    tzx_flow flow;
    bool level = false; // a player starts with the line low
    // The blocks are played as a player plays them: jumps, loops and calls
    // followed, up to a bound that no tape played straight reaches.
    for (std::uint64_t block = 0; block < count;) {
        const unsigned number = static_cast<unsigned>(block + 1);
        if (++flow.played > MOST_PLAYED || flow.held > MOST_HELD) {
            add_note(file, number, message_text(NOTE_BOUND, number));
            return true;
        }
        const std::uint8_t* const p = bytes.data() + blocks.starts[block];
        const std::uint8_t id = p[0];
        const std::uint8_t* const body = p + 1;
        const std::uint64_t next = block + 1;
        const std::uint8_t* const body_end = block + 1 < count ? bytes.data() + blocks.starts[block + 1]
                                                               : bytes.data() + (blocks.cut ? blocks.cut_at
                                                                                 : blocks.fault.empty() ? bytes.size()
                                                                                                        : blocks.fault_at);
        std::uint64_t target = next;
        std::int64_t outside = 0;
        bool inside = true;
        switch (id) {
        case GENERALISED_DATA: {
            tape_entry entry;
            entry.pulses.starts_high = level;
            if (!read_generalised(body + 4, body_end, static_cast<unsigned>(file.programs.size() + file.left_out + 1), number, entry,
                                  error)) {
                fault_at = blocks.starts[block];
                return false;
            }
            level = entry.pause_ms > 0 ? false : level_after_block(entry);
            if (zx81_own(entry))
                entry.pulses.symbols.clear();
            else
                entry.not_zx81 = zx81_unplayable(entry.pulses.symbols, entry.pulses.starts_high);
            // A program left out counts as held: what reading it costs is
            // bounded as if it were kept.
            flow.held += ENTRY_COST + entry.name.size() + entry.data.size() + 3 * entry.pulses.pilot_runs.size();
            if (file.programs.size() < most)
                file.programs.push_back(std::move(entry));
            else
                ++file.left_out;
            break;
        }
        case PAUSE: {
            const std::uint32_t pause = word_at(body);
            if (pause == 0)
                add_note(file, number, message_text(NOTE_STOP, number));
            else if (!file.programs.empty() && file.left_out == 0)
                file.programs.back().pause_ms = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(std::uint64_t{file.programs.back().pause_ms} + pause, UINT32_MAX));
            level = false;
            break;
        }
        case JUMP: inside = flow_target(block, signed_word_at(body), count, target, outside); break;
        case LOOP_START:
            flow.loop_first = next;
            flow.loop_left = word_at(body) > 0 ? word_at(body) - 1 : 0;
            break;
        case LOOP_END:
            if (flow.loop_left > 0) {
                --flow.loop_left;
                target = flow.loop_first;
            }
            break;
        case CALL:
            // A call inside a called sequence is not followed: sequences do
            // not nest.
            if (!flow.calling && word_at(body) > 0) {
                flow.calling = true;
                flow.call_block = block;
                flow.call_next = 1;
                inside = flow_target(block, signed_word_at(body + 2), count, target, outside);
            }
            break;
        case RETURN:
            if (flow.calling) {
                const std::uint8_t* call = bytes.data() + blocks.starts[flow.call_block];
                if (flow.call_next < word_at(call + 1)) {
                    inside = flow_target(flow.call_block, signed_word_at(call + 3 + 2 * flow.call_next), count, target, outside);
                    ++flow.call_next;
                } else {
                    flow.calling = false;
                    target = flow.call_block + 1;
                }
            }
            break;
        case SET_LEVEL:
            // Its length, then the level: a block of length 0 holds none.
            if (dword_at(body) > 0)
                level = body[4] != 0;
            break;
        case TEXT: add_note(file, number, message_text(NOTE_TEXT, text_of(body + 1, body[0]).c_str())); break;
        case 0x21: case 0x22: case ARCHIVE_INFO: case 0x33: break; // groups, archive information, hardware
        default:
            // Another machine's block: a player ends it with the line low.
            add_note(file, number, message_text(NOTE_SKIPPED, number, id));
            level = false;
            break;
        }
        if (!inside) {
            error = message_text(TZX_JUMP_OUTSIDE, number, id, static_cast<long long>(outside) + 1);
            fault_at = blocks.starts[block];
            return false;
        }
        block = target;
        if (block == count && flow.calling) {
            // A called sequence that runs off the end of the tape ends it.
            break;
        }
    }
    if (!blocks.fault.empty()) {
        error = blocks.fault;
        fault_at = blocks.fault_at;
        return false;
    }
    return true;
}

std::vector<std::uint8_t> write_tzx(const std::vector<tape_entry>& programs, const std::string& description)
{
    std::vector<std::uint8_t> bytes(HEADER, HEADER + sizeof HEADER);
    bytes.push_back(MAJOR);
    bytes.push_back(MINOR);
    if (!description.empty()) {
        const std::size_t length = std::min<std::size_t>(description.size(), 255);
        bytes.push_back(TEXT);
        bytes.push_back(static_cast<std::uint8_t>(length));
        bytes.insert(bytes.end(), description.begin(), description.begin() + static_cast<std::ptrdiff_t>(length));
    }
    const std::vector<tape_symbol> symbols = zx81_symbols();
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const tape_entry& entry = programs[i];
        std::vector<std::uint8_t> data = entry.name;
        data.insert(data.end(), entry.data.begin(), entry.data.end());
        bytes.push_back(GENERALISED_DATA);
        put_dword(bytes, static_cast<std::uint32_t>(GENERALISED_HEAD + 2 * (1 + 2 * MOST_PULSES) + data.size()));
        const std::uint32_t pause = i + 1 < programs.size() || entry.pause_ms > 0 ? entry.pause_ms : PAUSE_AFTER_LAST_MS;
        put_word(bytes, std::min<std::uint32_t>(pause, LONGEST_TZX_PAUSE_MS));
        put_dword(bytes, 0);  // TOTP: no pilot
        bytes.push_back(0);   // NPP
        bytes.push_back(0);   // ASP
        put_dword(bytes, static_cast<std::uint32_t>(8 * data.size())); // TOTD: a symbol per bit
        bytes.push_back(MOST_PULSES);
        bytes.push_back(2);   // ASD: a 0 and a 1
        for (const tape_symbol& symbol : symbols) {
            bytes.push_back(3); // start high
            for (std::size_t k = 0; k < MOST_PULSES; ++k)
                put_word(bytes, k < symbol.pulses.size() ? symbol.pulses[k] : 0);
        }
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    return bytes;
}
