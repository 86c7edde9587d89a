// The report of a recovery, as text. Offsets are those of the P-file (the
// address is 0x4009 more); the BASIC line is found by walking the rebuilt
// file's lines from 0x407D, so a line is named only while the lengths
// before it hold.
#include "rebuild/recovery_report.h"

#include "basic/basic_check.h"
#include "basic/basic_listing.h"
#include "common/report.h"
#include "common/zx81_characters.h"
#include "hearing/tape_decoder.h"
#include "rebuild/messages.h"

namespace {

constexpr std::size_t VARS_OFFSET = 7;

std::size_t word_offset(const std::vector<std::uint8_t>& file, std::size_t at)
{
    const std::size_t address = file[at] | static_cast<std::size_t>(file[at + 1]) << 8;
    return address >= PROGRAM_START ? address - PROGRAM_START : 0;
}

// The part of the file that holds offset: ", line N", ", display file"...
std::string part_text(const std::vector<std::uint8_t>& file, std::size_t offset)
{
    if (offset < PROGRAM_OFFSET || file.size() < PROGRAM_OFFSET)
        return WHERE_SYSTEM_VARIABLES;
    const std::size_t lines_end = program_end_offset(file);
    if (offset >= lines_end) {
        const std::size_t vars = word_offset(file, VARS_OFFSET);
        return offset >= vars && vars >= lines_end ? WHERE_VARIABLES : WHERE_DISPLAY;
    }
    for (std::size_t line = PROGRAM_OFFSET; line + 4 <= lines_end;) {
        const std::size_t next = line + 4 + (file[line + 2] | static_cast<std::size_t>(file[line + 3]) << 8);
        if (offset < next)
            return message_text(WHERE_LINE, static_cast<unsigned>(file[line] << 8 | file[line + 1]));
        line = next;
    }
    return "";
}

// Parts joined as "a", "a and b", "a, b and c" (or with " or ").
std::string joined(const std::vector<std::string>& parts, const char* last_joint)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += i + 1 == parts.size() ? last_joint : LIST_COMMA;
        text += parts[i];
    }
    return text;
}

// "take 2", "takes 1 and 3".
std::string takes_text(const std::vector<unsigned>& numbers)
{
    if (numbers.size() == 1)
        return message_text(TAKES_ONE, numbers[0]);
    std::vector<std::string> parts;
    for (const unsigned number : numbers)
        parts.push_back(std::to_string(number));
    return message_text(TAKES_MANY, joined(parts, LIST_AND).c_str());
}

// What the takes that did not read the byte as value read instead.
std::string others_text(const program_recovery& recovery, const std::vector<unsigned>& numbers, std::size_t offset,
                        int value)
{
    std::vector<std::string> parts;
    for (std::size_t t = 0; t < recovery.readings.size(); ++t) {
        const std::int16_t read = recovery.readings[t][offset];
        const unsigned number = numbers[t];
        if (read == BYTE_LOST)
            parts.push_back(message_text(TAKE_LOST, number));
        else if (read != value)
            parts.push_back(message_text(TAKE_READ, number, static_cast<unsigned>(read)));
    }
    return joined(parts, LIST_COMMA);
}

// The values an uncertain byte may have: all of them up to four, else
// their count and the likeliest.
std::string candidates_text(const recovered_byte& byte)
{
    const std::uint8_t fixed = static_cast<std::uint8_t>(byte.value & ~byte.open_bits);
    unsigned count = 1;
    for (std::uint8_t open = byte.open_bits; open != 0; open = static_cast<std::uint8_t>(open & (open - 1)))
        count *= 2;
    if (count > 4)
        return message_text(CANDIDATES_MANY, count, static_cast<unsigned>(byte.value));
    // Every subset of the open bits, counting up through them.
    const unsigned mask = byte.open_bits;
    std::vector<std::string> parts;
    for (unsigned open = 0;; open = ((open | ~mask) + 1) & mask) {
        parts.push_back(message_text("0x%02X", fixed | open));
        if (open == mask)
            break;
    }
    return joined(parts, LIST_OR);
}

std::string byte_line(const program_recovery& recovery, const std::vector<unsigned>& numbers, std::size_t offset)
{
    const recovered_byte& byte = recovery.bytes[offset];
    const std::string place = byte_place_text(recovery.data, offset);
    const unsigned value = byte.value;
    if (byte.settling == byte_settling::uncertain) {
        std::string others = others_text(recovery, numbers, offset, -1);
        return message_text(RECOVER_UNCERTAIN, place.c_str(), candidates_text(byte).c_str(), others.c_str());
    }
    const std::string others = others_text(recovery, numbers, offset, byte.value);
    std::vector<unsigned> agreeing;
    for (std::size_t t = 0; t < recovery.readings.size(); ++t) {
        if (recovery.readings[t][offset] == byte.value)
            agreeing.push_back(numbers[t]);
    }
    if (byte.settling == byte_settling::structure) {
        // The takes that read it so, unsurely, when none read it otherwise.
        const std::string readings =
            others.empty() ? message_text(TAKES_READ_SO, takes_text(agreeing).c_str()) : others;
        return message_text(RECOVER_BY_STRUCTURE, place.c_str(), value, readings.c_str());
    }
    const std::string from = agreeing.empty() ? std::string(NO_TAKE_WHOLE) : takes_text(agreeing);
    return message_text(RECOVER_VOTED, place.c_str(), value, from.c_str(), others.c_str());
}

// Where bit positions first to last lie: in the name, or at file offsets.
std::string bits_place_text(const program_recovery& recovery, std::uint64_t first, std::uint64_t last)
{
    const std::uint64_t name_bits = recovery.name.size() * 8;
    if (first < name_bits)
        return message_text(WHERE_NAME, static_cast<unsigned>(first / 8 + 1));
    const std::size_t from = static_cast<std::size_t>((first - name_bits) / 8);
    const std::size_t to = static_cast<std::size_t>((last - name_bits) / 8);
    if (from >= recovery.data.size())
        return message_text(WHERE_OFFSET, static_cast<unsigned>(from), static_cast<unsigned>(PROGRAM_START + from));
    if (to == from || to >= recovery.data.size())
        return byte_place_text(recovery.data, from);
    return message_text(WHERE_OFFSETS, static_cast<unsigned>(from), static_cast<unsigned>(to),
                        static_cast<unsigned>(PROGRAM_START + from)) +
           part_text(recovery.data, from);
}

// What went wrong at a damaged place of a take, the worst last: bits read
// unsurely or otherwise than the rebuilt program has them, bits whose place
// no other take confirms, or bits lost.
enum class damage_kind { unclear, unplaced, lost };

// A damaged place of a take: its bit positions and times, and its kind.
struct damage {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    double first_seconds = 0.0;
    double last_seconds = 0.0;
    damage_kind kind = damage_kind::unclear;
};

// Marks damaged bits, first to last: they join the place before when that
// is near and of the same kind (lost and unclear bits, which go together at
// the edges of a dropout, count as one kind). Bits lost in one dropout are
// one stretch, from the last bit heard before it to the first after it.
void mark_damage(std::vector<damage>& places, std::uint64_t first, std::uint64_t last, double first_seconds,
                 double last_seconds, damage_kind kind)
{
    const bool unplaced = kind == damage_kind::unplaced;
    if (!places.empty() && first <= places.back().last + DAMAGE_JOIN_BITS &&
        unplaced == (places.back().kind == damage_kind::unplaced)) {
        damage& place = places.back();
        place.last = std::max(place.last, last);
        place.last_seconds = last_seconds;
        place.kind = std::max(place.kind, kind);
        return;
    }
    places.push_back({first, last, first_seconds, last_seconds, kind});
}

// Marks one damaged bit.
void mark_damage(std::vector<damage>& places, std::uint64_t position, double seconds, damage_kind kind)
{
    mark_damage(places, position, position, seconds, seconds, kind);
}

// The places where a take lost bits, read them unsurely or otherwise than
// the rebuilt program has them, or holds them in a run not sure of its place.
std::vector<damage> take_damage(const take_reading& take, const std::vector<std::int64_t>& run_positions,
                                const std::vector<bool>& run_sure, const program_recovery& recovery)
{
    const std::uint64_t name_bits = recovery.name.size() * 8;
    const std::uint64_t end = name_bits + recovery.data.size() * 8;
    std::vector<damage> places;
    std::uint64_t next = 0;
    double last_seconds = 0.0;
    for (std::size_t k = 0; k < take.runs.size() && run_positions[k] != RUN_LEFT_OUT; ++k) {
        const take_run& run = take.runs[k];
        const std::uint64_t start = static_cast<std::uint64_t>(run_positions[k]);
        if (start >= end)
            break;
        if (start > next)
            mark_damage(places, next, start - 1, last_seconds, take.bits[run.first].start_seconds,
                        damage_kind::lost);
        for (std::size_t i = 0; i < run.count && start + i < end; ++i) {
            const std::uint64_t position = start + i;
            const take_bit& bit = take.bits[run.first + i];
            int chosen = 0;
            if (position >= name_bits) {
                const std::uint64_t data_bit = position - name_bits;
                chosen = recovery.data[data_bit / 8] >> (7 - data_bit % 8) & 1;
            } else {
                chosen = recovery.name[position / 8] >> (7 - position % 8) & 1;
            }
            if (!run_sure[k])
                mark_damage(places, position, bit.start_seconds, damage_kind::unplaced);
            else if (bit.confidence < SURE_BIT || bit.value != chosen)
                mark_damage(places, position, bit.start_seconds, damage_kind::unclear);
            last_seconds = bit.start_seconds;
        }
        next = std::max(next, start + run.count);
    }
    if (next < end)
        mark_damage(places, next, end - 1, last_seconds, last_seconds, damage_kind::lost);
    return places;
}

// The words for a kind of damage.
const char* damage_text(damage_kind kind)
{
    switch (kind) {
    case damage_kind::unclear: return DAMAGE_UNCLEAR;
    case damage_kind::unplaced: return DAMAGE_UNPLACED;
    case damage_kind::lost: return DAMAGE_LOST;
    }
    return DAMAGE_UNCLEAR;
}

} // namespace

std::string count_text(std::size_t count, const char* one, const char* many)
{
    return count == 1 ? std::string(one) : message_text(many, static_cast<unsigned>(count));
}

std::string byte_place_text(const std::vector<std::uint8_t>& file, std::size_t offset)
{
    return message_text(WHERE_OFFSET, static_cast<unsigned>(offset), static_cast<unsigned>(PROGRAM_START + offset)) +
           part_text(file, offset);
}

std::string take_left_out_text(unsigned number, const char* path, const std::vector<std::uint8_t>& name,
                               const take_reading& take, const take_standing& standing, bool tied)
{
    const unsigned like = static_cast<unsigned>(standing.like + 1);
    switch (standing.role) {
    case take_role::duplicate: return message_text(RECOVER_TAKE_DUPLICATE, number, path, like);
    case take_role::same_playback: return message_text(RECOVER_TAKE_SAME_PLAYBACK, number, path, like);
    case take_role::no_program:
        return name.empty() ? message_text(RECOVER_TAKE_NO_PROGRAM, number, path)
                            : message_text(RECOVER_TAKE_MISSING, number, path, name_text(name).c_str());
    case take_role::other_program: {
        const take_comparison& difference = standing.difference;
        const bool lengths_differ =
            difference.length != 0 && difference.other_length != 0 && difference.length != difference.other_length;
        const std::string why =
            lengths_differ
                ? message_text(OTHER_LENGTH, difference.length, difference.other_length)
                : message_text(OTHER_BITS, count_text(difference.differing_bits, COUNT_ONE_BIT, COUNT_BITS).c_str());
        return message_text(tied ? RECOVER_TAKE_TIED : RECOVER_TAKE_OTHER, number, path,
                            name_text(take.program.name).c_str(), like, why.c_str());
    }
    case take_role::votes: break;
    }
    return "";
}

std::string take_verdict_text(unsigned number, const char* path, const take_reading& take)
{
    const bool loads = take.program.outcome == program_outcome::loaded;
    return message_text(loads ? RECOVER_TAKE_LOADS : RECOVER_TAKE_FAILS, number, path,
                        name_text(take.program.name).c_str());
}

std::string take_report_text(unsigned number, const char* path, const take_reading& take,
                             const take_alignment& alignment, const program_recovery& recovery, std::size_t voter)
{
    std::string text = take_verdict_text(number, path, take);
    if (take.program.outcome == program_outcome::loaded) {
        // The bytes it read whole that the vote settled otherwise.
        std::size_t outvoted = 0;
        for (std::size_t offset = 0; offset < recovery.bytes.size(); ++offset) {
            const std::int16_t read = recovery.readings[voter][offset];
            outvoted += read != BYTE_LOST && read != recovery.data[offset] &&
                                recovery.bytes[offset].settling != byte_settling::uncertain
                            ? 1
                            : 0;
        }
        if (outvoted > 0)
            text = message_text(RECOVER_TAKE_OUTVOTED, number, path, name_text(take.program.name).c_str(),
                                count_text(outvoted, COUNT_ONE_BYTE, COUNT_BYTES).c_str());
    }
    const std::vector<damage> places =
        take_damage(take, alignment.run_positions[voter], alignment.run_sure[voter], recovery);
    for (std::size_t i = 0; i < places.size() && i < LARGEST_DAMAGE_LINES; ++i) {
        const damage& place = places[i];
        text += message_text(RECOVER_DAMAGE, place.first_seconds, place.last_seconds, damage_text(place.kind),
                             bits_place_text(recovery, place.first, place.last).c_str());
    }
    if (places.size() > LARGEST_DAMAGE_LINES)
        text += "  " +
                message_text(RECOVER_MORE,
                             count_text(places.size() - LARGEST_DAMAGE_LINES, COUNT_ONE_PLACE, COUNT_PLACES).c_str());
    return text;
}

std::string bytes_report_text(const program_recovery& recovery, const std::vector<unsigned>& numbers)
{
    std::string text;
    std::size_t shown = 0;
    std::size_t more = 0;
    for (std::size_t offset = 0; offset < recovery.bytes.size(); ++offset) {
        if (recovery.bytes[offset].settling == byte_settling::agreed)
            continue;
        if (shown == LARGEST_BYTE_LINES) {
            ++more;
            continue;
        }
        text += byte_line(recovery, numbers, offset);
        ++shown;
    }
    if (more > 0)
        text += message_text(RECOVER_MORE, count_text(more, COUNT_ONE_BYTE, COUNT_BYTES).c_str());
    text += message_text(RECOVER_CHECK, check_summary(recovery.data).c_str());
    return text;
}
