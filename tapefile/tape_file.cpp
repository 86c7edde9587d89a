// Reading and writing P-files and .p81 files, and telling the kinds apart.
// A P-file's length is in its own bytes: E_LINE, the word at offset 11 (the
// system variable at 0x4014), is the address after its last byte, so the
// file is E_LINE - 0x4009 bytes and anything after that is surplus that the
// machine never loads (a .81 often carries some). A .p81 gives each
// program's name first, ended by its character with bit 7 set, at most 127
// of them.
#include "tapefile/tape_file.h"

#include <algorithm>
#include <cstdio>

#include "common/report.h"
#include "tapefile/messages.h"
#include "tapefile/tzx_file.h"

namespace {

constexpr std::uint32_t PROGRAM_START = 0x4009;
constexpr std::size_t E_LINE_OFFSET = 11;
constexpr std::size_t SMALLEST_PROGRAM = 13; // up to E_LINE and past it
constexpr std::size_t LONGEST_NAME = 127;
constexpr std::uint8_t NAME_END = 0x80;
constexpr char TZX_MARK[] = "ZXTape!";

// The extension of path, in lower case, with its dot; empty without one.
std::string extension_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

// Reads the programs of a .p81; at a fault, returns false with its reason in
// error and the offset of the program it is in in fault_at.
// Programs past the first most are counted in file.left_out.
bool read_p81(const std::vector<std::uint8_t>& bytes, tape_file& file, std::string& error, std::uint64_t& fault_at,
              std::size_t most)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        fault_at = at;
        const unsigned number = static_cast<unsigned>(file.programs.size() + file.left_out + 1);
        tape_entry entry;
        while (at < bytes.size() && entry.name.size() < LONGEST_NAME) {
            entry.name.push_back(bytes[at++]);
            if (entry.name.back() & NAME_END)
                break;
        }
        if (!(entry.name.back() & NAME_END)) {
            error = entry.name.size() == LONGEST_NAME ? message_text(TAPE_ENDLESS_NAME, number)
                                                       : message_text(TAPE_BEFORE_LENGTH, number, 0u);
            return false;
        }
        if (!read_p_file_at(bytes.data() + at, bytes.size() - at, number, entry.data, error))
            return false;
        at += entry.data.size();
        if (file.programs.size() < most)
            file.programs.push_back(std::move(entry));
        else
            ++file.left_out;
    }
    return true;
}

} // namespace

bool read_p_file_at(const std::uint8_t* bytes, std::size_t available, unsigned number, std::vector<std::uint8_t>& data,
                    std::string& error)
{
    if (available < SMALLEST_PROGRAM) {
        error = message_text(TAPE_BEFORE_LENGTH, number, static_cast<unsigned>(available));
        return false;
    }
    const std::uint32_t e_line = bytes[E_LINE_OFFSET] | static_cast<std::uint32_t>(bytes[E_LINE_OFFSET + 1]) << 8;
    if (e_line < PROGRAM_START + SMALLEST_PROGRAM) {
        error = message_text(TAPE_IMPOSSIBLE, number, e_line);
        return false;
    }
    const std::size_t length = e_line - PROGRAM_START;
    if (length > available) {
        error = message_text(TAPE_CUT, number, static_cast<unsigned>(length), static_cast<unsigned>(available));
        return false;
    }
    data.assign(bytes, bytes + length);
    return true;
}

tape_kind tape_kind_of(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() >= sizeof TZX_MARK - 1 && std::equal(TZX_MARK, TZX_MARK + sizeof TZX_MARK - 1, bytes.begin()))
        return tape_kind::tzx;
    const std::string extension = extension_of(path);
    if (extension == ".tzx")
        return tape_kind::tzx;
    return extension == ".p81" ? tape_kind::p81 : tape_kind::p_file;
}

bool symbol_start_level(std::uint8_t start, bool before)
{
    switch (start & 3) {
    case 0: return !before; // an edge
    case 1: return before;  // no edge: the first pulse goes on at the level before it
    case 2: return false;
    default: return true;
    }
}

bool is_tape_file_name(const std::string& path)
{
    const std::string extension = extension_of(path);
    return extension == ".p" || extension == ".81" || extension == ".p81" || extension == ".tzx";
}

bool read_tape_file(const std::vector<std::uint8_t>& bytes, tape_kind kind, tape_file& file, std::string& error,
                    std::size_t most)
{
    file = tape_file{};
    file.kind = kind;
    bool read = false;
    std::uint64_t fault_at = 0;
    switch (kind) {
    case tape_kind::p_file: {
        tape_entry entry;
        read = read_p_file_at(bytes.data(), bytes.size(), 1, entry.data, error);
        if (read) {
            entry.surplus = bytes.size() - entry.data.size();
            file.programs.push_back(std::move(entry));
        }
        break;
    }
    case tape_kind::p81: read = read_p81(bytes, file, error, fault_at, most); break;
    case tape_kind::tzx: read = read_tzx(bytes, file, error, fault_at, most); break;
    }
    // The programs before a fault are kept, and the fault said after them.
    if (!read && !file.programs.empty()) {
        file.fault = message_text(TAPE_STOPS, static_cast<unsigned long long>(fault_at), error.c_str());
        error.clear();
        read = true;
    }
    if (read && file.programs.empty()) {
        error = TAPE_EMPTY;
        return false;
    }
    return read;
}

std::vector<std::uint8_t> write_tape_file(const std::vector<tape_entry>& programs, tape_kind kind,
                                          const std::string& description)
{
    std::vector<std::uint8_t> bytes;
    switch (kind) {
    case tape_kind::p_file:
        if (!programs.empty())
            bytes = programs.front().data;
        break;
    case tape_kind::p81:
        for (const tape_entry& entry : programs) {
            bytes.insert(bytes.end(), entry.name.begin(), entry.name.end());
            bytes.insert(bytes.end(), entry.data.begin(), entry.data.end());
        }
        break;
    case tape_kind::tzx: bytes = write_tzx(programs, description); break;
    }
    return bytes;
}
