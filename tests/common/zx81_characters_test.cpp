// Tests of the character table: a name on tape as text, and a name typed on
// the command line as the codes LOAD "NAME" compares, and the listing's view
// of the same codes.
#include "common/zx81_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> codes(const char* text)
{
    std::vector<std::uint8_t> c;
    std::string bad;
    EXPECT_TRUE(encode_name(text, c, bad));
    return c;
}

TEST(names, as_text_and_back)
{
    EXPECT_EQ(name_text(codes("Game 2.")), "GAME 2.");
    EXPECT_EQ(codes("AB"), (std::vector<std::uint8_t>{0x26, 0xA7}));
    EXPECT_EQ(name_text({0x01, 0x40, 0x8C}), "[01][40]\xC2\xA3"); // graphic, no character, pound
    // The quote, the pound sign (two bytes typed) and the space all type.
    EXPECT_EQ(codes("\"\xC2\xA3 Z"), (std::vector<std::uint8_t>{0x0B, 0x0C, 0x00, 0xBF}));
    struct refused {
        const char* typed;
        const char* bad;
    };
    const refused rows[] = {
        {"A~", "~"},            // no such character
        {"A\xE2\x96\x98", "\xE2"}, // a block graphic, which a name shows by its code
        {"\xC2", "\xC2"},        // half of the pound sign
    };
    for (const refused& row : rows) {
        SCOPED_TRACE(row.typed);
        std::vector<std::uint8_t> c;
        std::string bad;
        EXPECT_FALSE(encode_name(row.typed, c, bad));
        EXPECT_EQ(bad, row.bad);
    }
}

// A name and a listing show a character alike: every code a name can type
// reads back as the listing's character, and as itself.
TEST(names, every_typed_character_is_the_listings)
{
    for (unsigned code = 0; code < 0x40; ++code) {
        SCOPED_TRACE(code);
        const code_text shown = zx81_code_text(static_cast<std::uint8_t>(code));
        ASSERT_EQ(shown.kind, code_kind::character);
        std::vector<std::uint8_t> typed;
        std::string bad;
        const bool graphic = code >= 0x01 && code <= 0x0A;
        EXPECT_EQ(encode_name(shown.text, typed, bad), !graphic);
        if (!graphic) {
            EXPECT_EQ(typed, std::vector<std::uint8_t>{static_cast<std::uint8_t>(code | NAME_END_FLAG)});
            EXPECT_EQ(name_text(typed), shown.text);
        }
    }
}

} // namespace
