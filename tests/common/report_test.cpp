// The one writer of messages: a control byte that a value brings in (a
// file name holding an escape sequence, say) reaches the terminal shown as
// \xHH, while the newlines of the texts, UTF-8 and high bytes pass as they
// are. What report and say write is caught on the streams themselves.
#include "common/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string reported(const std::string& value)
{
    testing::internal::CaptureStderr();
    report("zx81list: %s: cannot read\n", value.c_str());
    std::fflush(stderr);
    return testing::internal::GetCapturedStderr();
}

std::string said(const std::string& value)
{
    testing::internal::CaptureStdout();
    say("%s: sound\n", value.c_str());
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

} // namespace

// report-1: an escape sequence in a file name is shown, not done.
TEST(report, an_escape_sequence_in_a_value_is_shown)
{
    EXPECT_EQ(reported("a\x1B[31mred.p"), "zx81list: a\\x1B[31mred.p: cannot read\n");
    EXPECT_EQ(said("clear\x1B[2J.p"), "clear\\x1B[2J.p: sound\n");
    EXPECT_EQ(reported("title\x1B]0;x\x07.p"), "zx81list: title\\x1B]0;x\\x07.p: cannot read\n");
}

// report-2: every byte below 0x20 but newline and tab, and 0x7F, shown in
// two hex digits; every other byte as it is.
TEST(report, every_control_byte_and_only_those)
{
    for (int byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const std::string value(1, static_cast<char>(byte));
        const bool shown = (byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F;
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
        const std::string expected = shown ? std::string(hex) : value;
        EXPECT_EQ(reported(value), "zx81list: " + expected + ": cannot read\n");
        EXPECT_EQ(said(value), expected + ": sound\n");
    }
    // A NUL that a %c brings in, too.
    testing::internal::CaptureStderr();
    report("[%c]\n", '\0');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[\\x00]\n");
}

// report-3: a listing, several lines of UTF-8 in one call, passes whole.
TEST(report, a_listing_of_several_lines_passes_whole)
{
    const std::string listing = "10 REM \xE2\x96\x98\xE2\x96\x9D\xE2\x96\x80 [AB] {43}\n20 PRINT \"\xC2\xA3\"\n"
                                "30 GOTO 10\n";
    testing::internal::CaptureStdout();
    say("%s", listing.c_str());
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), listing);
    testing::internal::CaptureStderr();
    report("usage:\n\tone\n\ttwo\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "usage:\n\tone\n\ttwo\n");
}

// report-4: a long text is written whole, escapes and all.
TEST(report, a_long_text_is_written_whole)
{
    std::string value(100000, 'A');
    value[50000] = '\x1B';
    std::string expected = value;
    expected.replace(50000, 1, "\\x1B");
    EXPECT_EQ(reported(value), "zx81list: " + expected + ": cannot read\n");
}

// report-5: message_text makes text for the page and for other messages,
// which report and say then show: it leaves the bytes as they are.
TEST(report, message_text_leaves_the_bytes_as_they_are)
{
    EXPECT_EQ(message_text("%s|%u", "a\x1B\r", 7u), "a\x1B\r|7");
    EXPECT_EQ(shown_text("a\x1B\r\n\t\x7F\x80\xFF"), "a\\x1B\\x0D\n\t\\x7F\x80\xFF");
}
