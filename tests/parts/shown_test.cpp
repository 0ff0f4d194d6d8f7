// What a terminal is shown: every control, C0 and C1, escaped; every
// character of UTF-8 past them shown as it is; bytes that begin no
// character, or break one off, escaped; a form that no longer fits cut
// before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/shown.h"

namespace {

TEST(text_shown_form, a_terminal_sees_every_control_escaped_and_every_character_else)
{
    struct shown_case {
        std::string name;
        std::string utf8;   // as a UTF-8 terminal is shown it
        std::string plain;  // as one of a DOS code page is
    };
    std::vector<shown_case> cases = {
        {"a.h", "a.h", "a.h"},
        {"\x1b[2J", "\\033[2J", "\\033[2J"},
        {"\x7f", "\\177", "\\177"},
        {"\x01\x1f", "\\001\\037", "\\001\\037"},
        // The C1 controls, U+0080 to U+009F, are escaped byte by byte; the
        // characters on either side of them are shown.
        {"\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
        {"\xc3\xa9", "\xc3\xa9", "\xc3\xa9"},
        // Bytes that begin no character, or break one off, are escaped.
        {"\x80", "\\200", "\x80"},
        {"\xff", "\\377", "\xff"},
        {"\xc3", "\\303", "\xc3"},
        {"\xe2\x82", "\\342\\202", "\xe2\x82"},
        {"\xe2\x82\xac", "\xe2\x82\xac", "\xe2\x82\xac"},
        {"\xc0\xaf", "\\300\\257", "\xc0\xaf"},
        {"\xed\xa0\x80", "\\355\\240\\200", "\xed\xa0\x80"},
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"\xf4\x90\x80\x80", "\\364\\220\\200\\200", "\xf4\x90\x80\x80"},
    };
    for (int c = 0x80; c <= 0x9f; ++c) {
        std::string control = std::string("\xc2") + static_cast<char>(c);
        std::string escaped =
            "\\302\\" + std::to_string(c >> 6) + std::to_string((c >> 3) & 7) + std::to_string(c & 7);
        cases.push_back({control, escaped, control});
    }
    for (const shown_case& c : cases) {
        char shown[64];
        size_t n = text_shown_form(c.name.data(), c.name.size(), true, shown, sizeof shown);
        EXPECT_EQ(std::string(shown, n), c.utf8) << c.utf8;
        EXPECT_EQ(shown[n], 0);
        n = text_shown_form(c.name.data(), c.name.size(), false, shown, sizeof shown);
        EXPECT_EQ(std::string(shown, n), c.plain) << c.plain;
    }
    // A form that no longer fits is cut before it, never inside it.
    char small[6];
    size_t n = text_shown_form("ab\x1b", 3, true, small, sizeof small);
    EXPECT_EQ(std::string(small, n), "ab");
}

}  // namespace
