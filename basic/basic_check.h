// The check of a P-file: whether its system variables, program lines,
// display file and variables lie where the ZX81 expects them, each problem
// with the file offset it is about, and the RAM the program needs. The bytes
// come in from memory and the findings go out as text, so that zx81list,
// zx81load and the page report alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One finding: a fault makes the file unsound, a note is only reported.
struct check_finding {
    std::size_t offset = 0; // file offset of the byte it is about (0x4009 + offset is its address)
    std::string text;       // what is wrong, from messages.h, without a newline
    bool fault = true;      // false: a note, as for a number whose digits and value differ
};

// What the check found.
struct check_result {
    std::vector<check_finding> findings; // in the order they were found
    bool sound = true;                   // no finding is a fault
    std::string ram;                     // the RAM the program needs, as a line without newline; empty when too short
};

// Bytes above E_LINE that a running program needs: the edit line, the
// calculator's stack and the machine stack all grow there.
inline constexpr unsigned WORK_SPACE_BYTES = 64;

// Checks the P-file held in file.
check_result check_basic_program(const std::vector<std::uint8_t>& file);

// Whether the check finds no fault in file.
bool program_is_sound(const std::vector<std::uint8_t>& file);

// The check of file summed up on one line: "sound" or its findings by offset
// and address, then the RAM it needs, joined with "; ".
std::string check_summary(const std::vector<std::uint8_t>& file);
