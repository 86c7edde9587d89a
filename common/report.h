// The one way zx81load and zx81list write a fixed message: a format from
// their messages.h and its values, to standard error or standard output, or
// into text for the page.
#pragma once

#include <string>

// Writes a message to standard error. Every control byte of the text, from
// the format or a value (below 0x20 but newline and tab, and 0x7F), is shown
// as \xHH, so that a file name holding an escape sequence cannot work the
// terminal; newlines, tabs, UTF-8 and every byte from 0x80 on pass as they are.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes a message to standard output, its control bytes shown as report's.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text with its control bytes shown as report and say show them.
std::string shown_text(const std::string& text);

// Formats a message into text, whatever its length.
std::string message_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes out what waits for standard output.
void flush_standard_output();

// Flushes and closes standard output, if anything was written to it.
// Returns false with errno set when a write to it failed, the last included.
bool close_standard_output();
