// The byte level of LOAD. Bits form bytes most significant first. Before the
// name the machine drops whatever it hears until a first time-out. While it
// reads the name a time-out starts the name over; LOAD "NAME" compares each
// byte with the name asked for and, at a byte that differs, drops everything
// up to the next time-out, the gap before the next program; LOAD "" takes any
// name. The name ends at its first byte with bit 7 set. The data is stored
// from 0x4009 on and the load ends when the next address reaches E_LINE;
// a time-out inside the data fails the load (the real machine resets).
#include "hearing/tape_decoder.h"

#include <algorithm>

#include "common/zx81_characters.h"

namespace {

// Gaps timed before their usual length is known, and the shares of it beyond
// which a gap is odd: zx81save's stream and the machine's own signal keep
// every gap before bits of one value within a few polls of the others.
constexpr std::uint64_t TIMED_BITS_KNOWN = 8;
constexpr double ODD_LONG_SHARE = 1.35;
constexpr double ODD_SHORT_SHARE = 0.65;
constexpr double ODD_SLACK_SECONDS = 0.0002; // beyond the jitter of the polls

void start_name(tape_decoder& decoder)
{
    decoder.phase = decoder_phase::name;
    decoder.byte = 0;
    decoder.bits = 0;
    decoder.margin = SURE_MARGIN;
    decoder.has_last_bit = false;
    decoder.gap_seconds[0] = decoder.gap_seconds[1] = 0.0;
    decoder.gaps[0] = decoder.gaps[1] = 0;
    decoder.program = tape_program{};
}

void note_window(bit_figures& figures, std::uint64_t polls, std::uint64_t low, std::uint64_t high)
{
    if (figures.count == 0 || polls < figures.least_polls)
        figures.least_polls = polls;
    if (polls > figures.most_polls)
        figures.most_polls = polls;
    ++figures.count;
    if (polls < low + EDGE_MARGIN || polls + EDGE_MARGIN > high)
        ++figures.near_edge;
}

// Whether the silence before a bit of a value, from the end of the burst
// before, is far from the usual silence before the bits of that value: a 1
// whose last pulses went unheard reads as a 0 with a long silence after it,
// and a burst whose first pulses went unheard as a bit with a long silence
// before it. The machine does not time its gaps, so this says nothing of
// what the machine loads; but an ear that heard such a gap is no witness of
// the bits beside it. zx81save's gaps before 0s and 1s may differ; each is
// steady.
bool odd_gap(tape_decoder& decoder, int value, double seconds)
{
    double& total = decoder.gap_seconds[value];
    std::uint64_t& count = decoder.gaps[value];
    bool odd = false;
    if (count >= TIMED_BITS_KNOWN) {
        const double usual = total / static_cast<double>(count);
        odd = seconds > ODD_LONG_SHARE * usual + ODD_SLACK_SECONDS || seconds < ODD_SHORT_SHARE * usual - ODD_SLACK_SECONDS;
    }
    if (!odd) {
        total += seconds;
        ++count;
    }
    return odd;
}

// Adds a bit of the name or the data to the program's figures.
void note_bit(tape_decoder& decoder, const machine_event& event)
{
    program_figures& figures = decoder.program.figures;
    if (decoder.has_last_bit) {
        bit_figures& last = decoder.last_value ? figures.one : figures.zero;
        const double seconds = event.start_seconds - decoder.last_start;
        // The bytes of the bits on either side of an odd silence.
        if (odd_gap(decoder, event.value, event.start_seconds - decoder.last_end) &&
            decoder.phase == decoder_phase::data) {
            std::vector<std::uint32_t>& odd = decoder.program.odd_bytes;
            const std::uint32_t offset = static_cast<std::uint32_t>(decoder.program.data.size());
            if (decoder.bits == 0 && offset > 0 && (odd.empty() || odd.back() != offset - 1))
                odd.push_back(offset - 1);
            odd.push_back(offset);
        }
    ++last.timed;
        last.seconds += seconds;
    }
    decoder.has_last_bit = true;
    decoder.last_value = event.value;
    decoder.last_start = event.start_seconds;
    decoder.last_end = event.end_seconds;
    if (event.value == 1)
        note_window(figures.one, event.polls, ONE_POLLS_LOW, ONE_POLLS_HIGH);
    else
        note_window(figures.zero, event.polls, ZERO_POLLS_LOW, ZERO_POLLS_HIGH);
    if (event.polls > ONE_POLLS_HIGH)
        ++figures.wrapped_bits;
    if (event.pulses > 1) {
        figures.pulse_intervals += event.pulses - 1;
        figures.pulse_seconds += event.pulse_seconds;
    }
}

// A whole byte of the name. Returns nothing: a wrong name only changes phase.
void take_name_byte(tape_decoder& decoder, std::uint8_t byte)
{
    tape_program& program = decoder.program;
    const std::size_t at = program.name.size();
    program.name.push_back(byte);
    if (!decoder.wanted.empty() && (at >= decoder.wanted.size() || decoder.wanted[at] != byte)) {
        decoder.phase = decoder_phase::before_time_out;
        return;
    }
    if (byte & NAME_END_FLAG)
        decoder.phase = decoder_phase::data;
}

// A whole byte of the data. Returns true when the program has ended.
bool take_data_byte(tape_decoder& decoder, std::uint8_t byte, double end_seconds)
{
    tape_program& program = decoder.program;
    program.data.push_back(byte);
    program.end_seconds = end_seconds;
    const std::size_t count = program.data.size();
    if (count == SMALLEST_PROGRAM) {
        program.e_line = program.data[E_LINE_LOW_OFFSET] | static_cast<std::uint32_t>(program.data[E_LINE_HIGH_OFFSET])
                                                               << 8;
        if (program.e_line < PROGRAM_START + SMALLEST_PROGRAM) {
            program.outcome = program_outcome::impossible_length;
            return true;
        }
        program.length = program.e_line - PROGRAM_START;
    }
    if (count >= SMALLEST_PROGRAM && count == program.length) {
        program.outcome = program_outcome::loaded;
        return true;
    }
    return false;
}

// How far a burst of this many polls lies from the nearest edge of the
// windows, in whole polls: a burst at the edge could have been read either
// way by another machine or at another volume, a 0 or a 1, a bit or
// nothing.
std::uint8_t edge_distance(std::uint64_t polls)
{
    std::uint64_t nearest = ~std::uint64_t{0};
    for (const std::uint64_t edge : {ZERO_POLLS_LOW, ONE_POLLS_LOW, ONE_POLLS_HIGH + 1}) {
        const std::uint64_t distance = polls >= edge ? polls - edge : edge - 1 - polls;
        nearest = std::min(nearest, distance);
    }
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(nearest, SURE_MARGIN));
}

// Notes a burst of the data in the margin of the byte it falls in.
void note_margin(tape_decoder& decoder, std::uint8_t distance)
{
    if (decoder.phase == decoder_phase::data)
        decoder.margin = std::min(decoder.margin, distance);
}

bool take_bit(tape_decoder& decoder, const machine_event& event)
{
    if (decoder.phase == decoder_phase::before_time_out)
        return false;
    note_margin(decoder, edge_distance(event.polls));
    if (decoder.phase == decoder_phase::name && decoder.program.name.empty() && decoder.bits == 0) {
        decoder.program.start_seconds = event.start_seconds;
        decoder.program.silence_before = event.start_seconds - decoder.last_sound;
    }
    note_bit(decoder, event);
    decoder.byte = static_cast<std::uint8_t>(decoder.byte << 1 | event.value);
    if (++decoder.bits < 8)
        return false;
    const std::uint8_t byte = decoder.byte;
    decoder.byte = 0;
    decoder.bits = 0;
    if (decoder.phase == decoder_phase::data) {
        decoder.program.margins.push_back(decoder.margin);
        decoder.margin = SURE_MARGIN;
    }
    if (decoder.phase == decoder_phase::name) {
        take_name_byte(decoder, byte);
        return false;
    }
    return take_data_byte(decoder, byte, event.end_seconds);
}

} // namespace

tape_decoder make_tape_decoder(const std::vector<std::uint8_t>& wanted)
{
    tape_decoder decoder;
    decoder.wanted = wanted;
    return decoder;
}

bool decode_event(tape_decoder& decoder, const machine_event& event)
{
    switch (event.kind) {
    case machine_event_kind::time_out:
        if (decoder.phase == decoder_phase::data) {
            decoder.program.outcome = program_outcome::time_out;
            decoder.program.end_seconds = event.start_seconds;
            return true;
        }
        start_name(decoder);
        return false;
    case machine_event_kind::short_burst:
        if (decoder.phase != decoder_phase::before_time_out) {
            ++decoder.program.figures.short_bursts;
            decoder.has_last_bit = false;
            // A burst the machine ignored may be a bit at another volume, and
            // says that something in the byte was heard in pieces: the byte
            // is no surer than the edge of a coin toss.
            note_margin(decoder, std::min(edge_distance(event.polls), COIN_TOSS_POLLS));
        }
        return false;
    case machine_event_kind::bit: {
        const bool ended = take_bit(decoder, event);
        decoder.last_sound = event.end_seconds;
        return ended;
    }
    }
    return false;
}

bool finish_decoding(tape_decoder& decoder, double end_seconds)
{
    if (decoder.phase != decoder_phase::data)
        return false;
    decoder.program.outcome = program_outcome::recording_ended;
    decoder.program.end_seconds = end_seconds;
    return true;
}

std::uint64_t byte_cycles(decoder_phase before, const tape_decoder& after, bool ended)
{
    switch (before) {
    case decoder_phase::before_time_out: return BYTE_DROPPED_CYCLES;
    case decoder_phase::name:
        if (after.phase == decoder_phase::before_time_out)
            return NAME_OTHER_CYCLES;
        if (after.phase == decoder_phase::data)
            return after.wanted.empty() ? NAME_ANY_END_CYCLES : NAME_MATCH_END_CYCLES;
        return after.wanted.empty() ? NAME_ANY_CYCLES : NAME_MATCH_CYCLES;
    case decoder_phase::data: return ended ? 0 : DATA_BYTE_CYCLES;
    }
    return 0;
}

void begin_next_program(tape_decoder& decoder)
{
    // A time-out that failed a load is itself the time-out LOAD waits for.
    if (decoder.program.outcome == program_outcome::time_out) {
        start_name(decoder);
        return;
    }
    decoder.phase = decoder_phase::before_time_out;
    decoder.bits = 0;
    decoder.byte = 0;
    decoder.margin = SURE_MARGIN;
    decoder.has_last_bit = false;
}
