// The parser of one math segment. Parsing and layout are one pass: every construct is laid out
// as soon as it is read, so parse_items returns finished items.
//
// Hostile labels: nesting (groups, arguments, scripts, \left, environments) is bounded at
// MAX_NESTING levels; content deeper than that is laid out flat, one glyph per character with
// no commands read. Scripts piled on one item (x^a^b^c...) stop combining after MAX_SCRIPT_CHAIN
// and start again on an empty base. Every scan stops at its own group's end, so the work is at
// most MAX_NESTING passes over the segment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "math/box_p.h"

namespace math {

inline constexpr int MAX_NESTING = 48;
inline constexpr uint32_t MAX_SCRIPT_CHAIN = 16;

// Where one read ended.
struct Arg {
    size_t start = 0, end = 0;  // the argument, braces excluded
    size_t after = 0;           // the position after it
};

struct Delim {
    char32_t c = 0;  // 0: the null delimiter
    size_t after = 0;
};

struct RightScan {
    size_t body_start = 0, body_end = 0;
    char32_t right = 0;
    size_t after = 0;
};

// The state handed down each call.
struct State {
    uint8_t font = 0;
    int level = 0;
    bool display = false;
    float size = 0;
    int depth = 0;  // nesting depth, for the bound above
};

class Engine {
   public:
    Engine(const Faces& faces, std::u32string text);

    std::vector<Item> parse_items(size_t start, size_t end, State st);
    // Unknown command names met so far, in order, repeats kept.
    const std::vector<std::string>& unknown() const { return unknown_; }

    size_t size() const { return s_.size(); }

    // The readers; positions never leave [0, end].
    std::pair<std::u32string_view, size_t> read_command(size_t at) const;
    // The same, with the name cut at `end` (a group's end).
    std::pair<std::u32string_view, size_t> read_command_in(size_t at, size_t end) const;
    Arg read_arg(size_t at, size_t end) const;
    Delim read_delim(size_t at, size_t end) const;
    RightScan read_until_right(size_t at, size_t end) const;

   private:
    // One command at a backslash: the item it makes, if any, and where it ended.
    size_t parse_command(size_t at, size_t end, const State& st, std::vector<Item>& out);
    Layout parse_group(size_t start, size_t end, const State& st);
    Layout parse_arg_box(const Arg& a, const State& st);
    void flat_items(size_t start, size_t end, const State& st, std::vector<Item>& out);
    size_t parse_environment(size_t at, size_t end, const State& st, std::vector<Item>& out);
    size_t skip_spaces(size_t at, size_t end) const;
    size_t matching_brace(size_t open, size_t end) const;

    const Faces& f_;
    std::u32string s_;
    std::vector<std::string> unknown_;
};

// Segment text as code points (ill-formed bytes read as U+FFFD).
std::u32string decode(std::string_view utf8);

}  // namespace math
