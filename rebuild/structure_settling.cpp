// Bytes that the vote leaves open, settled by the P-file's own structure:
// every value the open bits allow is tried in the whole file, and the byte
// takes the one value that leaves fewer faults than every other, as the
// BASIC check counts them (line lengths, NEWLINEs, the pointers of the
// system variables, the display file, the end marker of the variables).
#include "rebuild/structure_settling.h"

#include <algorithm>

#include "basic/basic_check.h"

unsigned structure_faults(const std::vector<std::uint8_t>& file)
{
    unsigned faults = 0;
    for (const check_finding& finding : check_basic_program(file).findings)
        faults += finding.fault ? 1 : 0;
    return faults;
}

namespace {

// Tries every value the open bits of the byte at offset allow; settles it
// when one value suits the structure better than every other.
bool settle_by_structure(program_recovery& recovery, std::size_t offset)
{
    recovered_byte& byte = recovery.bytes[offset];
    const std::uint8_t fixed = static_cast<std::uint8_t>(byte.value & ~byte.open_bits);
    unsigned best_misses = ~0u;
    unsigned best_count = 0;
    std::uint8_t best_value = byte.value;
    for (unsigned open = byte.open_bits;; open = (open - 1) & byte.open_bits) {
        const std::uint8_t value = static_cast<std::uint8_t>(fixed | open);
        recovery.data[offset] = value;
        const unsigned misses = structure_faults(recovery.data);
        if (misses < best_misses) {
            best_misses = misses;
            best_count = 0;
            best_value = value;
        }
        if (misses == best_misses)
            ++best_count;
        if (open == 0)
            break;
    }
    if (best_count != 1) {
        recovery.data[offset] = byte.value;
        return false;
    }
    byte.value = best_value;
    byte.open_bits = 0;
    byte.settling = byte_settling::structure;
    recovery.data[offset] = best_value;
    return true;
}

} // namespace

void settle_open_bytes(program_recovery& recovery)
{
    std::vector<std::size_t> open;
    for (std::size_t offset = 0; offset < recovery.bytes.size(); ++offset) {
        if (recovery.bytes[offset].open_bits != 0)
            open.push_back(offset);
    }
    if (open.size() > LARGEST_STRUCTURE_SEARCH)
        return;
    const std::vector<recovered_byte> before = recovery.bytes;
    // One settled byte may leave the structure clearer for another.
    for (bool settled = true; settled;) {
        settled = false;
        for (const std::size_t offset : open) {
            if (recovery.bytes[offset].open_bits != 0 && settle_by_structure(recovery, offset))
                settled = true;
        }
    }
    // The structure vouches for its bytes only when the file they complete
    // holds together: a ZX81 keeps its program's lines, pointers and
    // display file in order, and a file still at fault when every byte is
    // settled was lined up wrong or is no such program, and its fewest
    // faults say nothing.
    const bool all_settled = std::all_of(open.begin(), open.end(),
                                         [&](std::size_t offset) { return recovery.bytes[offset].open_bits == 0; });
    if (all_settled && structure_faults(recovery.data) > 0) {
        for (const std::size_t offset : open) {
            recovery.bytes[offset] = before[offset];
            recovery.data[offset] = before[offset].value;
        }
    }
}
