// The few shapes of JSON that the page's C functions hand out: strings,
// numbers and the figures built of them. The page reads them with
// JSON.parse; nothing else reads them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Text as a JSON string: quotes, backslashes and control characters escaped.
inline std::string json_string(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

inline std::string json_number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

inline std::string json_number(std::uint64_t value)
{
    return std::to_string(value);
}
