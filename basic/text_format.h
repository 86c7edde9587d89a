// Text made from a fixed format of messages.h and its values, for the
// library's findings, which the programs print and the page shows.
#pragma once

#include <string>

// Formats a message into text, whatever its length.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
