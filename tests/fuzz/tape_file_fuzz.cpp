// Fuzz target for the readers of tape files (.p, .81, .p81, TZX), which take
// files nobody vouches for. The first byte of the input chooses the kind;
// the rest is the file. What must hold for every input: no crash, no
// undefined behaviour, no leak, no hang; a file read gives programs whose
// bytes end exactly at their E_LINE, whose names end with bit 7 and hold at
// most 127 characters, or a reason; and what is read, written back as a
// .p81 or a TZX, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tapefile/tape_file.h"

namespace {

void check_program(const tape_entry& entry, tape_kind kind)
{
    if (entry.data.size() < 13)
        std::abort();
    const std::size_t e_line = entry.data[11] | static_cast<std::size_t>(entry.data[12]) << 8;
    if (e_line - 0x4009 != entry.data.size())
        std::abort();
    if (kind != tape_kind::p_file && (entry.name.empty() || entry.name.size() > 127 || !(entry.name.back() & 0x80)))
        std::abort();
}

void check_written_back(const std::vector<tape_entry>& programs, tape_kind kind)
{
    tape_file again;
    std::string error;
    if (!read_tape_file(write_tape_file(programs, kind, "again"), kind, again, error))
        std::abort();
    if (again.programs.size() != programs.size())
        std::abort();
    for (std::size_t i = 0; i < programs.size(); ++i) {
        if (again.programs[i].name != programs[i].name || again.programs[i].data != programs[i].data ||
            !again.programs[i].not_zx81.empty())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const tape_kind kinds[] = {tape_kind::p_file, tape_kind::p81, tape_kind::tzx};
    const tape_kind kind = kinds[data[0] % 3];
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    tape_file file;
    std::string error;
    if (!read_tape_file(bytes, kind, file, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    for (const tape_entry& entry : file.programs)
        check_program(entry, kind);
    if (kind != tape_kind::p_file)
        check_written_back(file.programs, kind);
    return 0;
}
