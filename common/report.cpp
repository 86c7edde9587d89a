// Writes the fixed messages of messages.h to standard error or output, and
// closes standard output as a file, checking every step.
#include "common/report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace {

bool said = false;   // something was written to standard output
int write_error = 0; // the system's reason of its first failed write

} // namespace

void report(const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    std::vfprintf(stderr, format, values);
    va_end(values);
}

void say(const char* format, ...)
{
    said = true;
    std::va_list values;
    va_start(values, format);
    if (std::vfprintf(stdout, format, values) < 0 && write_error == 0)
        write_error = errno;
    va_end(values);
}

std::string message_text(const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    std::va_list again;
    va_copy(again, values);
    const int length = std::vsnprintf(nullptr, 0, format, values);
    va_end(values);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

void flush_standard_output()
{
    if (std::fflush(stdout) != 0 && write_error == 0)
        write_error = errno;
}

bool close_standard_output()
{
    if (!said)
        return true;
    flush_standard_output();
    const bool clean = std::ferror(stdout) == 0;
    const bool closed = std::fclose(stdout) == 0;
    if (clean)
        return closed;
    errno = write_error != 0 ? write_error : EIO;
    return false;
}
