/*
 * Each run forks a child whose standard input is /dev/null and whose standard error, and for
 * run_program also standard output, go to files in a scratch_folder that lasts only for the call.
 * The parent waits for the child, turns the wait status into program_result, and reads the files
 * back before the folder is removed. run_program_into_pipe instead passes the child's output
 * through a pipe to a callback as it arrives. read_file and write_file move whole files as bytes.
 */
#include "tests/support/program_run.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// In the child: lowers the limits that are set; false if one cannot be.
bool set_limits(const child_limits& limits)
{
    // Soft and hard limits are set to the same value, so the program cannot raise them again; a
    // value of 0 is skipped.
    const std::pair<int, std::uint64_t> wanted[] = {{RLIMIT_FSIZE, limits.file_bytes},
                                                    {RLIMIT_CPU, limits.cpu_seconds}};
    for (const auto& [resource, value] : wanted) {
        const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
        if (value > 0 && setrlimit(resource, &limit) != 0)
            return false;
    }
    return true;
}

void take_wait_status(int wait_status, program_result& result)
{
    // A child killed by a signal gets status -1 and its signal number; a child that exited gets 0
    // to 255 and signal 0.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
}

} // namespace

program_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder, const child_limits& limits)
{
    const scratch_folder capture;
    const std::string out_path = (capture.path / "stdout").string();
    const std::string err_path = (capture.path / "stderr").string();
    // The pointers point into arguments, which stays alive until execv copies them; execv needs
    // the trailing null.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = open("/dev/null", O_RDONLY);
        // Any setup failure, and an execv that fails below, ends the child with 127, just like a
        // program that itself exits 127.
        if (out < 0 || err < 0 || none < 0 || chdir(folder.c_str()) != 0 || !set_limits(limits))
            _exit(127);
        dup2(none, 0);
        dup2(out, 1);
        dup2(err, 2);
        // execv does not search PATH, so program must be a path to the file.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int wait_status = 0;
    // The wait is retried until waitpid succeeds, for example after an EINTR.
    while (waitpid(child, &wait_status, 0) < 0) {
    }
    program_result result;
    take_wait_status(wait_status, result);
    // The files are read before capture's destructor deletes them at return.
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    return result;
}

program_result run_program_into_pipe(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::filesystem::path& folder,
                                     const std::function<void(const char* bytes, std::size_t count)>& take_output)
{
    const scratch_folder capture;
    const std::string err_path = (capture.path / "stderr").string();
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int ends[2];
    if (pipe(ends) != 0)
        throw std::runtime_error("pipe failed");

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = open("/dev/null", O_RDONLY);
        if (err < 0 || none < 0 || chdir(folder.c_str()) != 0)
            _exit(127);
        dup2(none, 0);
        dup2(ends[1], 1);
        dup2(err, 2);
        close(ends[0]);
        close(ends[1]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // Only the child may hold the write end, or the read would never see
    // the end of the stream.
    close(ends[1]);
    // Output arrives in pieces of at most 64 KiB, each handed on at once.
    char piece[1 << 16];
    for (;;) {
        const ssize_t got = read(ends[0], piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        // A result of 0 is end of stream, once the child and its descendants have closed the write
        // end; other errors also stop reading.
        if (got <= 0)
            break;
        take_output(piece, static_cast<std::size_t>(got));
    }
    // The read end is closed before the wait, so a child that is still writing gets SIGPIPE
    // instead of blocking forever.
    close(ends[0]);
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0) {
    }
    program_result result;
    take_wait_status(wait_status, result);
    result.err = slurp(err_path);
    return result;
}

scratch_folder::scratch_folder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zx81tape-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable buffer.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("no scratch folder");
    path = pattern;
}

scratch_folder::~scratch_folder()
{
    // An error_code is passed so that a failed removal cannot throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path)
{
    const std::string bytes = slurp(path);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream's state after the write shows whether either the open or the write failed.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}
