// Fuzz target for the readers and writers of tape files (.p, .81, .p81,
// TZX), which read files nobody vouches for. The first byte of the input
// says how the kind is told: 0 a P-file, 1 a .p81, 2 a TZX, 3 as zx81load
// finds it by the bytes alone (a TZX by its mark, else a P-file); the rest
// is the file. What must hold for every input: no crash, no undefined
// behaviour, no leak, no hang; a file that is not read gives a reason; a
// file read gives programs whose bytes end exactly at their E_LINE, and
// (but in a P-file, which holds none) whose names hold 1 to 127 codes with
// bit 7 on the last and on no other. Then what is read is written in each
// kind and read back:
//   - as a P-file, the bytes written are the first program's, and read back
//     they are that program, with no surplus;
//   - as a .p81 or a TZX, programs that all have names read back as the
//     same programs in the same order, same names and bytes, with no
//     surplus, no fault and the ZX81's own symbols; from a TZX each comes
//     with its pause as the block holds it (at most 65535 ms, and 1000 ms
//     after the last where none was heard); and written again from what was
//     read back, the bytes are the same;
//   - a nameless program (a P-file's) cannot be held by a .p81 or a TZX,
//     whose programs are found by their names: such a file never reads back
//     as the nameless programs, which is how zx81load refuses to write it;
//     named as zx81load --name names it, it reads back as above.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tapefile/tape_file.h"
#include "tapefile/tzx_file.h"

namespace {

constexpr std::uint8_t NAME_END = 0x80;
constexpr std::size_t LONGEST_NAME = 127;
constexpr std::uint32_t PAUSE_AFTER_LAST_MS = 1000;
constexpr std::uint8_t NAME_A = 0x26 | NAME_END; // "A", as --name A gives it
constexpr char DESCRIPTION[] = "again";

void check_program(const tape_entry& entry, tape_kind kind)
{
    if (entry.data.size() < 13)
        std::abort();
    const std::size_t e_line = entry.data[11] | static_cast<std::size_t>(entry.data[12]) << 8;
    if (e_line - 0x4009 != entry.data.size())
        std::abort();
    if (kind == tape_kind::p_file) {
        if (!entry.name.empty())
            std::abort();
        return;
    }
    if (entry.name.empty() || entry.name.size() > LONGEST_NAME || !(entry.name.back() & NAME_END))
        std::abort();
    for (std::size_t i = 0; i + 1 < entry.name.size(); ++i)
        if (entry.name[i] & NAME_END)
            std::abort();
}

tape_file read_back(const std::vector<std::uint8_t>& bytes, tape_kind kind)
{
    tape_file again;
    std::string error;
    if (!read_tape_file(bytes, kind, again, error) || !again.fault.empty())
        std::abort();
    return again;
}

void check_as_p_file(const std::vector<tape_entry>& programs)
{
    const std::vector<std::uint8_t> bytes = write_tape_file(programs, tape_kind::p_file, DESCRIPTION);
    if (bytes != programs.front().data)
        std::abort();
    const tape_file again = read_back(bytes, tape_kind::p_file);
    if (again.programs.size() != 1 || again.programs[0].data != bytes || again.programs[0].surplus != 0 ||
        !again.programs[0].name.empty())
        std::abort();
}

// The pause that a TZX block of program i of programs holds.
std::uint32_t written_pause(const std::vector<tape_entry>& programs, std::size_t i)
{
    const std::uint32_t pause = programs[i].pause_ms;
    if (i + 1 == programs.size() && pause == 0)
        return PAUSE_AFTER_LAST_MS;
    return pause < LONGEST_TZX_PAUSE_MS ? pause : LONGEST_TZX_PAUSE_MS;
}

// Programs that all have names, written as a .p81 or a TZX.
void check_as_named(const std::vector<tape_entry>& programs, tape_kind kind)
{
    const std::vector<std::uint8_t> bytes = write_tape_file(programs, kind, DESCRIPTION);
    const tape_file again = read_back(bytes, kind);
    if (again.programs.size() != programs.size())
        std::abort();
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const tape_entry& entry = again.programs[i];
        if (entry.name != programs[i].name || entry.data != programs[i].data || entry.surplus != 0 ||
            !entry.not_zx81.empty() || !entry.pulses.symbols.empty() || !entry.pulses.pilot_runs.empty())
            std::abort();
        if (kind == tape_kind::tzx && entry.pause_ms != written_pause(programs, i))
            std::abort();
    }
    if (write_tape_file(again.programs, kind, DESCRIPTION) != bytes)
        std::abort();
}

// Nameless programs, written as a .p81 or a TZX: never read back as them.
void check_nameless(const std::vector<tape_entry>& programs, tape_kind kind)
{
    tape_file again;
    std::string error;
    if (read_tape_file(write_tape_file(programs, kind, DESCRIPTION), kind, again, error)) {
        for (const tape_entry& entry : again.programs)
            if (entry.name.empty())
                std::abort();
    }
    std::vector<tape_entry> named = programs;
    for (tape_entry& entry : named)
        entry.name = {NAME_A};
    check_as_named(named, kind);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    const tape_kind told[] = {tape_kind::p_file, tape_kind::p81, tape_kind::tzx};
    const tape_kind kind = data[0] % 4 < 3 ? told[data[0] % 4] : tape_kind_of("", bytes);
    tape_file file;
    std::string error;
    if (!read_tape_file(bytes, kind, file, error)) {
        if (error.empty() || !file.programs.empty())
            std::abort();
        return 0;
    }
    if (file.programs.empty() || file.kind != kind)
        std::abort();
    for (const tape_entry& entry : file.programs)
        check_program(entry, kind);
    check_as_p_file(file.programs);
    for (const tape_kind written : {tape_kind::p81, tape_kind::tzx}) {
        if (kind == tape_kind::p_file)
            check_nameless(file.programs, written);
        else
            check_as_named(file.programs, written);
    }
    return 0;
}
