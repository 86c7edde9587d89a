// Formats the library's texts, whatever their length.
#include "basic/text_format.h"

#include <cstdarg>
#include <cstdio>

// Measures the text with one vsnprintf into no buffer, then writes it into a string of that
// length; a failed format yields an empty string.
std::string format_text(const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    std::va_list again;
    // The measuring pass uses up values, so the writing pass needs its own copy.
    va_copy(again, values);
    const int length = std::vsnprintf(nullptr, 0, format, values);
    va_end(values);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}
