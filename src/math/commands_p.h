// The command vocabulary: what each known name makes.
#pragma once

#include <string_view>

#include "math/construct_p.h"

namespace math {

enum class CommandKind : uint8_t {
    Space,         // factor: width in ems
    Symbol,        // code, cls
    BigOp,         // code
    Function,      // the name itself, upright
    Frac,
    Binom,
    Sqrt,
    Left,
    Right,
    Accent,        // accent
    Font,          // font code
    OperatorName,
    Text,
    TextColor,
    ColorBox,
    Begin,
};

struct Command {
    CommandKind kind = CommandKind::Symbol;
    AtomClass cls = AtomClass::Ord;
    char32_t code = 0;
    float factor = 0;
    uint8_t font = 0;
    Accent accent = Accent::Hat;
};

// Nothing for an unknown name (case-sensitive).
const Command* find_command(std::string_view name);

// A delimiter by name ("(", "langle", ...); 0 for the null delimiter, nothing when unknown.
std::optional<char32_t> delimiter_by_name(std::u32string_view name);

}  // namespace math
