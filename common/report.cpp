// Writes the fixed messages of messages.h to standard error or output, and
// closes standard output as a file, checking every step. What goes to the
// terminal has its control characters shown, not done: a file name or an
// option may hold an escape sequence that would recolour, move or clear
// the screen, or a carriage return that would write over the line.
#include "common/report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace {

bool said = false;   // something was written to standard output
int write_error = 0; // the system's reason of its first failed write

// The formatted text, whatever its length.
std::string formatted(const char* format, std::va_list values)
{
    std::va_list again;
    va_copy(again, values);
    const int length = std::vsnprintf(nullptr, 0, format, values);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// Writes the formatted text to stream, each control byte shown as \xHH;
// returns false when the write failed.
bool write_shown(std::FILE* stream, const char* format, std::va_list values)
{
    const std::string text = shown_text(formatted(format, values));
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

} // namespace

std::string shown_text(const std::string& text)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F) {
            shown += "\\x";
            shown += HEX[byte >> 4];
            shown += HEX[byte & 0x0F];
        } else {
            shown += c;
        }
    }
    return shown;
}

void report(const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    write_shown(stderr, format, values);
    va_end(values);
}

void say(const char* format, ...)
{
    said = true;
    std::va_list values;
    va_start(values, format);
    if (!write_shown(stdout, format, values) && write_error == 0)
        write_error = errno;
    va_end(values);
}

std::string message_text(const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    std::string text = formatted(format, values);
    va_end(values);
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
