// Segments, the argument readers, the item loop and command dispatch.
#include <algorithm>

#include "base/utf8.h"
#include "math/commands_p.h"
#include "math/parser_p.h"

namespace math {

// Walks the label byte by byte, so multi-byte UTF-8 passes through untouched. Each unescaped '$'
// closes the current segment and opens one of the other kind. For example "a$x$b" gives text "a",
// math "x", text "b", while "$x$" gives an empty text segment, math "x" and another empty text
// segment.
std::vector<Segment> split_segments(std::string_view text) {
    std::vector<Segment> out;
    Segment cur;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The escape test comes before the '$' test so that "\$" adds a literal '$' and does not
        // switch segments. A backslash before any other character is kept as it is.
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '$') {
            cur.text += '$';
            ++i;
        } else if (c == '$') {
            const bool was_math = cur.is_math;
            out.push_back(std::move(cur));
            cur = Segment{!was_math, {}};
        } else {
            cur.text += c;
        }
    }
    // The last segment is pushed even when it is empty, so empty input gives one empty text
    // segment and the result is never empty.
    out.push_back(std::move(cur));
    return out;
}

std::u32string decode(std::string_view utf8) {
    std::u32string out;
    // A code point never takes fewer than one byte, so the byte count is an upper bound on the
    // output length.
    out.reserve(utf8.size());
    for (base::Utf8Iter it(utf8); !it.done(); it.next()) out.push_back(it.code());
    return out;
}

namespace {

// Command names are runs of these letters; any other character after a backslash forms a
// one-character name.
bool ascii_letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string to_utf8(std::u32string_view s) {
    std::string out;
    for (const char32_t c : s) base::append_utf8(out, c);
    return out;
}

// Gives the spacing class of a plain ASCII character, taken from the source character before
// math_char maps it. Anything not listed, such as letters, digits or '|', is Ord.
AtomClass class_of(char32_t c) {
    switch (c) {
        case '(': case '[': return AtomClass::Open;
        case ')': case ']': case '!': return AtomClass::Close;
        case '+': case '-': case '*': return AtomClass::Bin;
        case '<': case '=': case '>': return AtomClass::Rel;
        case ',': case ';': return AtomClass::Punct;
        default: return AtomClass::Ord;
    }
}

// Maps the ASCII hyphen to U+2212 and the asterisk to U+2217, so the math face draws the minus and
// asterisk operators. Every other character is returned unchanged.
char32_t math_char(char32_t c) {
    return c == '-' ? 0x2212 : c == '*' ? 0x2217 : c;
}

// Wraps a finished layout as an item; every other Item field keeps its default.
Item ord(Layout l, AtomClass cls = AtomClass::Ord) {
    Item it;
    it.layout = std::move(l);
    it.cls = cls;
    return it;
}

}  // namespace

// Only a reference to the faces is kept, so the Faces passed in must outlive the engine. The text
// itself is owned.
Engine::Engine(const Faces& faces, std::u32string text) : f_(faces), s_(std::move(text)) {}

// Skips only U+0020; tabs and other whitespace are read as ordinary characters.
size_t Engine::skip_spaces(size_t at, size_t end) const {
    while (at < end && s_[at] == ' ') ++at;
    return at;
}

// A backslash escapes the character after it, so `\{` and `\}` never count as braces.
size_t Engine::matching_brace(size_t open, size_t end) const {
    // Depth becomes 1 on the opening brace at `open`, so the return value is the index of its
    // partner: "{a{b}c}" with open 0 gives 6. An unbalanced group returns `end`, which callers
    // treat as running to the group's end.
    int depth = 0;
    for (size_t i = open; i < end; ++i) {
        const char32_t c = s_[i];
        if (c == '\\') {
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) return i;
        }
    }
    return end;
}

std::pair<std::u32string_view, size_t> Engine::read_command(size_t at) const {
    return read_command_in(at, s_.size());
}

// `at` is the backslash. The name is a run of ASCII letters or one other character, and the second
// value is the index just past the name. For example "\alpha2" at 0 gives "alpha" and 6, and "\\"
// gives the one-character name "\" and 2.
std::pair<std::u32string_view, size_t> Engine::read_command_in(size_t at, size_t end) const {
    const std::u32string_view s(s_);
    size_t i = at + 1;
    // A backslash at the end gives an empty name. The start is clamped to the string size so
    // substr cannot throw, and the position to `end`.
    if (i >= end) return {s.substr(i > s.size() ? s.size() : i, 0), std::min(i, end)};
    if (!ascii_letter(s[i])) return {s.substr(i, 1), i + 1};
    size_t j = i;
    while (j < end && ascii_letter(s[j])) ++j;
    return {s.substr(i, j - i), j};
}

// Three cases: a brace group yields its inside ("{ab}c" gives start 1, end 3, after 4); a command
// yields the whole command including its backslash; anything else yields one character. At the end
// of the range the argument is empty.
Arg Engine::read_arg(size_t at, size_t end) const {
    at = skip_spaces(at, end);
    if (at >= end) return {at, at, at};
    if (s_[at] == '\\') {
        const size_t after = read_command_in(at, end).second;
        return {at, after, after};
    }
    if (s_[at] == '{') {
        const size_t close = matching_brace(at, end);
        // When the brace is unclosed, both the argument end and `after` become `end`.
        return {at + 1, close, close < end ? close + 1 : end};
    }
    return {at, at + 1, at + 1};
}

// A named delimiter not known to delimiter_by_name becomes the null delimiter, while a single
// unknown character stands for itself.
Delim Engine::read_delim(size_t at, size_t end) const {
    at = skip_spaces(at, end);
    if (at >= end) return {NULL_DELIM, at};
    if (s_[at] == '\\') {
        const auto [name, after] = read_command_in(at, end);
        return {delimiter_by_name(name).value_or(NULL_DELIM), after};
    }
    const std::u32string_view one(s_.data() + at, 1);
    return {delimiter_by_name(one).value_or(s_[at]), at + 1};
}

// Each nested \left raises the depth, so only a \right at depth 0 ends this body. Commands are
// skipped whole, so a name such as \rightarrow never counts as \right.
RightScan Engine::read_until_right(size_t at, size_t end) const {
    int depth = 0;
    for (size_t i = at; i < end;) {
        if (s_[i] != '\\') {
            ++i;
            continue;
        }
        const auto [name, after] = read_command_in(i, end);
        if (name == U"left") {
            ++depth;
        } else if (name == U"right") {
            if (depth == 0) {
                const Delim d = read_delim(after, end);
                return {at, i, d.c, d.after};
            }
            --depth;
        }
        i = after;
    }
    // Without a matching \right, the body runs to the group's end and the right side gets the null
    // delimiter.
    return {at, end, NULL_DELIM, end};
}

// Characters are laid out without math_char or class_of, so '-' stays a hyphen and each item is
// Ord. Backslashes and braces are drawn as glyphs too.
void Engine::flat_items(size_t start, size_t end, const State& st, std::vector<Item>& out) {
    for (size_t i = start; i < end; ++i)
        if (s_[i] != ' ') out.push_back(ord(styled_glyph_box(f_, s_[i], st.font, st.size)));
}

// The children are parsed one level deeper but assembled at the caller's level and size.
Layout Engine::parse_group(size_t start, size_t end, const State& st) {
    State inner = st;
    ++inner.depth;
    std::vector<Item> items = parse_items(start, end, inner);
    return assemble(items, st.level, st.size);
}

Layout Engine::parse_arg_box(const Arg& a, const State& st) {
    return parse_group(a.start, a.end, st);
}

std::vector<Item> Engine::parse_items(size_t start, size_t end, State st) {
    std::vector<Item> items;
    // Clamping the end keeps scans over unclosed groups inside the text.
    end = std::min(end, s_.size());
    if (st.depth > MAX_NESTING) {
        flat_items(start, end, st, items);
        return items;
    }
    size_t i = start;
    while (i < end) {
        const char32_t c = s_[i];
        if (c == ' ') {
            ++i;
        } else if (c == '^' || c == '_') {
            Item base;
            // A base whose script_chain has reached MAX_SCRIPT_CHAIN is left in place, and the
            // scripts attach to an empty default Item. The same applies when nothing precedes the
            // script.
            if (!items.empty() && items.back().script_chain < MAX_SCRIPT_CHAIN) {
                base = std::move(items.back());
                items.pop_back();
            }
            const ScriptStyle ss = script_style(f_, st.level, st.size);
            // Scripts keep the font but take the smaller script level and size, and they are never
            // set in display style.
            const State cs{st.font, ss.level, false, ss.size, st.depth};
            std::optional<Layout> sup, sub;
            const Arg a = read_arg(i + 1, end);
            (c == '^' ? sup : sub) = parse_arg_box(a, cs);
            i = a.after;
            // The other script may follow after spaces, so x_a^b and x^b_a make one item with both
            // scripts. A repeated kind (x^a^b) is handled by the next loop pass, with this item as
            // its base.
            const size_t j = skip_spaces(i, end);
            const char32_t other = c == '^' ? '_' : '^';
            if (j < end && s_[j] == other) {
                const Arg b = read_arg(j + 1, end);
                (other == '^' ? sup : sub) = parse_arg_box(b, cs);
                i = b.after;
            }
            items.push_back(attach_scripts(f_, std::move(base), std::move(sup), std::move(sub),
                                           st.size, st.display));
        } else if (c == '{') {
            const size_t close = matching_brace(i, end);
            items.push_back(ord(parse_group(i + 1, close, st)));
            i = close < end ? close + 1 : end;
        } else if (c == '\\') {
            const auto [name, after] = read_command_in(i, end);
            // \limits and \nolimits act on the preceding item; with no item before them they are
            // consumed and do nothing.
            if (name == U"limits" || name == U"nolimits") {
                if (!items.empty())
                    items.back().limits = name == U"limits" ? Limits::Always : Limits::Never;
                i = after;
            } else if (name == U"displaystyle") {
                // `st` is this call's own copy, so the style switch lasts to the end of this item
                // list and reaches groups parsed after it, but not enclosing ones.
                st.display = true;
                i = after;
            } else if (name == U"textstyle" || name == U"scriptstyle" ||
                       name == U"scriptscriptstyle") {
                st.display = false;
                i = after;
            } else {
                i = parse_command(i, end, st, items);
            }
        } else {
            items.push_back(ord(styled_glyph_box(f_, math_char(c), st.font, st.size),
                                class_of(c)));
            ++i;
        }
    }
    return items;
}

size_t Engine::parse_command(size_t at, size_t end, const State& st, std::vector<Item>& out) {
    const auto [name32, after] = read_command_in(at, end);
    std::string name;
    bool ascii = true;
    // The name is narrowed one code point at a time. Any non-ASCII code point makes the name
    // unknown, so it is never looked up in mangled form.
    for (const char32_t c : name32) {
        ascii = ascii && c < 0x80;
        name += static_cast<char>(c);
    }
    const Command* cmd = ascii ? find_command(name) : nullptr;
    if (!cmd) {
        // An unknown command is recorded and its name is drawn upright without the backslash, so
        // the text stays visible in the label.
        unknown_.push_back(to_utf8(name32));
        out.push_back(ord(upright_run(f_, name32, st.size)));
        return after;
    }
    const float size = st.size;
    switch (cmd->kind) {
        case CommandKind::Space: {
            Item it;
            it.kern = true;
            // A space item has only a width: for example, a factor of 0.25 at 12 pt gives a 3 pt
            // kern.
            it.layout.width = cmd->factor * size;
            out.push_back(std::move(it));
            return after;
        }
        case CommandKind::Symbol:
            out.push_back(ord(styled_glyph_box(f_, cmd->code, st.font, size), cmd->cls));
            return after;
        case CommandKind::BigOp: {
            Item it = ord(op_glyph(f_, cmd->code, st.display, size), AtomClass::Op);
            // Glyphs from U+222B to U+2230 default to Limits::Never, so their scripts stay at the
            // side unless a later \limits changes it.
            if (cmd->code >= 0x222B && cmd->code <= 0x2230) it.limits = Limits::Never;
            out.push_back(std::move(it));
            return after;
        }
        case CommandKind::Function:
            out.push_back(ord(upright_run(f_, name32, size), AtomClass::Op));
            return after;
        case CommandKind::Frac:
        case CommandKind::Binom: {
            const ScriptStyle ss = script_style(f_, st.level, size);
            const State cs{st.font, ss.level, false, ss.size, st.depth};
            // Both arguments are read before either is parsed, and the numerator and denominator
            // are set one script level down. \binom stacks without a rule (false) and adds
            // parentheses as an Inner item.
            const Arg a = read_arg(after, end);
            const Arg b = read_arg(a.after, end);
            Layout num = parse_arg_box(a, cs);
            Layout den = parse_arg_box(b, cs);
            if (cmd->kind == CommandKind::Frac) {
                out.push_back(ord(make_fraction(f_, std::move(num), std::move(den), size, true)));
            } else {
                Layout stack = make_fraction(f_, std::move(num), std::move(den), size, false);
                out.push_back(
                    ord(make_delim(f_, std::move(stack), '(', ')', size), AtomClass::Inner));
            }
            return b.after;
        }
        case CommandKind::Sqrt: {
            size_t i = skip_spaces(after, end);
            std::optional<Layout> index;
            // The index runs to the first ']' with no nesting; an unclosed '[' takes the rest of
            // the group, which leaves the radicand empty.
            if (i < end && s_[i] == '[') {
                size_t close = i + 1;
                while (close < end && s_[close] != ']') ++close;
                // The index is set at script level 1 or deeper, even in a top-level formula.
                const ScriptStyle cs = script_child(f_, std::max(st.level, 1), size);
                index = parse_group(i + 1, close, {st.font, cs.level, false, cs.size, st.depth});
                i = close < end ? close + 1 : end;
            }
            const Arg a = read_arg(i, end);
            Layout radicand = parse_arg_box(a, st);
            out.push_back(ord(make_radical(f_, std::move(radicand), std::move(index), size)));
            return a.after;
        }
        case CommandKind::Left: {
            const Delim left = read_delim(after, end);
            const RightScan r = read_until_right(left.after, end);
            Layout body = parse_group(r.body_start, r.body_end, st);
            out.push_back(
                ord(make_delim(f_, std::move(body), left.c, r.right, size), AtomClass::Inner));
            return r.after;
        }
        // A \right outside a \left pair consumes its delimiter and produces no item.
        case CommandKind::Right:
            return read_delim(after, end).after;
        case CommandKind::Accent: {
            const Arg a = read_arg(after, end);
            out.push_back(ord(make_accent(cmd->accent, parse_arg_box(a, st), size)));
            return a.after;
        }
        case CommandKind::Font: {
            const Arg a = read_arg(after, end);
            State fs = st;
            fs.font = cmd->font;
            out.push_back(ord(parse_arg_box(a, fs)));
            return a.after;
        }
        case CommandKind::OperatorName: {
            const Arg a = read_arg(after, end);
            // The argument is used as raw text, not parsed, so a command argument such as \alpha
            // is set as its own spelling, backslash included.
            out.push_back(ord(upright_run(f_, std::u32string_view(s_).substr(a.start, a.end - a.start),
                                          size),
                              AtomClass::Op));
            return a.after;
        }
        case CommandKind::Text: {
            const Arg a = read_arg(after, end);
            out.push_back(ord(text_run(
                f_, to_utf8(std::u32string_view(s_).substr(a.start, a.end - a.start)), size)));
            return a.after;
        }
        case CommandKind::TextColor:
        case CommandKind::ColorBox: {
            const Arg c = read_arg(after, end);
            const Arg a = read_arg(c.after, end);
            // A colour that does not parse leaves the box uncoloured but still emits it.
            const auto color =
                parse_hex_color(std::u32string_view(s_).substr(c.start, c.end - c.start));
            Layout box = parse_arg_box(a, st);
            if (color) {
                if (cmd->kind == CommandKind::TextColor)
                    apply_color(box, *color);
                else
                    box = color_box(std::move(box), *color, size);
            }
            out.push_back(ord(std::move(box)));
            return a.after;
        }
        case CommandKind::Begin:
            return parse_environment(after, end, st, out);
    }
    // Any kind without a case above consumes only its name.
    return after;
}

size_t Engine::parse_environment(size_t at, size_t end, const State& st, std::vector<Item>& out) {
    const Arg name_arg = read_arg(at, end);
    const std::u32string_view name =
        std::u32string_view(s_).substr(name_arg.start, name_arg.end - name_arg.start);
    // The body runs to the matching \end; rows split at \\ and cells at & outside braces and
    // outside nested environments.
    struct Cell {
        size_t start, end;
    };
    // The grid starts with one empty row, which collects cells until the first \\.
    std::vector<std::vector<Cell>> rows(1);
    size_t cell_start = name_arg.after, body_end = end, after = end;
    int braces = 0, envs = 0;
    for (size_t i = name_arg.after; i < end;) {
        const char32_t c = s_[i];
        if (c == '{') {
            ++braces;
            ++i;
        } else if (c == '}') {
            // A stray '}' does not drive the brace count below zero.
            if (braces > 0) --braces;
            ++i;
        } else if (c == '&' && braces == 0 && envs == 0) {
            rows.back().push_back({cell_start, i});
            cell_start = ++i;
        } else if (c == '\\') {
            const auto [cmd, next] = read_command_in(i, end);
            // A nested \begin must be closed by its own \end before an \end can close this
            // environment. The name after the closing \end is read but never compared with this
            // environment's name.
            if (cmd == U"begin") {
                ++envs;
            } else if (cmd == U"end") {
                if (envs == 0 && braces == 0) {
                    body_end = i;
                    after = read_arg(next, end).after;
                    break;
                }
                if (envs > 0) --envs;
            } else if (cmd == U"\\" && braces == 0 && envs == 0) {
                rows.back().push_back({cell_start, i});
                rows.emplace_back();
                cell_start = next;
            }
            i = next;
        } else {
            ++i;
        }
    }
    // A remainder of spaces after the last \\ adds no row.
    bool blank = true;
    for (size_t i = cell_start; i < body_end && blank; ++i) blank = s_[i] == ' ';
    if (blank && rows.back().empty())
        rows.pop_back();
    else
        rows.back().push_back({cell_start, body_end});

    std::vector<std::vector<Layout>> grid;
    grid.reserve(rows.size());
    for (const auto& row : rows) {
        std::vector<Layout> cells;
        cells.reserve(row.size());
        for (const Cell& cell : row) cells.push_back(parse_group(cell.start, cell.end, st));
        grid.push_back(std::move(cells));
    }
    char32_t left = NULL_DELIM, right = NULL_DELIM;
    const bool cases = name == U"cases";
    // Names other than these matrix variants and "cases" get no delimiters. "cases" gets only a
    // left brace, and its flag is passed on to make_grid.
    if (name == U"pmatrix") left = '(', right = ')';
    else if (name == U"bmatrix") left = '[', right = ']';
    else if (name == U"Bmatrix") left = '{', right = '}';
    else if (name == U"vmatrix") left = right = '|';
    else if (name == U"Vmatrix") left = right = 0x2016;
    else if (cases) left = '{';
    Layout box = make_grid(f_, std::move(grid), cases, st.size);
    if (left != NULL_DELIM || right != NULL_DELIM)
        out.push_back(ord(make_delim(f_, std::move(box), left, right, st.size), AtomClass::Inner));
    else
        out.push_back(ord(std::move(box)));
    // Without a closing \end, everything up to the group's end was taken as the body and parsing
    // resumes at `end`.
    return after;
}

}  // namespace math
