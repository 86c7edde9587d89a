// Writes the fixed messages of messages.h to standard error or output.
#include "load/report.h"

#include <cstdarg>
#include <cstdio>

void report(const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    std::vfprintf(stderr, format, values);
    va_end(values);
}

void say(const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    std::vfprintf(stdout, format, values);
    va_end(values);
}

std::string message_text(const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    // A va_list is used up once read, so this copy serves the second pass, which writes the text.
    std::va_list again;
    va_copy(again, values);
    // With no buffer, vsnprintf only counts, so "%u bytes" with 12 gives 8; a negative count (a
    // formatting error) leaves the text empty.
    const int length = std::vsnprintf(nullptr, 0, format, values);
    va_end(values);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The extra byte is for vsnprintf's closing null, which goes in the place std::string keeps
    // after its last character.
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}
