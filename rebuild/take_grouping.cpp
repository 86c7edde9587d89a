// Sorting the takes: duplicates by their file or their samples, then groups
// of takes that hold one program, by comparing every two takes lined up on
// their own. A take damaged so widely that it agrees with two groups that
// differ from each other tells neither apart: it does not count towards
// either's size, though it votes with the group that wins.
#include "rebuild/take_grouping.h"

#include <algorithm>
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

} // namespace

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
    comparison.length = clean_length(a, first.program.name.size());
    comparison.other_length = clean_length(b, second.program.name.size());
    return comparison;
}

take_groups group_takes(const std::vector<take_reading>& takes, const std::vector<std::size_t>& same_file)
{
    take_groups result;
    result.takes.resize(takes.size());
    const std::vector<std::size_t> candidates = leave_out(takes, same_file, result.takes);
    comparison_table table{takes, std::vector<std::vector<take_comparison>>(takes.size()),
                           std::vector<std::vector<bool>>(takes.size())};
    for (std::size_t t = 0; t < takes.size(); ++t) {
        table.made[t].resize(takes.size());
        table.done[t].assign(takes.size(), false);
    }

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
