// The P-file on disk: writing the loaded program so that no half-written
// file is ever left behind, and reading one to compare with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tapefile/tape_file.h"

// The most bytes a P-file can hold: the ZX81's memory from 0x4009 to 0xFFFF.
inline constexpr std::size_t LARGEST_PROGRAM = LARGEST_P_FILE;

// An output named so is standard output, as sox and most tools take it.
inline constexpr char STANDARD_OUTPUT_PATH[] = "-";

// Writes bytes to path (standard output for STANDARD_OUTPUT_PATH). A regular file (or a new one) is written through a
// temporary file beside it, renamed into place once complete, a symbolic
// link through to its target, and a device or a FIFO in place. Returns false
// with the system's reason in error; a file then keeps what it held.
bool write_program_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

// Whether path, after its links, is the process's standard output.
bool is_standard_output(const std::string& path);

// Reads at most limit bytes of the file at path (standard input for "-"; one more than a file may
// have shows that it is too long). Returns false with the system's reason.
bool read_file_up_to(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes, std::string& error);

// The kind of tape file that an output's name asks for: .p81 or .tzx by its
// extension, else a P-file (.p, .81, a device, any other name).
tape_kind output_kind(const std::string& path);

// Writes the programs to path as write_program_file does, in the kind of
// file its name asks for; a P-file holds the first program, a TZX starts
// with description. The bytes are read back as a tape file and compared with
// the programs before they are written, and a regular file is read back and
// compared with them after; false with the reason in error when either
// differs.
bool write_programs_file(const std::string& path, const std::vector<tape_entry>& programs,
                         const std::string& description, std::string& error);

// The text that names the recording in a TZX written from it: by its base
// name.
std::string tzx_description(const std::string& recording_path);

// Reads a P-file of at most LARGEST_PROGRAM + 1 bytes (one more shows that it
// is too long). Returns false with the system's reason in error.
bool read_program_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);
