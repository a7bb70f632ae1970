#include "base/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// (code, length) of each character read; ill-formed bytes read as U+FFFD per maximal subpart.
TEST(utf8, reads_characters_and_replaces_maximal_subparts) {
    constexpr char32_t R = base::REPLACEMENT_CHARACTER;
    const struct {
        std::string in;
        std::vector<std::pair<char32_t, size_t>> want;
    } cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {{'a', 1}, {0xE9, 2}, {0x20AC, 3}, {0x1F600, 4}}},
        {"\xE2\x82z", {{R, 2}, {'z', 1}}},                // valid prefix replaced as one unit
        {"\xED\xA0\x80", {{R, 1}, {R, 1}, {R, 1}}},       // encoded surrogate
        {"\xC0\xAF", {{R, 1}, {R, 1}}},                   // overlong
        {"\xF4\x90\x80\x80", {{R, 1}, {R, 1}, {R, 1}, {R, 1}}},  // past U+10FFFF
        {"\xF0\x9F\x98", {{R, 3}}},                       // cut off at the end
    };
    for (const auto& c : cases) {
        std::vector<std::pair<char32_t, size_t>> got;
        for (base::Utf8Iter it(c.in); !it.done(); it.next()) got.push_back({it.code(), it.length()});
        EXPECT_EQ(got, c.want) << c.in;
    }
}

TEST(utf8, writes_what_it_reads) {
    for (const char32_t c : {char32_t(0), char32_t(0x7F), char32_t(0x80), char32_t(0x7FF),
                             char32_t(0x800), char32_t(0xFFFD), char32_t(0x10000),
                             char32_t(0x10FFFF)}) {
        const std::string s = base::utf8_of(c);
        const base::Utf8Char got = base::decode_utf8(s, 0);
        EXPECT_TRUE(got.valid);
        EXPECT_EQ(got.code, c);
        EXPECT_EQ(got.length, s.size());
    }
    EXPECT_EQ(base::utf8_of(0xD800), "\xEF\xBF\xBD");  // lone surrogates cannot be written
    EXPECT_EQ(base::utf8_of(0x110000), "\xEF\xBF\xBD");
}

}  // namespace
