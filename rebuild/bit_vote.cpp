// The vote. Each take's bits are spread over the program's bit positions
// where the alignment put its runs; each position is then chosen by the
// takes that read it surely. The name is voted too, since a take is found by
// a name near the one searched for (one bit misheard is no other program);
// a voted code keeps the end mark (bit 7) where the first take has it, so the
// name keeps its length. The bytes the vote leaves open go to the structure
// of the file last.
#include "rebuild/bit_vote.h"

#include <algorithm>

#include "common/zx81_characters.h"
#include "hearing/tape_decoder.h"
#include "rebuild/structure_settling.h"

namespace {

// One take's bits by program position: the value (-1 where it has none)
// and how sure it is.
struct spread_bits {
    std::vector<std::int8_t> value;
    std::vector<float> confidence;
};

// A take's bits spread over the program where its runs lie. The bits of a
// run not sure of its place vote as unsure bits: they may belong a bit or
// two to one side.
spread_bits spread_take(const take_reading& take, const std::vector<std::int64_t>& positions,
                        const std::vector<bool>& sure, std::uint64_t count)
{
    spread_bits spread;
    spread.value.assign(count, -1);
    spread.confidence.assign(count, 0.0f);
    for (std::size_t k = 0; k < take.runs.size(); ++k) {
        if (positions[k] == RUN_LEFT_OUT)
            continue;
        const take_run& run = take.runs[k];
        for (std::size_t i = 0; i < run.count; ++i) {
            const std::uint64_t at = static_cast<std::uint64_t>(positions[k]) + i;
            if (at >= count)
                break;
            const float confidence = take.bits[run.first + i].confidence;
            spread.value[at] = static_cast<std::int8_t>(take.bits[run.first + i].value);
            spread.confidence[at] = sure[k] ? confidence : std::min(confidence, UNSURE_PLACE_CONFIDENCE);
        }
    }
    return spread;
}

struct bit_choice {
    int value = 0;
    bool open = true;
};

// The sure majority (readings of SURE_BIT or more); on a tie, a side at
// least twice as sure as the other; with nothing sure, the likeliest value,
// left open.
bit_choice choose_bit(const std::vector<spread_bits>& takes, std::uint64_t position)
{
    int sure[2] = {0, 0};
    float sure_weight[2] = {0.0f, 0.0f};
    float weak = 0.0f;
    for (const spread_bits& take : takes) {
        const int value = take.value[position];
        if (value < 0)
            continue;
        const float confidence = take.confidence[position];
        if (confidence >= SURE_BIT) {
            ++sure[value];
            sure_weight[value] += confidence;
        } else {
            weak += value ? confidence : -confidence;
        }
    }
    if (sure[0] + sure[1] == 0)
        return {weak > 0.0f ? 1 : 0, true};
    if (sure[0] != sure[1])
        return {sure[1] > sure[0] ? 1 : 0, false};
    if (sure_weight[1] >= 2.0f * sure_weight[0])
        return {1, false};
    if (sure_weight[0] >= 2.0f * sure_weight[1])
        return {0, false};
    return {sure_weight[1] > sure_weight[0] ? 1 : 0, true};
}

recovered_byte choose_byte(const std::vector<spread_bits>& takes, std::uint64_t first)
{
    recovered_byte byte;
    for (std::uint64_t bit = 0; bit < 8; ++bit) {
        const bit_choice choice = choose_bit(takes, first + bit);
        byte.value = static_cast<std::uint8_t>(byte.value << 1 | choice.value);
        byte.open_bits = static_cast<std::uint8_t>(byte.open_bits << 1 | (choice.open ? 1 : 0));
    }
    return byte;
}

// A take's own byte at bit position first: its bits, sure or not.
std::int16_t read_byte(const spread_bits& take, std::uint64_t first)
{
    std::int16_t byte = 0;
    for (std::uint64_t bit = 0; bit < 8; ++bit) {
        const int value = take.value[first + bit];
        if (value < 0)
            return BYTE_LOST;
        byte = static_cast<std::int16_t>(byte << 1 | value);
    }
    return byte;
}

// The length the rebuilt E_LINE gives, or, when it is impossible, the bytes
// that any take read.
std::size_t program_length(const std::vector<spread_bits>& spread, std::uint64_t first, std::uint64_t count)
{
    if (count >= first + SMALLEST_PROGRAM * 8) {
        const std::uint32_t low = choose_byte(spread, first + E_LINE_LOW_OFFSET * 8).value;
        const std::uint32_t high = choose_byte(spread, first + E_LINE_HIGH_OFFSET * 8).value;
        const std::uint32_t e_line = high << 8 | low;
        if (e_line >= PROGRAM_START + SMALLEST_PROGRAM)
            return e_line - PROGRAM_START;
    }
    return count > first ? static_cast<std::size_t>((count - first) / 8) : 0;
}

// The program as the takes give it where the alignment puts their runs,
// before the structure is asked.
program_recovery rebuild(const std::vector<take_reading>& takes, const take_alignment& alignment)
{
    program_recovery recovery;
    const auto first_found = std::find_if(takes.begin(), takes.end(), [](const take_reading& t) { return t.found; });
    if (first_found == takes.end())
        return recovery;
    recovery.found = true;
    recovery.name = first_found->program.name;
    const std::uint64_t data_start = recovery.name.size() * 8;

    // Every position any take read, and room for the longest program.
    std::uint64_t read_until = 0;
    for (std::size_t t = 0; t < takes.size(); ++t) {
        for (std::size_t k = 0; k < takes[t].runs.size(); ++k) {
            if (alignment.run_positions[t][k] != RUN_LEFT_OUT)
                read_until = std::max(read_until, static_cast<std::uint64_t>(alignment.run_positions[t][k]) +
                                                      takes[t].runs[k].count);
        }
    }
    // No program reaches past the top of the address space.
    read_until = std::min<std::uint64_t>(read_until, data_start + (0x10000 - PROGRAM_START) * 8);
    std::vector<spread_bits> spread;
    for (std::size_t t = 0; t < takes.size(); ++t)
        spread.push_back(spread_take(takes[t], alignment.run_positions[t], alignment.run_sure[t], read_until));
    for (std::size_t i = 0; i < recovery.name.size(); ++i) {
        const recovered_byte code = choose_byte(spread, i * 8);
        if (code.open_bits == 0 && ((code.value ^ recovery.name[i]) & NAME_END_FLAG) == 0)
            recovery.name[i] = code.value;
    }
    const std::size_t length = program_length(spread, data_start, read_until);
    const std::uint64_t count = data_start + static_cast<std::uint64_t>(length) * 8;
    for (spread_bits& take : spread) {
        take.value.resize(count, -1);
        take.confidence.resize(count, 0.0f);
    }

    recovery.readings.assign(takes.size(), std::vector<std::int16_t>(length, BYTE_LOST));
    for (std::size_t offset = 0; offset < length; ++offset) {
        const std::uint64_t first = data_start + offset * 8;
        recovered_byte byte = choose_byte(spread, first);
        bool alike = true;
        for (std::size_t t = 0; t < takes.size(); ++t) {
            if (!takes[t].found)
                continue;
            const std::int16_t read = read_byte(spread[t], first);
            recovery.readings[t][offset] = read;
            alike = alike && read == byte.value;
        }
        byte.settling = byte.open_bits ? byte_settling::uncertain
                        : alike        ? byte_settling::agreed
                                       : byte_settling::voted;
        recovery.bytes.push_back(byte);
        recovery.data.push_back(byte.value);
    }
    return recovery;
}

} // namespace

program_recovery recover_program(const std::vector<take_reading>& takes, const take_alignment& alignment)
{
    program_recovery recovery = rebuild(takes, alignment);
    settle_open_bytes(recovery);
    for (const recovered_byte& byte : recovery.bytes) {
        recovery.voted += byte.settling == byte_settling::voted;
        recovery.by_structure += byte.settling == byte_settling::structure;
        recovery.uncertain += byte.settling == byte_settling::uncertain;
    }
    return recovery;
}

std::uint64_t data_bit_position(const program_recovery& recovery, std::size_t offset)
{
    return (recovery.name.size() + offset) * 8;
}
