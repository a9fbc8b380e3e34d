// The diagnostic quoting of texts: every escape, Unicode properties from real Unicode data.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirrel/debugrepr/render.hpp"
#include "mirrel/debugrepr/utf8.hpp"
#include "support/case_names.hpp"

// A struct that prints itself; only asked about, so its printing is declared and never written.
namespace printed {
struct Printed {
    int value;
};
std::ostream& operator<<(std::ostream& out, const Printed& printed);
}  // namespace printed

namespace {

struct Quoted {
    std::string text;
    std::string expected;
};

// Failure messages and case names show the words, not the bytes of the record.
void PrintTo(const Quoted& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
}

class Quoting : public testing::TestWithParam<Quoted> {};

TEST_P(Quoting, EscapesWhatIsNotPrintable) {
    EXPECT_EQ(debugrepr::quote(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, Quoting,
    testing::Values(Quoted{"", R"("")"}, Quoted{"plain text", R"("plain text")"},
                    Quoted{"say \"hi\"", R"("say \"hi\"")"}, Quoted{"it's", R"("it's")"},
                    Quoted{"a\\b", R"("a\\b")"}, Quoted{"l1\nl2\r\tx", R"("l1\nl2\r\tx")"},
                    Quoted{std::string("a\0b", 3), R"("a\0b")"},
                    Quoted{"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
                    Quoted{"\xc2\x85", R"("\u{85}")"},        // NEL, a control
                    Quoted{"\xc2\xa0", R"("\u{a0}")"},        // no-break space: a separator
                    Quoted{"\xe2\x80\xa8", R"("\u{2028}")"},  // line separator
                    Quoted{"\xe2\x80\x8b",
                           R"("\u{200b}")"},  // zero width space: a format character
                    Quoted{"\xef\xbb\xbf", R"("\u{feff}")"},
                    Quoted{"\xee\x80\x80", R"("\u{e000}")"},        // private use
                    Quoted{"\xf4\x8f\xbf\xbf", R"("\u{10ffff}")"},  // unassigned
                    Quoted{"e\xcc\x81", R"("e\u{301}")"},     // a combining mark extends the e
                    Quoted{"\xe2\x80\x8d", R"("\u{200d}")"},  // zero width joiner extends too
                    Quoted{"\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
                           "\"\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80\""},
                    Quoted{"\xff", R"("\xff")"},  // not UTF-8: each byte escaped
                    Quoted{"a\xc3", R"("a\xc3")"}, Quoted{"\xed\xa0\x80", R"("\xed\xa0\x80")"}),
    case_names::ByPrintedParam{});  // an encoded surrogate is not UTF-8

TEST(Rendering, ComposesOptionalsAndLists) {
    EXPECT_EQ(debugrepr::render(std::optional<std::string>{}), "None");
    EXPECT_EQ(debugrepr::render(std::optional<std::string>{"a\"b"}), R"(Some("a\"b"))");
    EXPECT_EQ(debugrepr::render(std::optional<std::uint64_t>{600}), "Some(600)");
    EXPECT_EQ(debugrepr::render(std::vector<std::string>{}), "[]");
    EXPECT_EQ(debugrepr::render(std::vector<std::string>{"a", "b\n"}), R"(["a", "b\n"])");
    EXPECT_EQ(debugrepr::render(true), "true");
    EXPECT_EQ(debugrepr::render(std::uint64_t{18446744073709551615u}), "18446744073709551615");
}

struct Split {
    std::string_view text;
    std::size_t words;
    std::optional<int> limit;
};
struct Tagged {
    std::string tag;
};
std::string debug_repr(const Tagged& tagged) {
    return "#" + tagged.tag;
}
struct Row {
    Tagged tag;
    std::vector<int> values;
    char mark;
};
struct Twelve {
    int a, b, c, d, e, f, g, h, i, j, k, l;
};
struct Empty {};
struct TwoBytes {
    unsigned char low, high;
};

// Shown field by field only when nothing else shows it: its own debug_repr or operator<<, or being
// a range, a tuple or an array, comes first, and a struct without fields has nothing to show.
static_assert(debugrepr::plain_struct<Split> && debugrepr::plain_struct<Row> &&
              debugrepr::plain_struct<Twelve>);
static_assert(!debugrepr::plain_struct<Tagged> && !debugrepr::plain_struct<printed::Printed> &&
              !debugrepr::plain_struct<std::pair<int, int>> &&
              !debugrepr::plain_struct<std::array<int, 2>> && !debugrepr::plain_struct<int[2]> &&
              !debugrepr::plain_struct<Empty> && !debugrepr::plain_struct<std::string>);

TEST(Rendering, ShowsAPlainStructFieldByField) {
    EXPECT_EQ(debugrepr::render_fields(Split{"a b", 2, std::nullopt}), R"({"a b", 2, None})");
    // Each field as render shows it: by its own debug_repr, as a sequence, as a character.
    EXPECT_EQ(debugrepr::render_fields(Row{{"x"}, {1, 2}, 'q'}), "{#x, [1, 2], 'q'}");
    EXPECT_EQ(debugrepr::render_fields(Twelve{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
              "{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}");
    // render itself still shows such a struct as its bytes.
    EXPECT_EQ(debugrepr::render_fields(TwoBytes{1, 2}), "{1, 2}");
    EXPECT_EQ(debugrepr::render(TwoBytes{1, 2}), "<2-byte object 01 02>");
}

TEST(Utf8, IsCheckedStrictly) {
    EXPECT_TRUE(debugrepr::is_valid_utf8(""));
    EXPECT_TRUE(debugrepr::is_valid_utf8("h\xc3\xa9"));
    EXPECT_FALSE(debugrepr::is_valid_utf8("\xc0\xaf"));          // overlong
    EXPECT_FALSE(debugrepr::is_valid_utf8("\xed\xa0\x80"));      // surrogate
    EXPECT_FALSE(debugrepr::is_valid_utf8("\xf4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_TRUE(debugrepr::is_valid_utf8(std::string("\0", 1)));
}

// Windows hands command-line words over as UTF-16; valid text converts exactly, and a lone
// surrogate must come out as bytes the UTF-8 check refuses.
TEST(Utf8, FromUtf16KeepsLoneSurrogatesInvalid) {
    const auto convert = [](std::u16string_view text) { return debugrepr::utf8_from_utf16(text); };
    EXPECT_EQ(convert(u""), "");
    EXPECT_EQ(convert(u"h\u00e9 \u65e5"), "h\xc3\xa9 \xe6\x97\xa5");
    EXPECT_EQ(convert(u"\U0001F600!"), "\xf0\x9f\x98\x80!");
    EXPECT_EQ(convert(std::u16string(1, u'\0')), std::string(1, '\0'));

    const std::u16string lone_high{u'a', char16_t(0xD83D), u'b'};
    const std::u16string lone_low{char16_t(0xDE00)};
    const std::u16string reversed{char16_t(0xDE00), char16_t(0xD83D)};
    const std::u16string trailing_high{u'x', char16_t(0xD83D)};
    EXPECT_EQ(convert(lone_high),
              "a\xed\xa0\xbd"
              "b");
    EXPECT_EQ(convert(lone_low), "\xed\xb8\x80");
    EXPECT_EQ(convert(reversed), "\xed\xb8\x80\xed\xa0\xbd");
    for (const auto& text : {lone_high, lone_low, reversed, trailing_high}) {
        EXPECT_FALSE(debugrepr::is_valid_utf8(convert(text)));
    }

    // Back again: every UTF-16 text survives the round trip, other ill-formed bytes do not pass.
    for (const std::u16string& text :
         {std::u16string(u"h\u00e9 \U0001F600"), lone_high, lone_low, reversed, trailing_high}) {
        EXPECT_EQ(debugrepr::utf16_from_utf8(convert(text)), text);
    }
    for (const char* bytes : {"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0", "\xf4\x90\x80\x80"}) {
        EXPECT_EQ(debugrepr::utf16_from_utf8(bytes), std::nullopt) << bytes;
    }
}

}  // namespace
