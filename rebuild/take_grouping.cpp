// Sorting the takes: duplicates by their file or their samples, copies of
// one playing by the timing errors they share, then groups
// of takes that hold one program, by comparing every two takes lined up on
// their own. A take damaged so widely that it agrees with two groups that
// differ from each other tells neither apart: it does not count towards
// either's size, though it votes with the group that wins.
#include "rebuild/take_grouping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <utility>

#include "hearing/tape_decoder.h"
#include "rebuild/take_alignment.h"

namespace {

// One take's bits by program position (-1 where it has none) and whether
// each was read cleanly.
struct clean_bits {
    std::vector<std::int8_t> value;
    std::vector<bool> clean;
};

clean_bits spread_clean(const take_reading& take, const std::vector<std::int64_t>& positions,
                        const std::vector<bool>& sure)
{
    std::uint64_t end = 0;
    for (std::size_t k = 0; k < take.runs.size(); ++k) {
        if (positions[k] != RUN_LEFT_OUT)
            end = std::max(end, static_cast<std::uint64_t>(positions[k]) + take.runs[k].count);
    }
    clean_bits spread;
    spread.value.assign(end, -1);
    // Damage: bits lost, unsure, at an edge between two runs, or in a run
    // not sure of its place.
    std::vector<bool> damaged(end, true);
    std::size_t placed_runs = 0;
    for (std::size_t k = 0; k < take.runs.size(); ++k)
        placed_runs += positions[k] != RUN_LEFT_OUT ? 1 : 0;
    for (std::size_t k = 0; k < placed_runs; ++k) {
        const take_run& run = take.runs[k];
        const std::uint64_t first = static_cast<std::uint64_t>(positions[k]);
        for (std::size_t i = 0; i < run.count; ++i) {
            const take_bit& bit = take.bits[run.first + i];
            const bool edge = (i == 0 && k > 0) || (i + 1 == run.count && k + 1 < placed_runs);
            spread.value[first + i] = static_cast<std::int8_t>(bit.value);
            damaged[first + i] = edge || !sure[k] || bit.confidence < SURE_BIT;
        }
    }
    // Clean: no damage within CLEAN_MARGIN bits on either side.
    spread.clean.assign(end, false);
    std::uint64_t last_damage = 0;
    bool any_damage = false;
    for (std::uint64_t at = 0; at < end; ++at) {
        if (damaged[at]) {
            last_damage = at;
            any_damage = true;
        }
        spread.clean[at] = !any_damage || at - last_damage > CLEAN_MARGIN;
    }
    any_damage = false;
    for (std::uint64_t at = end; at-- > 0;) {
        if (damaged[at]) {
            last_damage = at;
            any_damage = true;
        }
        if (any_damage && last_damage - at <= CLEAN_MARGIN)
            spread.clean[at] = false;
    }
    return spread;
}

// The program's length in bytes by the E_LINE a take read cleanly, or 0.
std::uint32_t clean_length(const clean_bits& spread, std::size_t name_length)
{
    const std::uint64_t first = (name_length + E_LINE_LOW_OFFSET) * 8;
    if (first + 16 > spread.value.size())
        return 0;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    for (std::uint64_t bit = 0; bit < 16; ++bit) {
        if (!spread.clean[first + bit])
            return 0;
        std::uint32_t& byte = bit < 8 ? low : high;
        byte = byte << 1 | static_cast<std::uint32_t>(spread.value[first + bit]);
    }
    const std::uint32_t e_line = high << 8 | low;
    return e_line >= PROGRAM_START + SMALLEST_PROGRAM ? e_line - PROGRAM_START : 0;
}

// One take's small timing errors by program position: each bit's length
// (start to next start) as a share of its value's usual length, less the
// mean of bits of its kind (which depends on the values around it, the same
// in every take of the program), less the drift of the speed around it.
struct bit_timing {
    std::vector<double> error;
    std::vector<bool> known; // both ends of the bit heard surely in one run
};

// Sums over the known errors from position from up to to (not included),
// by prefix sums: count and total.
struct prefix_sums {
    std::vector<double> total{0.0};
    std::vector<std::uint64_t> count{0};
};

bit_timing spread_timing(const take_reading& take, const std::vector<std::int64_t>& positions,
                         const std::vector<bool>& sure, std::uint64_t end)
{
    bit_timing timing;
    timing.error.assign(end, 0.0);
    timing.known.assign(end, false);
    std::vector<std::uint8_t> kind(end, 0);
    for (std::size_t k = 0; k < take.runs.size() && positions[k] != RUN_LEFT_OUT; ++k) {
        const take_run& run = take.runs[k];
        const std::uint64_t first = static_cast<std::uint64_t>(positions[k]);
        for (std::size_t i = 0; sure[k] && i + 1 < run.count && first + i < end; ++i) {
            const take_bit& bit = take.bits[run.first + i];
            const take_bit& next = take.bits[run.first + i + 1];
            if (bit.confidence < SURE_BIT || next.confidence < SURE_BIT)
                continue;
            const double usual = bit.value ? take.one_seconds : take.zero_seconds;
            const unsigned before = i > 0 ? take.bits[run.first + i - 1].value : 0u;
            timing.error[first + i] = (next.start_seconds - bit.start_seconds) / usual;
            timing.known[first + i] = true;
            kind[first + i] = static_cast<std::uint8_t>(before << 2 | unsigned{bit.value} << 1 | next.value);
        }
    }
    // The mean of each kind of bit, by the values before, of and after it.
    std::array<double, 8> totals{};
    std::array<std::uint64_t, 8> counts{};
    for (std::uint64_t at = 0; at < end; ++at) {
        totals[kind[at]] += timing.known[at] ? timing.error[at] : 0.0;
        counts[kind[at]] += timing.known[at] ? 1 : 0;
    }
    for (std::uint64_t at = 0; at < end; ++at) {
        if (timing.known[at])
            timing.error[at] -= totals[kind[at]] / static_cast<double>(counts[kind[at]]);
    }
    // The drift: the mean of the errors within DRIFT_BITS on either side.
    prefix_sums sums;
    for (std::uint64_t at = 0; at < end; ++at) {
        sums.total.push_back(sums.total.back() + (timing.known[at] ? timing.error[at] : 0.0));
        sums.count.push_back(sums.count.back() + (timing.known[at] ? 1 : 0));
    }
    for (std::uint64_t at = 0; at < end; ++at) {
        const std::uint64_t from = at > DRIFT_BITS ? at - DRIFT_BITS : 0;
        const std::uint64_t to = std::min(end, at + DRIFT_BITS + 1);
        const std::uint64_t count = sums.count[to] - sums.count[from];
        if (timing.known[at])
            timing.error[at] -= (sums.total[to] - sums.total[from]) / static_cast<double>(count);
    }
    return timing;
}

// How alike the timing errors of two takes run where both are known: their
// correlation, or 0 when either take has no errors to speak of.
void compare_timing(const bit_timing& a, const bit_timing& b, take_comparison& comparison)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    const std::uint64_t end = std::min(a.error.size(), b.error.size());
    for (std::uint64_t at = 0; at < end; ++at) {
        if (!a.known[at] || !b.known[at])
            continue;
        ++comparison.timed_bits;
        ab += a.error[at] * b.error[at];
        aa += a.error[at] * a.error[at];
        bb += b.error[at] * b.error[at];
    }
    const double least = LEAST_TIMING_ERROR * LEAST_TIMING_ERROR * static_cast<double>(comparison.timed_bits);
    comparison.timing_likeness = aa > least && bb > least ? ab / std::sqrt(aa * bb) : 0.0;
}

// The comparisons of every two takes, each made when first asked for.
struct comparison_table {
    const std::vector<take_reading>& takes;
    std::vector<std::vector<take_comparison>> made; // [t][u]: take t against take u
    std::vector<std::vector<bool>> done;
};

const take_comparison& comparison_of(comparison_table& table, std::size_t t, std::size_t u)
{
    if (!table.done[t][u]) {
        take_comparison& there = table.made[t][u];
        take_comparison& back = table.made[u][t];
        there = compare_takes(table.takes[t], table.takes[u]);
        back = there;
        std::swap(back.length, back.other_length);
        table.done[t][u] = table.done[u][t] = true;
    }
    return table.made[t][u];
}

// The first take of group whose program take t does not hold, or NO_TAKE.
std::size_t first_differing(comparison_table& table, std::size_t t, const std::vector<std::size_t>& group)
{
    for (const std::size_t u : group) {
        if (u != t && !same_program(comparison_of(table, t, u)))
            return u;
    }
    return NO_TAKE;
}

// Marks the takes that repeat an earlier one, by their file or their
// samples, and those that hold no program; returns the others.
std::vector<std::size_t> leave_out(const std::vector<take_reading>& takes, const std::vector<std::size_t>& same_file,
                                   std::vector<take_standing>& standings)
{
    std::vector<std::size_t> others;
    for (std::size_t t = 0; t < takes.size(); ++t) {
        take_standing& standing = standings[t];
        if (same_file[t] != NO_TAKE) {
            standing.role = take_role::duplicate;
            standing.like = same_file[t];
            continue;
        }
        for (std::size_t u = 0; u < t && standing.role != take_role::duplicate; ++u) {
            if (standings[u].role != take_role::duplicate && takes[u].fingerprint == takes[t].fingerprint) {
                standing.role = take_role::duplicate;
                standing.like = u;
            }
        }
        if (standing.role == take_role::duplicate)
            continue;
        if (takes[t].found)
            others.push_back(t);
        else
            standing.role = take_role::no_program;
    }
    return others;
}

// How well a take was heard: the confidence of all its bits added up.
double heard_weight(const take_reading& take)
{
    double weight = 0.0;
    for (const take_bit& bit : take.bits)
        weight += bit.confidence;
    return weight;
}

// Marks the takes that are copies of one playing, by their timing: of each
// such set the best heard votes, and the others are same_playback against
// it. Returns the takes that remain.
std::vector<std::size_t> leave_out_copies(comparison_table& table, const std::vector<std::size_t>& candidates,
                                          std::vector<take_standing>& standings)
{
    // Each take's set: the first take of it, joined when any two match.
    std::vector<std::size_t> set(table.takes.size());
    std::iota(set.begin(), set.end(), std::size_t{0});
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const std::size_t t = candidates[i];
            const std::size_t u = candidates[j];
            if (set[t] != set[u] && same_playback(comparison_of(table, u, t))) {
                const std::size_t from = set[t];
                for (std::size_t& s : set)
                    s = s == from ? set[u] : s;
            }
        }
    }
    // The best heard take of each set, the first of equals.
    std::vector<std::size_t> best(table.takes.size(), NO_TAKE);
    for (const std::size_t t : candidates) {
        std::size_t& chosen = best[set[t]];
        if (chosen == NO_TAKE || heard_weight(table.takes[t]) > heard_weight(table.takes[chosen]))
            chosen = t;
    }
    std::vector<std::size_t> remaining;
    for (const std::size_t t : candidates) {
        if (best[set[t]] == t) {
            remaining.push_back(t);
            continue;
        }
        standings[t].role = take_role::same_playback;
        standings[t].like = best[set[t]];
    }
    return remaining;
}

} // namespace

bool same_playback(const take_comparison& comparison)
{
    return comparison.timed_bits >= SAME_PLAYBACK_BITS && comparison.timing_likeness >= SAME_PLAYBACK_LIKENESS;
}

bool same_program(const take_comparison& comparison)
{
    if (comparison.length != 0 && comparison.other_length != 0 && comparison.length != comparison.other_length)
        return false;
    return comparison.differing_bits <= DIFFERENT_PROGRAM_BITS;
}

take_comparison compare_takes(const take_reading& first, const take_reading& second)
{
    const std::vector<take_reading> pair = {first, second};
    const take_alignment alignment = align_takes(pair);
    const clean_bits a = spread_clean(first, alignment.run_positions[0], alignment.run_sure[0]);
    const clean_bits b = spread_clean(second, alignment.run_positions[1], alignment.run_sure[1]);
    take_comparison comparison;
    const std::uint64_t end = std::min(a.value.size(), b.value.size());
    for (std::uint64_t at = 0; at < end; ++at) {
        if (!a.clean[at] || !b.clean[at])
            continue;
        ++comparison.compared_bits;
        comparison.differing_bits += a.value[at] != b.value[at] ? 1 : 0;
    }
    compare_timing(spread_timing(first, alignment.run_positions[0], alignment.run_sure[0], a.value.size()),
                   spread_timing(second, alignment.run_positions[1], alignment.run_sure[1], b.value.size()),
                   comparison);
    comparison.length = clean_length(a, first.program.name.size());
    comparison.other_length = clean_length(b, second.program.name.size());
    return comparison;
}

take_groups group_takes(const std::vector<take_reading>& takes, const std::vector<std::size_t>& same_file)
{
    take_groups result;
    result.takes.resize(takes.size());
    comparison_table table{takes, std::vector<std::vector<take_comparison>>(takes.size()),
                           std::vector<std::vector<bool>>(takes.size())};
    for (std::size_t t = 0; t < takes.size(); ++t) {
        table.made[t].resize(takes.size());
        table.done[t].assign(takes.size(), false);
    }
    const std::vector<std::size_t> candidates =
        leave_out_copies(table, leave_out(takes, same_file, result.takes), result.takes);

    // Each take joins the first group whose every take holds its program.
    std::vector<std::vector<std::size_t>> groups;
    for (const std::size_t t : candidates) {
        auto group = std::find_if(groups.begin(), groups.end(), [&](const std::vector<std::size_t>& g) {
            return first_differing(table, t, g) == NO_TAKE;
        });
        if (group == groups.end())
            groups.push_back({t});
        else
            group->push_back(t);
    }
    if (groups.empty())
        return result;

    // A group's size: the takes that fit it and no other group.
    std::vector<std::size_t> sizes(groups.size(), 0);
    for (const std::size_t t : candidates) {
        std::size_t fitting = 0;
        std::size_t fitted = 0;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (first_differing(table, t, groups[g]) == NO_TAKE) {
                ++fitting;
                fitted = g;
            }
        }
        sizes[fitted] += fitting == 1 ? 1 : 0;
    }
    const std::size_t chosen = static_cast<std::size_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    result.tied = std::count(sizes.begin(), sizes.end(), sizes[chosen]) > 1;

    // The takes of the chosen program vote (unless it ties); the others are
    // set aside against the first take they differ from.
    for (const std::size_t t : candidates) {
        const std::size_t differing = first_differing(table, t, groups[chosen]);
        take_standing& standing = result.takes[t];
        if (differing == NO_TAKE) {
            result.voters += result.tied ? 0 : 1;
            continue;
        }
        standing.role = take_role::other_program;
        standing.like = differing;
        standing.difference = comparison_of(table, t, differing);
    }
    return result;
}
