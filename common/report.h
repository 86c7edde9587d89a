// The one way zx81load and zx81list write a fixed message: a format from
// their messages.h and its values, to standard error or standard output, or
// into text for the page.
#pragma once

#include <string>

// Writes a message to standard error.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes a message to standard output.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats a message into text, whatever its length.
std::string message_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes out what waits for standard output.
void flush_standard_output();

// Flushes and closes standard output, if anything was written to it.
// Returns false with errno set when a write to it failed, the last included.
bool close_standard_output();
