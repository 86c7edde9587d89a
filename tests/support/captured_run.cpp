// The streams are swapped for memory streams for the run and put back
// after it; a memory file is named by its descriptor under /proc/self/fd.
#include "tests/support/captured_run.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

// Test helpers for running a project command inside the current process and catching its results.
// run_captured calls the command with its standard output and standard error going to
// open_memstream buffers, then returns its status and both texts. memory_file gives a command a
// memfd holding given bytes, reachable through a /proc path while the descriptor is open.
// scratch_folder_path makes one temporary folder per process lazily. Any setup failure aborts.
int memory_file(const std::vector<std::uint8_t>& bytes, std::string& path)
{
    const int file = memfd_create("file", 0);
    if (file < 0)
        std::abort();
    // Empty input skips the write; a short write aborts rather than leaving partial content.
    if (!bytes.empty() && write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    path = "/proc/self/fd/" + std::to_string(file);
    return file;
}

captured_run run_captured(int (*command)(int, const char* const*), const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    char* output = nullptr;
    char* errors = nullptr;
    std::size_t output_size = 0;
    std::size_t errors_size = 0;
    std::FILE* output_memory = open_memstream(&output, &output_size);
    std::FILE* errors_memory = open_memstream(&errors, &errors_size);
    if (output_memory == nullptr || errors_memory == nullptr)
        std::abort();
    std::FILE* saved_output = stdout;
    std::FILE* saved_errors = stderr;
    stdout = output_memory;
    stderr = errors_memory;
    captured_run result;
    result.status = command(static_cast<int>(argv.size()), argv.data());
    stdout = saved_output;
    stderr = saved_errors;
    // Closing flushes the streams and finalises each buffer pointer and size, so they are read
    // only afterwards.
    std::fclose(output_memory);
    std::fclose(errors_memory);
    result.output.assign(output, output_size);
    result.errors.assign(errors, errors_size);
    // The open_memstream buffers are malloc'd and owned here.
    std::free(output);
    std::free(errors);
    return result;
}

const std::filesystem::path& scratch_folder_path()
{
    namespace fs = std::filesystem;
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "zx81tape-fuzz-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so pattern becomes the folder's real path.
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        std::atexit([] {
            // Errors at exit are ignored.
            std::error_code ignored;
            fs::remove_all(scratch_folder_path(), ignored);
        });
        return fs::path(pattern);
    }();
    return folder;
}
