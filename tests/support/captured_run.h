// A command of the project run inside the fuzz targets' own process: its
// files are memory files, so that nothing is left on disk, and what it
// prints is caught in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What a run printed and returned.
struct captured_run {
    int status = 0;
    std::string output; // standard output
    std::string errors; // standard error
};

// A memory file holding bytes, open until close(); its path in path. Aborts
// when none can be made.
int memory_file(const std::vector<std::uint8_t>& bytes, std::string& path);

// Runs command with the arguments (the program's name first), standard
// output and standard error caught.
captured_run run_captured(int (*command)(int, const char* const*), const std::vector<std::string>& arguments);

// A folder of this process's own under the system's temporary folder, made
// on first use and removed with its content at the process's exit: for the
// files a target must give a name of its own.
const std::filesystem::path& scratch_folder_path();
