// The takes are placed run by run, one run of each take per round, so that
// every run is placed while the other takes already cover the bits around
// it; a run after a long gap waits for all the others. Then, from the runs
// whose place is sure (each take's first, then those that end the
// program), every run whose bits agree clearly with runs already sure is
// moved there and is sure too.
#include "rebuild/take_alignment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/zx81_characters.h"
#include "hearing/tape_decoder.h"

namespace {

// The bits of the program seen so far, from all takes placed: per position,
// the sure readings of a 1 less those of a 0.
struct bit_tally {
    std::vector<float> weight;
};

// The longest name read, and the bits of the longest program: a name and
// everything from 0x4009 to the top of the address space.
constexpr std::uint64_t LONGEST_NAME = 256;
constexpr std::uint64_t LARGEST_PROGRAM_BITS = (LONGEST_NAME + 0x10000 - PROGRAM_START) * 8;

// The value the tally gives a bit: 1, 0, or -1 when the takes say nothing.
int tallied_value(const bit_tally& tally, std::uint64_t position)
{
    if (position >= tally.weight.size() || tally.weight[position] == 0.0f)
        return -1;
    return tally.weight[position] > 0.0f ? 1 : 0;
}

// The byte the tally gives at bit position first, or -1 when a bit is open.
int tallied_byte(const bit_tally& tally, std::uint64_t first)
{
    int byte = 0;
    for (std::uint64_t bit = 0; bit < 8; ++bit) {
        const int value = tallied_value(tally, first + bit);
        if (value < 0)
            return -1;
        byte = byte << 1 | value;
    }
    return byte;
}

// The program's bits as far as the tally tells them: the name up to its
// last code (bit 7 set) and the data up to E_LINE; 0 when still open.
std::uint64_t program_bits(const bit_tally& tally)
{
    std::uint64_t name_length = 0;
    for (;;) {
        if (name_length == LONGEST_NAME)
            return 0;
        const int code = tallied_byte(tally, name_length * 8);
        if (code < 0)
            return 0;
        ++name_length;
        if (code & NAME_END_FLAG)
            break;
    }
    const int low = tallied_byte(tally, (name_length + E_LINE_LOW_OFFSET) * 8);
    const int high = tallied_byte(tally, (name_length + E_LINE_HIGH_OFFSET) * 8);
    if (low < 0 || high < 0)
        return 0;
    const std::uint64_t e_line = static_cast<std::uint64_t>(high) << 8 | static_cast<std::uint64_t>(low);
    if (e_line < PROGRAM_START + SMALLEST_PROGRAM)
        return 0;
    return (name_length + e_line - PROGRAM_START) * 8;
}

void add_run(bit_tally& tally, const take_reading& take, const take_run& run, std::int64_t position)
{
    const std::uint64_t end = static_cast<std::uint64_t>(position) + run.count;
    if (tally.weight.size() < end)
        tally.weight.resize(end, 0.0f);
    for (std::size_t i = 0; i < run.count; ++i) {
        const take_bit& bit = take.bits[run.first + i];
        tally.weight[static_cast<std::uint64_t>(position) + i] += bit.value ? bit.confidence : -bit.confidence;
    }
}

// The program's bits as the tally tells them with a run added at position.
std::uint64_t program_bits_with(const bit_tally& tally, const take_reading& take, const take_run& run,
                                std::uint64_t position)
{
    // Only the name and the system variables up to E_LINE are read.
    const std::uint64_t head_bits = (LONGEST_NAME + E_LINE_HIGH_OFFSET + 1) * 8;
    const std::uint64_t kept = std::min<std::uint64_t>(tally.weight.size(), head_bits);
    bit_tally head;
    head.weight.assign(tally.weight.begin(), tally.weight.begin() + static_cast<std::ptrdiff_t>(kept));
    if (position < head_bits) {
        take_run part = run;
        part.count = static_cast<std::size_t>(std::min<std::uint64_t>(run.count, head_bits - position));
        add_run(head, take, part, static_cast<std::int64_t>(position));
    }
    return program_bits(head);
}

// How much a bit of unknown value may be longer or shorter than the mean of
// a 0 and a 1, as a share of that mean: a 1 takes half as long again as a 0,
// so a count of bits by their time alone is off by up to this share of it.
double length_share(const take_reading& take)
{
    const double share = (take.one_seconds - take.zero_seconds) / (take.one_seconds + take.zero_seconds);
    return std::isfinite(share) ? std::clamp(share, 0.0, 1.0) : 0.0;
}

// The length of the bit at position in this take, by the value the tally
// gives it.
double bit_seconds(const take_reading& take, const bit_tally& tally, std::uint64_t position)
{
    switch (tallied_value(tally, position)) {
    case 1: return take.one_seconds;
    case 0: return take.zero_seconds;
    default: return (take.one_seconds + take.zero_seconds) / 2.0;
    }
}

// The sure bits of a run from its bit skip on (up to most of them) that
// agree with the tally, and those that do not, when the run is placed at
// position.
struct run_match {
    long agree = 0;
    long disagree = 0;
};

run_match match_run(const take_reading& take, const take_run& run, const bit_tally& tally, std::uint64_t position,
                    std::size_t most, std::size_t skip = 0)
{
    run_match match;
    const std::size_t end = std::min(run.count, skip + most);
    for (std::size_t i = skip; i < end; ++i) {
        const std::uint64_t at = position + i;
        const take_bit& bit = take.bits[run.first + i];
        if (at >= tally.weight.size() || bit.confidence == 0.0f || std::fabs(tally.weight[at]) < SURE_BIT)
            continue;
        ((tally.weight[at] > 0.0f) == (bit.value == 1) ? match.agree : match.disagree) += 1;
    }
    return match;
}

// How well a run agrees with the tally when placed at position: one up for
// each sure bit of its first bits (up to most) that agrees, one down for
// each that does not.
long agreement(const take_reading& take, const take_run& run, const bit_tally& tally, std::uint64_t position,
               std::size_t most = COMPARED_BITS)
{
    const run_match match = match_run(take, run, tally, position, most);
    return match.agree - match.disagree;
}

// The time from the last bit of run k - 1 to the first bit of run k.
double gap_seconds(const take_reading& take, std::size_t k)
{
    const take_run& before = take.runs[k - 1];
    return take.bits[take.runs[k].first].start_seconds - take.bits[before.first + before.count - 1].start_seconds;
}

// Whether run k follows a long gap, whose time is no sure count of the
// bits lost in it.
bool follows_long_gap(const take_reading& take, std::size_t k)
{
    return k > 0 && k < take.runs.size() && gap_seconds(take, k) > LONG_GAP_SECONDS;
}

// The place from first to latest where a run's bits (most of them from its
// bit skip on) agree best with the other takes, if they
// agree there clearly: by CLEAR_AGREEMENT bits, with hardly a bit against
// them (a run lined up wrong agrees with every other bit), and by
// CLEAR_AGREEMENT more than at any other place; else RUN_LEFT_OUT.
// best_score gets the best agreement.
std::int64_t clearest_place(const take_reading& take, const take_run& run, const bit_tally& tally, std::uint64_t first,
                            std::uint64_t latest, long& best_score, std::size_t most = CLEAR_COMPARED_BITS,
                            std::size_t skip = 0)
{
    std::uint64_t best = first;
    run_match best_match = match_run(take, run, tally, first, most, skip);
    best_score = best_match.agree - best_match.disagree;
    long second_score = 0;
    bool alone = true;
    for (std::uint64_t at = first + 1; at <= latest; ++at) {
        const run_match match = match_run(take, run, tally, at, most, skip);
        const long score = match.agree - match.disagree;
        if (score > best_score) {
            second_score = best_score;
            best_score = score;
            best_match = match;
            best = at;
        } else if (alone || score > second_score) {
            second_score = score;
        }
        alone = false;
    }
    const bool clear = best_score >= CLEAR_AGREEMENT && best_match.disagree * CLEAR_SHARE <= best_match.agree &&
                       (alone || best_score - second_score >= CLEAR_AGREEMENT);
    return clear ? static_cast<std::int64_t>(best) : RUN_LEFT_OUT;
}

// The place from first to latest where a take's last run ends the program:
// end bits long, or, when end is 0 (E_LINE came after the gap), as long as
// the run's own bits make E_LINE, if one place alone does that.
std::uint64_t end_place(const take_reading& take, const take_run& run, const bit_tally& tally, std::uint64_t first,
                        std::uint64_t latest, std::uint64_t end)
{
    if (end > 0)
        return end >= run.count + first && end - run.count <= latest ? end - run.count : 0;
    // Only a run that holds E_LINE's bits can tell the length.
    const std::uint64_t last_holding = (LONGEST_NAME + E_LINE_HIGH_OFFSET + 1) * 8;
    std::uint64_t found = 0;
    for (std::uint64_t at = first; at <= latest && at < last_holding; ++at) {
        if (program_bits_with(tally, take, run, at) == at + run.count) {
            if (found != 0)
                return 0;
            found = at;
        }
    }
    return found;
}

// Where run k of a take goes after a long gap, from first to latest: where
// its bits agree clearly with the other takes; else, for the take's last
// run, where it ends the program (end bits long, 0 when unknown), unless
// the other takes speak against it there; else RUN_LEFT_OUT.
std::int64_t place_after_long_gap(const take_reading& take, std::size_t k, std::uint64_t first, std::uint64_t latest,
                                  const bit_tally& tally, std::uint64_t end)
{
    const take_run& run = take.runs[k];
    if (latest < first)
        return RUN_LEFT_OUT;
    long best_score = 0;
    const std::uint64_t searched = std::min(latest, first + LONGEST_GAP_SEARCH);
    const std::int64_t clearest = clearest_place(take, run, tally, first, searched, best_score);
    if (clearest != RUN_LEFT_OUT || k + 1 != take.runs.size())
        return clearest;
    const std::uint64_t at = end_place(take, run, tally, first, latest, end);
    if (at == 0)
        return RUN_LEFT_OUT;
    const long score = agreement(take, run, tally, at, CLEAR_COMPARED_BITS);
    if (score + CLEAR_AGREEMENT <= best_score || score <= -CLEAR_AGREEMENT)
        return RUN_LEFT_OUT;
    return static_cast<std::int64_t>(at);
}

// Where run k of a take goes, from where run k - 1 lies, or RUN_LEFT_OUT.
// known is the program's length in bits, 0 while the takes do not tell it.
std::int64_t place_run(const take_reading& take, std::size_t k, std::int64_t previous, const bit_tally& tally,
                       std::uint64_t known)
{
    const std::uint64_t limit = known > 0 ? known : LARGEST_PROGRAM_BITS;
    const take_run& before = take.runs[k - 1];
    const take_run& run = take.runs[k];
    const std::uint64_t last = static_cast<std::uint64_t>(previous) + before.count - 1;
    const double gap = gap_seconds(take, k);
    // The number of bits from the last one placed whose lengths add up
    // nearest to the gap, and how many of them have values no take told.
    std::uint64_t best = 1;
    std::uint64_t unknown = 0;
    std::uint64_t best_unknown = 0;
    double best_miss = HUGE_VAL;
    double elapsed = 0.0;
    for (std::uint64_t n = 1; last + n < limit; ++n) {
        elapsed += bit_seconds(take, tally, last + n - 1);
        unknown += tallied_value(tally, last + n - 1) < 0 ? 1 : 0;
        const double miss = std::fabs(elapsed - gap);
        if (miss < best_miss) {
            best_miss = miss;
            best = n;
            best_unknown = unknown;
        }
        if (elapsed > gap)
            break;
    }
    const std::uint64_t guess = last + best;
    const std::int64_t reach = LEAST_SHIFT + static_cast<std::int64_t>(best / 64);
    if (follows_long_gap(take, k)) {
        // In silence, the player may have paused: the time tells only the
        // most bits the gap can hold.
        const auto spread =
            static_cast<std::uint64_t>(reach) +
            static_cast<std::uint64_t>(std::ceil(static_cast<double>(best_unknown) * length_share(take)));
        const std::uint64_t first = run.after_silence || guess <= last + spread ? last + 1 : guess - spread;
        const std::uint64_t latest = std::min(guess + spread, limit - 1);
        return place_after_long_gap(take, k, first, latest, tally, known);
    }
    if (guess >= limit)
        return RUN_LEFT_OUT;
    std::uint64_t chosen = guess;
    long chosen_score = agreement(take, run, tally, guess);
    for (std::int64_t shift = 1; shift <= reach; ++shift) {
        for (const std::int64_t signed_shift : {-shift, shift}) {
            const std::int64_t at = static_cast<std::int64_t>(guess) + signed_shift;
            if (at <= static_cast<std::int64_t>(last) || static_cast<std::uint64_t>(at) >= limit)
                continue;
            const long score = agreement(take, run, tally, static_cast<std::uint64_t>(at));
            if (score > chosen_score) {
                chosen_score = score;
                chosen = static_cast<std::uint64_t>(at);
            }
        }
    }
    // The runs before may have been lined up wrong by their time alone (the
    // bits heard in a burst of noise or clicks): the run's own bits find its
    // place again where they agree clearly better than where time put it.
    const std::uint64_t widest = static_cast<std::uint64_t>(reach) + WIDE_SHIFT;
    const std::uint64_t from = std::max(last + 1, guess > widest ? guess - widest : 0);
    const std::uint64_t to = std::min(guess + widest, limit - 1);
    long clearest_score = 0;
    const std::int64_t clearest = clearest_place(take, run, tally, from, to, clearest_score);
    if (clearest != RUN_LEFT_OUT &&
        clearest_score - agreement(take, run, tally, chosen, CLEAR_COMPARED_BITS) >= CLEAR_AGREEMENT)
        return clearest;
    return static_cast<std::int64_t>(chosen);
}

// The tally of every take but one, where the alignment puts their runs.
bit_tally tally_others(const std::vector<take_reading>& takes, const take_alignment& alignment, std::size_t left_out)
{
    bit_tally tally;
    for (std::size_t t = 0; t < takes.size(); ++t) {
        for (std::size_t k = 0; t != left_out && k < takes[t].runs.size(); ++k) {
            if (alignment.run_positions[t][k] != RUN_LEFT_OUT)
                add_run(tally, takes[t], takes[t].runs[k], alignment.run_positions[t][k]);
        }
    }
    return tally;
}

// How well the runs from k on of take t agree with the other takes.
long runs_agreement(const std::vector<take_reading>& takes, const take_alignment& alignment, const bit_tally& others,
                    std::size_t t, std::size_t k)
{
    long score = 0;
    for (std::size_t j = k; j < takes[t].runs.size() && alignment.run_positions[t][j] != RUN_LEFT_OUT; ++j)
        score +=
            agreement(takes[t], takes[t].runs[j], others, static_cast<std::uint64_t>(alignment.run_positions[t][j]));
    return score;
}

// The runs of take t after its last gap in which bits were lost: the first
// of them, and the shift that makes the last one end with the program, or 0.
std::int64_t end_shift(const take_reading& take, const std::vector<std::int64_t>& positions, std::uint64_t bit_count,
                       std::size_t& first, std::size_t& last)
{
    last = 0;
    while (last + 1 < positions.size() && positions[last + 1] != RUN_LEFT_OUT)
        ++last;
    if (last == 0)
        return 0;
    const std::int64_t end = positions[last] + static_cast<std::int64_t>(take.runs[last].count);
    const std::int64_t shift = static_cast<std::int64_t>(bit_count) - end;
    first = last;
    while (first > 1 &&
           positions[first] == positions[first - 1] + static_cast<std::int64_t>(take.runs[first - 1].count))
        --first;
    const std::int64_t before_end = positions[first - 1] + static_cast<std::int64_t>(take.runs[first - 1].count);
    // The bits counted in the gap were of unknown value, and so length.
    const auto reach =
        END_SHIFT +
        static_cast<std::int64_t>(std::ceil(static_cast<double>(positions[first] - before_end) * length_share(take)));
    if (shift > reach || shift < -reach)
        return 0;
    return positions[first] + shift < before_end ? 0 : shift;
}

void shift_runs(std::vector<std::int64_t>& positions, std::size_t first, std::size_t last, std::int64_t shift)
{
    for (std::size_t j = first; j <= last; ++j)
        positions[j] += shift;
}

// The last bit of a program is followed by silence, so a take's last run
// ends where the program ends, unless the take lost the end itself. When it
// ends a few bits off, the bits lost in the take's last gap were counted
// wrong (their values, and so their lengths, were not known). The runs
// after that gap move to end with the program, in every take at once (takes
// damaged at the same place were lined up with each other), and each take
// keeps the move if its bits agree with the other takes no worse after it.
void anchor_at_end(const std::vector<take_reading>& takes, take_alignment& alignment, std::uint64_t bit_count)
{
    const take_alignment before = alignment;
    std::vector<std::int64_t> shifts(takes.size(), 0);
    std::vector<std::size_t> firsts(takes.size(), 0);
    std::vector<std::size_t> lasts(takes.size(), 0);
    for (std::size_t t = 0; t < takes.size(); ++t) {
        if (!alignment.run_positions[t].empty() && alignment.run_positions[t][0] != RUN_LEFT_OUT)
            shifts[t] = end_shift(takes[t], alignment.run_positions[t], bit_count, firsts[t], lasts[t]);
        if (shifts[t] != 0)
            shift_runs(alignment.run_positions[t], firsts[t], lasts[t], shifts[t]);
    }
    for (std::size_t t = 0; t < takes.size(); ++t) {
        if (shifts[t] == 0)
            continue;
        const long moved = runs_agreement(takes, alignment, tally_others(takes, alignment, t), t, firsts[t]);
        const long stayed = runs_agreement(takes, before, tally_others(takes, before, t), t, firsts[t]);
        if (moved < stayed)
            shift_runs(alignment.run_positions[t], firsts[t], lasts[t], -shifts[t]);
    }
}

// Marks the runs of a take that end the program as sure: its last placed
// run, when it ends where the program ends, and the runs before it with no
// bit lost between them.
void mark_program_end(const take_reading& take, const std::vector<std::int64_t>& positions, std::uint64_t bit_count,
                      std::vector<bool>& sure)
{
    if (bit_count == 0 || positions.empty() || positions[0] == RUN_LEFT_OUT)
        return;
    std::size_t last = 0;
    while (last + 1 < positions.size() && positions[last + 1] != RUN_LEFT_OUT)
        ++last;
    if (static_cast<std::uint64_t>(positions[last]) + take.runs[last].count != bit_count)
        return;
    for (std::size_t k = last;; --k) {
        sure[k] = true;
        if (k == 0 || positions[k] != positions[k - 1] + static_cast<std::int64_t>(take.runs[k - 1].count))
            break;
    }
}

// Moves each unsure run whose bits agree clearly with the sure runs
// (sure_bits), within WIDE_SHIFT bits of where it lies and after the sure
// run before it, to that place, with the unsure runs after it (placed by
// their time from it), and makes it sure; again, until none moves. Returns
// whether any did.
bool spread_sureness(const std::vector<take_reading>& takes, take_alignment& alignment, bit_tally& sure_bits)
{
    bool any = false;
    for (bool settled = true; settled;) {
        settled = false;
        for (std::size_t t = 0; t < takes.size(); ++t) {
            std::vector<std::int64_t>& positions = alignment.run_positions[t];
            std::vector<bool>& sure = alignment.run_sure[t];
            std::uint64_t after = 0; // the end of the last sure run before
            for (std::size_t k = 0; k < positions.size() && positions[k] != RUN_LEFT_OUT; ++k) {
                const take_run& run = takes[t].runs[k];
                if (sure[k]) {
                    after = static_cast<std::uint64_t>(positions[k]) + run.count;
                    continue;
                }
                const auto at = static_cast<std::uint64_t>(positions[k]);
                const std::uint64_t from = std::max(after, at > WIDE_SHIFT ? at - WIDE_SHIFT : 0);
                // Its first bits, or, when no sure run tells their place,
                // its last.
                long score = 0;
                std::int64_t place =
                    clearest_place(takes[t], run, sure_bits, from, at + WIDE_SHIFT, score, SETTLING_BITS);
                if (place == RUN_LEFT_OUT && run.count > SETTLING_BITS)
                    place = clearest_place(takes[t], run, sure_bits, from, at + WIDE_SHIFT, score, SETTLING_BITS,
                                           run.count - SETTLING_BITS);
                if (place == RUN_LEFT_OUT)
                    continue;
                const std::int64_t shift = place - positions[k];
                for (std::size_t j = k; j < positions.size() && positions[j] != RUN_LEFT_OUT && !sure[j]; ++j)
                    positions[j] += shift;
                sure[k] = true;
                add_run(sure_bits, takes[t], run, place);
                after = static_cast<std::uint64_t>(place) + run.count;
                settled = true;
                any = true;
            }
        }
    }
    return any;
}

// Settles which runs lie surely where they are. The first run of each take
// does, from the name on; from those, each run whose bits agree clearly
// with runs already sure is moved there and is sure too. Only sure runs
// are asked: two runs lined up wrong alike would otherwise vouch for each
// other. Then the runs that end the program, where no sure run says
// otherwise, are sure as well (a take whose last bits were lost ends early,
// and its last run is wrongly put at the end: a take that holds the end
// tells), and they may place more runs in turn. A run that no sure run
// overlaps stays where its time put it, and unsure.
void settle_places(const std::vector<take_reading>& takes, take_alignment& alignment, std::uint64_t bit_count)
{
    alignment.run_sure.resize(takes.size());
    bit_tally sure_bits;
    for (std::size_t t = 0; t < takes.size(); ++t) {
        const std::vector<std::int64_t>& positions = alignment.run_positions[t];
        alignment.run_sure[t].assign(positions.size(), false);
        if (!positions.empty() && positions[0] != RUN_LEFT_OUT) {
            alignment.run_sure[t][0] = true;
            add_run(sure_bits, takes[t], takes[t].runs[0], 0);
        }
    }
    for (;;) {
        spread_sureness(takes, alignment, sure_bits);
        bool ended = false;
        for (std::size_t t = 0; t < takes.size(); ++t) {
            std::vector<bool> ends(alignment.run_positions[t].size(), false);
            mark_program_end(takes[t], alignment.run_positions[t], bit_count, ends);
            for (std::size_t k = 0; k < ends.size(); ++k) {
                if (!ends[k] || alignment.run_sure[t][k])
                    continue;
                alignment.run_sure[t][k] = true;
                add_run(sure_bits, takes[t], takes[t].runs[k], alignment.run_positions[t][k]);
                ended = true;
            }
        }
        if (!ended)
            break;
    }
}

} // namespace

take_alignment align_takes(const std::vector<take_reading>& takes)
{
    take_alignment alignment;
    bit_tally tally;
    std::vector<std::size_t> next(takes.size(), 0);
    alignment.run_positions.resize(takes.size());
    for (std::size_t t = 0; t < takes.size(); ++t) {
        alignment.run_positions[t].assign(takes[t].runs.size(), RUN_LEFT_OUT);
        if (!takes[t].found || takes[t].runs.empty())
            continue;
        alignment.run_positions[t][0] = 0;
        add_run(tally, takes[t], takes[t].runs[0], 0);
        next[t] = 1;
    }
    // A run after a long gap is placed by the bits of the other takes, so it
    // waits until every run that can be placed by time has been.
    bool long_gaps_wait = true;
    for (;;) {
        bool placed = false;
        const std::uint64_t known = program_bits(tally);
        for (std::size_t t = 0; t < takes.size(); ++t) {
            const take_reading& take = takes[t];
            if (next[t] == 0 || next[t] >= take.runs.size())
                continue;
            if (long_gaps_wait && follows_long_gap(take, next[t]))
                continue;
            const std::int64_t position =
                place_run(take, next[t], alignment.run_positions[t][next[t] - 1], tally, known);
            if (position == RUN_LEFT_OUT) {
                next[t] = take.runs.size();
                continue;
            }
            alignment.run_positions[t][next[t]] = position;
            add_run(tally, take, take.runs[next[t]], position);
            ++next[t];
            placed = true;
        }
        if (placed)
            long_gaps_wait = true;
        else if (long_gaps_wait)
            long_gaps_wait = false;
        else
            break;
    }
    const std::uint64_t bit_count = program_bits(tally);
    if (bit_count > 0)
        anchor_at_end(takes, alignment, bit_count);
    settle_places(takes, alignment, bit_count);
    return alignment;
}
