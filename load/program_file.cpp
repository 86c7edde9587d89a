// Writing and reading P-files. The output is written where the user points,
// in the way that harms nothing there:
//  - a regular file, or a name not yet taken, gets a temporary file in the
//    same folder, flushed to disk and renamed over the target only after
//    every write and the close have succeeded: the old content stays whole
//    until then, and the rename, within one file system, is atomic;
//  - a symbolic link is followed to its target, which is replaced that way,
//    so that the link stays a link;
//  - a device or a FIFO (/dev/null, /dev/stdout, a named pipe) is opened and
//    written in place, as any tool writes it: a plain file in its place
//    would break it for everyone (as root, /dev/null itself).
#include "load/program_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/report.h"
#include "common/zx81_characters.h"
#include "load/messages.h"
#include "load/temporary_file.h"
#include "tapefile/tape_file.h"
#include "tapefile/tzx_file.h"

namespace {

// Links followed in a row before the chain counts as a loop, as the system
// counts them.
constexpr int MOST_LINKS = 40;

// The path that the system knows an output by: standard output's for "-".
std::string system_path(const std::string& path)
{
    return path == STANDARD_OUTPUT_PATH ? "/dev/stdout" : path;
}

bool fail(std::string& error)
{
    error = std::strerror(errno);
    return false;
}

// The folder part of a path, where its temporary file goes.
std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links from path to the name where they end, which may not
// exist yet. Returns false with errno set.
bool follow_links(const std::string& path, std::string& target)
{
    target = path;
    for (int links = 0; links < MOST_LINKS; ++links) {
        struct stat status {};
        if (lstat(target.c_str(), &status) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(status.st_mode))
            return true;
        char text[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), text, sizeof text);
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) == sizeof text) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string next(text, static_cast<std::size_t>(length));
        target = next[0] == '/' ? next : folder_of(target) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

// Writes all the bytes, going on after a signal and after short writes.
bool write_all(int descriptor, const std::vector<std::uint8_t>& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t step = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return false;
        written += static_cast<std::size_t>(step);
    }
    return true;
}

// Closes the descriptor after a write; a failed close is a failed write.
bool close_written(int descriptor, bool written, std::string& error)
{
    if (!written)
        error = std::strerror(errno);
    if (close(descriptor) != 0 && written) {
        error = std::strerror(errno);
        written = false;
    }
    return written;
}

bool write_in_place(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    const int descriptor = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0)
        return fail(error);
    return close_written(descriptor, write_all(descriptor, bytes), error);
}

// Writes a temporary file in the target's folder and renames it over the
// target. A file that is replaced keeps its owner and who may read it; a new
// one gets what the umask allows.
bool write_by_rename(const std::string& target, const struct stat* old, const std::vector<std::uint8_t>& bytes,
                     std::string& error)
{
    const int descriptor = create_temporary_file(folder_of(target));
    if (descriptor < 0)
        return fail(error);
    mode_t mode = 0;
    if (old != nullptr) {
        if (fchown(descriptor, old->st_uid, old->st_gid) != 0) {
            // Only root may give a file away: anyone else's new file is
            // theirs, as the file it replaces almost always was.
        }
        mode = old->st_mode & 0777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    const bool written = fchmod(descriptor, mode) == 0 && write_all(descriptor, bytes) && fsync(descriptor) == 0;
    if (!close_written(descriptor, written, error)) {
        remove_temporary_file();
        return false;
    }
    return rename_temporary_file(target) || fail(error);
}

} // namespace

bool write_program_file(const std::string& named, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    const std::string path = system_path(named);
    struct stat status {};
    const bool exists = stat(path.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode))
        return write_in_place(path, bytes, error);
    std::string target;
    if (!follow_links(path, target))
        return fail(error);
    // A link that leads to no name of the file (/dev/stdout onto a file that
    // has been deleted) can only be written in place.
    struct stat target_status {};
    if (exists && (stat(target.c_str(), &target_status) != 0 || target_status.st_dev != status.st_dev ||
                   target_status.st_ino != status.st_ino))
        return write_in_place(path, bytes, error);
    return write_by_rename(target, exists ? &status : nullptr, bytes, error);
}

bool is_standard_output(const std::string& path)
{
    struct stat output {};
    struct stat standard {};
    if (path == STANDARD_OUTPUT_PATH)
        return true;
    return stat(path.c_str(), &output) == 0 && fstat(STDOUT_FILENO, &standard) == 0 &&
           output.st_dev == standard.st_dev && output.st_ino == standard.st_ino;
}

bool read_program_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error)
{
    return read_file_up_to(path, LARGEST_PROGRAM + 1, bytes, error);
}

bool read_file_up_to(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::FILE* file = path == "-" ? fdopen(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0), "rb")
                                  : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    bytes.assign(limit, 0);
    const std::size_t count = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = std::strerror(EIO);
        return false;
    }
    bytes.resize(count);
    return true;
}

tape_kind output_kind(const std::string& path)
{
    return is_tape_file_name(path) ? tape_kind_of(path, {}) : tape_kind::p_file;
}

namespace {

// Whether the file read back holds the programs: their names (but in a
// P-file, which holds none) and their bytes, in order.
bool holds_programs(const tape_file& file, const std::vector<tape_entry>& programs, tape_kind kind)
{
    const std::size_t count = kind == tape_kind::p_file ? 1 : programs.size();
    if (file.programs.size() != count || !file.fault.empty())
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (file.programs[i].data != programs[i].data || (kind != tape_kind::p_file && file.programs[i].name != programs[i].name))
            return false;
    }
    return true;
}

// Whether path is a regular file that can be read back after writing: not
// a device, a FIFO or the standard output, whose bytes are gone once
// written.
bool can_read_back(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && !is_standard_output(path);
}

} // namespace

bool write_programs_file(const std::string& path, const std::vector<tape_entry>& programs,
                         const std::string& description, std::string& error)
{
    // What is to be written must read back as the programs, and what was
    // written as what was meant: a success is checked where it is made.
    const tape_kind kind = output_kind(path);
    const std::vector<std::uint8_t> bytes = write_tape_file(programs, kind, description);
    tape_file again;
    // A P-file is the program's bytes as they are, even those --force
    // writes of what is no program: it is compared byte for byte below.
    const bool parsed = kind == tape_kind::p_file || (read_tape_file(bytes, kind, again, error) &&
                                                      holds_programs(again, programs, kind));
    if (programs.empty() || !parsed) {
        error = REASON_WOULD_NOT_READ_BACK;
        return false;
    }
    if (!write_program_file(path, bytes, error))
        return false;
    for (std::size_t i = 0; kind == tape_kind::tzx && i < programs.size(); ++i) {
        if (programs[i].pause_ms > LONGEST_TZX_PAUSE_MS)
            report(MESSAGE_PAUSE_CUT, path.c_str(), name_text(programs[i].name).c_str(), programs[i].pause_ms);
    }
    std::vector<std::uint8_t> written;
    if (can_read_back(path) && (!read_file_up_to(path, bytes.size() + 1, written, error) || written != bytes)) {
        error = REASON_READ_BACK_DIFFERS;
        return false;
    }
    return true;
}

std::string tzx_description(const std::string& recording_path)
{
    // The base name only: a path as typed may tell the user's folders, in
    // a file made to be shared.
    const std::size_t slash = recording_path.find_last_of('/');
    return message_text(TZX_DESCRIPTION, slash == std::string::npos ? recording_path.c_str()
                                                                    : recording_path.c_str() + slash + 1);
}
