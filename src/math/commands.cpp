// The command vocabulary as one sorted table.
#include <algorithm>
#include <array>
#include <string>

#include "math/commands_p.h"

namespace math {

namespace {

using K = CommandKind;
using C = AtomClass;

// A name is stored without its backslash; " " stands for the command written as backslash-space.
struct Entry {
    std::string_view name;
    Command cmd;
};

// Each builder sets the fields its kind uses and fills the rest with zero and Accent::Hat. Only
// accent() chooses a different Accent.
constexpr Command sym(C cls, char32_t code) { return {K::Symbol, cls, code, 0, 0, Accent::Hat}; }
constexpr Command op(char32_t code) { return {K::BigOp, C::Op, code, 0, 0, Accent::Hat}; }
// The amounts are in units where quad is 1. For example, 0.16667, 0.22222 and 0.27778 are 3, 4 and
// 5 eighteenths, and "!" is minus 3 eighteenths.
constexpr Command space(float f) { return {K::Space, C::Ord, 0, f, 0, Accent::Hat}; }
// Function names carry code point 0 and class Op.
constexpr Command fn() { return {K::Function, C::Op, 0, 0, 0, Accent::Hat}; }
// Codes run from 1 to 10, and mathcal and mathscr share code 6.
constexpr Command font(uint8_t code) { return {K::Font, C::Ord, 0, 0, code, Accent::Hat}; }
constexpr Command accent(Accent a) { return {K::Accent, C::Ord, 0, 0, 0, a}; }
constexpr Command kind(K k) { return {k, C::Ord, 0, 0, 0, Accent::Hat}; }

// The order is free because find_command searches a sorted copy of pointers. Names must be unique,
// since std::sort is not stable and a duplicate would make the found entry depend on sort order.
// Several names may share a code point, and even change class: ldots is Punct while dots is Inner,
// and bot is Ord while perp is Rel.
const Entry ENTRIES[] = {
    // Spacing
    {" ", space(0.25f)}, {"!", space(-0.16667f)}, {",", space(0.16667f)},
    {":", space(0.22222f)}, {";", space(0.27778f)}, {"quad", space(1.0f)},
    {"qquad", space(2.0f)},
    // Ord
    {"lnot", sym(C::Ord, 0x00AC)}, {"neg", sym(C::Ord, 0x00AC)},
    {"degree", sym(C::Ord, 0x00B0)}, {"Gamma", sym(C::Ord, 0x0393)},
    {"Delta", sym(C::Ord, 0x0394)}, {"Theta", sym(C::Ord, 0x0398)},
    {"Lambda", sym(C::Ord, 0x039B)}, {"Xi", sym(C::Ord, 0x039E)}, {"Pi", sym(C::Ord, 0x03A0)},
    {"Sigma", sym(C::Ord, 0x03A3)}, {"Upsilon", sym(C::Ord, 0x03A5)},
    {"Phi", sym(C::Ord, 0x03A6)}, {"Psi", sym(C::Ord, 0x03A8)}, {"Omega", sym(C::Ord, 0x03A9)},
    {"alpha", sym(C::Ord, 0x03B1)}, {"beta", sym(C::Ord, 0x03B2)},
    {"gamma", sym(C::Ord, 0x03B3)}, {"delta", sym(C::Ord, 0x03B4)},
    {"epsilon", sym(C::Ord, 0x03B5)}, {"varepsilon", sym(C::Ord, 0x03B5)},
    {"zeta", sym(C::Ord, 0x03B6)}, {"eta", sym(C::Ord, 0x03B7)},
    {"theta", sym(C::Ord, 0x03B8)}, {"iota", sym(C::Ord, 0x03B9)},
    {"kappa", sym(C::Ord, 0x03BA)}, {"lambda", sym(C::Ord, 0x03BB)},
    {"mu", sym(C::Ord, 0x03BC)}, {"nu", sym(C::Ord, 0x03BD)}, {"xi", sym(C::Ord, 0x03BE)},
    {"omicron", sym(C::Ord, 0x03BF)}, {"pi", sym(C::Ord, 0x03C0)},
    {"rho", sym(C::Ord, 0x03C1)}, {"varsigma", sym(C::Ord, 0x03C2)},
    {"sigma", sym(C::Ord, 0x03C3)}, {"tau", sym(C::Ord, 0x03C4)},
    {"upsilon", sym(C::Ord, 0x03C5)}, {"phi", sym(C::Ord, 0x03C6)},
    {"chi", sym(C::Ord, 0x03C7)}, {"psi", sym(C::Ord, 0x03C8)},
    {"omega", sym(C::Ord, 0x03C9)}, {"vartheta", sym(C::Ord, 0x03D1)},
    {"varphi", sym(C::Ord, 0x03D5)}, {"varpi", sym(C::Ord, 0x03D6)},
    {"varrho", sym(C::Ord, 0x03F1)}, {"prime", sym(C::Ord, 0x2032)},
    {"hbar", sym(C::Ord, 0x210F)}, {"hslash", sym(C::Ord, 0x210F)},
    {"Im", sym(C::Ord, 0x2111)}, {"ell", sym(C::Ord, 0x2113)}, {"wp", sym(C::Ord, 0x2118)},
    {"Re", sym(C::Ord, 0x211C)}, {"aleph", sym(C::Ord, 0x2135)},
    {"beth", sym(C::Ord, 0x2136)}, {"forall", sym(C::Ord, 0x2200)},
    {"partial", sym(C::Ord, 0x2202)}, {"exists", sym(C::Ord, 0x2203)},
    {"nexists", sym(C::Ord, 0x2204)}, {"emptyset", sym(C::Ord, 0x2205)},
    {"varnothing", sym(C::Ord, 0x2205)}, {"nabla", sym(C::Ord, 0x2207)},
    {"surd", sym(C::Ord, 0x221A)}, {"infty", sym(C::Ord, 0x221E)},
    {"angle", sym(C::Ord, 0x2220)}, {"measuredangle", sym(C::Ord, 0x2221)},
    {"top", sym(C::Ord, 0x22A4)}, {"bot", sym(C::Ord, 0x22A5)}, {"Box", sym(C::Ord, 0x25A1)},
    {"triangle", sym(C::Ord, 0x25B3)}, {"spadesuit", sym(C::Ord, 0x2660)},
    {"heartsuit", sym(C::Ord, 0x2661)}, {"diamondsuit", sym(C::Ord, 0x2662)},
    {"clubsuit", sym(C::Ord, 0x2663)}, {"flat", sym(C::Ord, 0x266D)},
    {"natural", sym(C::Ord, 0x266E)}, {"sharp", sym(C::Ord, 0x266F)},
    {"checkmark", sym(C::Ord, 0x2713)},
    // Bin
    {"pm", sym(C::Bin, 0x00B1)}, {"times", sym(C::Bin, 0x00D7)}, {"div", sym(C::Bin, 0x00F7)},
    {"dagger", sym(C::Bin, 0x2020)}, {"ddagger", sym(C::Bin, 0x2021)},
    {"mp", sym(C::Bin, 0x2213)}, {"setminus", sym(C::Bin, 0x2216)},
    {"ast", sym(C::Bin, 0x2217)}, {"circ", sym(C::Bin, 0x2218)},
    {"bullet", sym(C::Bin, 0x2219)}, {"land", sym(C::Bin, 0x2227)},
    {"wedge", sym(C::Bin, 0x2227)}, {"lor", sym(C::Bin, 0x2228)}, {"vee", sym(C::Bin, 0x2228)},
    {"cap", sym(C::Bin, 0x2229)}, {"cup", sym(C::Bin, 0x222A)}, {"wr", sym(C::Bin, 0x2240)},
    {"uplus", sym(C::Bin, 0x228E)}, {"sqcap", sym(C::Bin, 0x2293)},
    {"sqcup", sym(C::Bin, 0x2294)}, {"oplus", sym(C::Bin, 0x2295)},
    {"ominus", sym(C::Bin, 0x2296)}, {"otimes", sym(C::Bin, 0x2297)},
    {"oslash", sym(C::Bin, 0x2298)}, {"odot", sym(C::Bin, 0x2299)},
    {"diamond", sym(C::Bin, 0x22C4)}, {"cdot", sym(C::Bin, 0x22C5)},
    {"star", sym(C::Bin, 0x22C6)}, {"bigtriangleup", sym(C::Bin, 0x25B3)},
    {"triangleright", sym(C::Bin, 0x25B7)}, {"bigtriangledown", sym(C::Bin, 0x25BD)},
    {"triangleleft", sym(C::Bin, 0x25C1)}, {"amalg", sym(C::Bin, 0x2A3F)},
    // Rel
    {"gets", sym(C::Rel, 0x2190)}, {"leftarrow", sym(C::Rel, 0x2190)},
    {"uparrow", sym(C::Rel, 0x2191)}, {"to", sym(C::Rel, 0x2192)},
    {"rightarrow", sym(C::Rel, 0x2192)}, {"downarrow", sym(C::Rel, 0x2193)},
    {"leftrightarrow", sym(C::Rel, 0x2194)}, {"updownarrow", sym(C::Rel, 0x2195)},
    {"nwarrow", sym(C::Rel, 0x2196)}, {"nearrow", sym(C::Rel, 0x2197)},
    {"searrow", sym(C::Rel, 0x2198)}, {"swarrow", sym(C::Rel, 0x2199)},
    {"mapsto", sym(C::Rel, 0x21A6)}, {"hookleftarrow", sym(C::Rel, 0x21A9)},
    {"hookrightarrow", sym(C::Rel, 0x21AA)}, {"Leftarrow", sym(C::Rel, 0x21D0)},
    {"Rightarrow", sym(C::Rel, 0x21D2)}, {"Leftrightarrow", sym(C::Rel, 0x21D4)},
    {"in", sym(C::Rel, 0x2208)}, {"notin", sym(C::Rel, 0x2209)}, {"ni", sym(C::Rel, 0x220B)},
    {"owns", sym(C::Rel, 0x220B)}, {"propto", sym(C::Rel, 0x221D)},
    {"mid", sym(C::Rel, 0x2223)}, {"parallel", sym(C::Rel, 0x2225)},
    {"sim", sym(C::Rel, 0x223C)}, {"simeq", sym(C::Rel, 0x2243)},
    {"cong", sym(C::Rel, 0x2245)}, {"approx", sym(C::Rel, 0x2248)},
    {"asymp", sym(C::Rel, 0x224D)}, {"doteq", sym(C::Rel, 0x2250)},
    {"ne", sym(C::Rel, 0x2260)}, {"neq", sym(C::Rel, 0x2260)},
    {"equiv", sym(C::Rel, 0x2261)}, {"le", sym(C::Rel, 0x2264)}, {"leq", sym(C::Rel, 0x2264)},
    {"ge", sym(C::Rel, 0x2265)}, {"geq", sym(C::Rel, 0x2265)}, {"ll", sym(C::Rel, 0x226A)},
    {"gg", sym(C::Rel, 0x226B)}, {"prec", sym(C::Rel, 0x227A)},
    {"succ", sym(C::Rel, 0x227B)}, {"subset", sym(C::Rel, 0x2282)},
    {"supset", sym(C::Rel, 0x2283)}, {"subseteq", sym(C::Rel, 0x2286)},
    {"supseteq", sym(C::Rel, 0x2287)}, {"sqsubseteq", sym(C::Rel, 0x2291)},
    {"sqsupseteq", sym(C::Rel, 0x2292)}, {"vdash", sym(C::Rel, 0x22A2)},
    {"dashv", sym(C::Rel, 0x22A3)}, {"perp", sym(C::Rel, 0x22A5)},
    {"models", sym(C::Rel, 0x22A8)}, {"bowtie", sym(C::Rel, 0x22C8)},
    {"longleftarrow", sym(C::Rel, 0x27F5)}, {"longrightarrow", sym(C::Rel, 0x27F6)},
    {"Longrightarrow", sym(C::Rel, 0x27F9)}, {"preceq", sym(C::Rel, 0x2AAF)},
    {"succeq", sym(C::Rel, 0x2AB0)},
    // Open, Close, Punct, Inner
    {"lceil", sym(C::Open, 0x2308)}, {"lfloor", sym(C::Open, 0x230A)},
    {"langle", sym(C::Open, 0x27E8)}, {"rceil", sym(C::Close, 0x2309)},
    {"rfloor", sym(C::Close, 0x230B)}, {"rangle", sym(C::Close, 0x27E9)},
    {"ldots", sym(C::Punct, 0x2026)}, {"dots", sym(C::Inner, 0x2026)},
    {"vdots", sym(C::Inner, 0x22EE)}, {"cdots", sym(C::Inner, 0x22EF)},
    {"ddots", sym(C::Inner, 0x22F1)},
    // Big operators
    {"sum", op(0x2211)}, {"prod", op(0x220F)}, {"coprod", op(0x2210)}, {"int", op(0x222B)},
    {"iint", op(0x222C)}, {"iiint", op(0x222D)}, {"oint", op(0x222E)},
    {"bigcap", op(0x22C2)}, {"bigcup", op(0x22C3)}, {"bigwedge", op(0x22C0)},
    {"bigvee", op(0x22C1)}, {"bigodot", op(0x2A00)}, {"bigoplus", op(0x2A01)},
    {"bigotimes", op(0x2A02)}, {"biguplus", op(0x2A04)}, {"bigsqcup", op(0x2A06)},
    // Function names
    {"sin", fn()}, {"cos", fn()}, {"tan", fn()}, {"cot", fn()}, {"sec", fn()}, {"csc", fn()},
    {"sinh", fn()}, {"cosh", fn()}, {"tanh", fn()}, {"coth", fn()}, {"arcsin", fn()},
    {"arccos", fn()}, {"arctan", fn()}, {"exp", fn()}, {"log", fn()}, {"lg", fn()},
    {"ln", fn()}, {"lim", fn()}, {"liminf", fn()}, {"limsup", fn()}, {"max", fn()},
    {"min", fn()}, {"sup", fn()}, {"inf", fn()}, {"arg", fn()}, {"argmax", fn()},
    {"argmin", fn()}, {"det", fn()}, {"dim", fn()}, {"deg", fn()}, {"gcd", fn()},
    {"hom", fn()}, {"ker", fn()}, {"Pr", fn()},
    // Constructions
    {"frac", kind(K::Frac)}, {"dfrac", kind(K::Frac)}, {"tfrac", kind(K::Frac)},
    {"binom", kind(K::Binom)}, {"sqrt", kind(K::Sqrt)}, {"left", kind(K::Left)},
    {"right", kind(K::Right)}, {"hat", accent(Accent::Hat)}, {"check", accent(Accent::Check)},
    {"tilde", accent(Accent::Tilde)}, {"acute", accent(Accent::Acute)},
    {"grave", accent(Accent::Grave)}, {"dot", accent(Accent::Dot)},
    {"ddot", accent(Accent::Ddot)}, {"breve", accent(Accent::Breve)},
    {"bar", accent(Accent::Bar)}, {"vec", accent(Accent::Vec)},
    {"widehat", accent(Accent::WideHat)}, {"widetilde", accent(Accent::WideTilde)},
    {"overline", accent(Accent::Overline)},
    // Fonts
    {"mathrm", font(1)}, {"mathbf", font(2)}, {"mathit", font(3)}, {"mathbfit", font(4)},
    {"mathbb", font(5)}, {"mathcal", font(6)}, {"mathscr", font(6)}, {"mathfrak", font(7)},
    {"mathsf", font(8)}, {"mathsfbf", font(9)}, {"mathtt", font(10)},
    {"operatorname", kind(K::OperatorName)}, {"text", kind(K::Text)},
    {"textcolor", kind(K::TextColor)}, {"colorbox", kind(K::ColorBox)},
    {"begin", kind(K::Begin)},
};

// The pointer list is built and sorted once, on the first call; the static local's initialisation
// is thread-safe in C++11 and later. The pointers stay valid because ENTRIES is a namespace-scope
// array. The order is byte-wise string_view order, so "Delta" sorts before "delta".
const std::vector<const Entry*>& sorted_entries() {
    static const std::vector<const Entry*> SORTED = [] {
        std::vector<const Entry*> v;
        for (const Entry& e : ENTRIES) v.push_back(&e);
        std::sort(v.begin(), v.end(), [](auto* a, auto* b) { return a->name < b->name; });
        return v;
    }();
    return SORTED;
}

}  // namespace

// Binary search over the sorted pointers takes O(log n) comparisons. The returned pointer refers
// into the static table and lives for the whole program.
const Command* find_command(std::string_view name) {
    const auto& v = sorted_entries();
    // The comparator takes an entry on the left and the searched name on the right, as lower_bound
    // requires for a value of a different type.
    auto it = std::lower_bound(v.begin(), v.end(), name,
                               [](const Entry* e, std::string_view n) { return e->name < n; });
    // Only an exact, case-sensitive match counts. "sinh" does not match "sin", and a name past the
    // last entry falls off the end. An empty name finds nothing because no entry has an empty
    // name.
    if (it == v.end() || (*it)->name != name) return nullptr;
    return &(*it)->cmd;
}

// A linear scan over 22 pairs is used instead of a sorted search. Names here include single
// characters, unlike the command table. Several names give the same character: "|" and "vert" both
// give '|', "{" and "lbrace" both give '{'. "Vert" gives U+2016 while "vert" gives '|', because
// matching is case-sensitive.
std::optional<char32_t> delimiter_by_name(std::u32string_view name) {
    static constexpr std::pair<std::u32string_view, char32_t> DELIMS[] = {
        {U"(", '('},        {U")", ')'},        {U".", NULL_DELIM}, {U"/", '/'},
        {U"[", '['},        {U"]", ']'},        {U"{", '{'},        {U"|", '|'},
        {U"}", '}'},        {U"vert", '|'},     {U"Vert", 0x2016},  {U"lceil", 0x2308},
        {U"rceil", 0x2309}, {U"lbrace", '{'},   {U"rbrace", '}'},   {U"langle", 0x27E8},
        {U"rangle", 0x27E9}, {U"lfloor", 0x230A}, {U"rfloor", 0x230B}, {U"uparrow", 0x2191},
        {U"downarrow", 0x2193}, {U"backslash", '\\'},
    };
    for (const auto& [n, c] : DELIMS)
        if (n == name) return c;
    // Any name not listed, including an empty one, yields no delimiter rather than a default.
    return std::nullopt;
}

}  // namespace math
