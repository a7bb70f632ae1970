// Body-face resolution, the preferred family list, the fallback faces and the math font set.
#include <map>
#include <memory>
#include <mutex>

#include "fonts/embedded_p.h"
#include "fonts/fonts.h"
#include "fonts/host_db_p.h"

namespace fonts {

namespace {

// SANS_SERIF: the preferred list; unset means the default list. Lock order: may be taken while
// BODY_CACHE_MUTEX is held, never the other way round.
std::mutex SANS_SERIF_MUTEX;
std::optional<std::vector<std::string>> SANS_SERIF;

// BODY_CACHE: resolved body faces; unset after set_sans_serif. Taken before SANS_SERIF_MUTEX and
// held across the host lookup, so two threads never resolve the same style twice.
std::mutex BODY_CACHE_MUTEX;
std::optional<std::map<std::pair<bool, bool>, ResolvedFace>> BODY_CACHE;

// MATH_FONTSET: true under "stix". Held only to read or write the flag; no other lock is taken
// while it is held.
std::mutex MATH_FONTSET_MUTEX;
bool MATH_FONTSET = false;

constexpr const char* FALLBACK_FAMILIES[] = {
    "DejaVu Sans", "Noto Sans Symbols 2", "Noto Sans Symbols", "Noto Sans Math", "Segoe UI Symbol",
    "Symbola",     "FreeSerif",           "Noto Sans CJK JP",  "Noto Sans",      "Arial Unicode MS",
};

std::vector<std::string> preferred_list() {
    std::lock_guard lock(SANS_SERIF_MUTEX);
    return SANS_SERIF ? *SANS_SERIF : default_sans_serif();
}

// Callers hold BODY_CACHE_MUTEX.
std::map<std::pair<bool, bool>, ResolvedFace>& body_cache_locked() {
    if (!BODY_CACHE) BODY_CACHE.emplace();
    return *BODY_CACHE;
}

}  // namespace

std::vector<std::string> default_sans_serif() {
    return {"Arial", "Helvetica", "Liberation Sans"};
}

core::FontData math_font() {
    return mathtext_fontset_is_stix() ? stix_math_font() : fira_math_font();
}

ResolvedFace resolve_from_host(const std::vector<std::string>& families, bool bold, bool italic) {
    const FontDb& db = font_db();
    const FaceProps want{bold ? 700 : 400, 100, italic ? Slant::Italic : Slant::Normal};
    for (const auto& name : families) {
        const FaceRecord* face = query_family(db, name, want);
        if (!face) continue;
        auto font = load_face(*face);
        if (!font) continue;
        ResolvedFace r;
        r.family = face->families.empty() ? name : face->families.front();
        r.postscript_name = face->postscript_name.empty() ? name : face->postscript_name;
        r.font = std::move(*font);
        return r;
    }
    const FaceStyle style{bold, italic};
    return {"Liberation Sans", std::string(embedded_liberation(style).postscript_name),
            embedded_body_face(style)};
}

ResolvedFace resolve_body(bool bold, bool italic) {
    std::lock_guard lock(BODY_CACHE_MUTEX);
    auto& cache = body_cache_locked();
    if (auto it = cache.find({bold, italic}); it != cache.end()) return it->second;
    ResolvedFace r = resolve_from_host(preferred_list(), bold, italic);
    cache.emplace(std::pair{bold, italic}, r);
    return r;
}

std::array<core::FontData, 4> body_faces() {
    std::lock_guard lock(BODY_CACHE_MUTEX);
    auto& cache = body_cache_locked();
    std::optional<std::vector<std::string>> families;
    std::array<core::FontData, 4> out;
    for (size_t i = 0; i < FACE_STYLES.size(); ++i) {
        const auto key = std::pair{FACE_STYLES[i].bold, FACE_STYLES[i].italic};
        auto it = cache.find(key);
        if (it == cache.end()) {
            if (!families) families = preferred_list();
            it = cache.emplace(key, resolve_from_host(*families, key.first, key.second)).first;
        }
        out[i] = it->second.font;
    }
    return out;
}

const std::vector<core::FontData>& fallback_faces() {
    static std::once_flag once;
    static std::vector<core::FontData>* faces = nullptr;  // lives until the process ends
    std::call_once(once, [] {
        auto list = std::make_unique<std::vector<core::FontData>>();
        list->push_back(math_font());
        const FontDb& db = font_db();
        for (const char* family : FALLBACK_FAMILIES) {
            if (const FaceRecord* face = query_family(db, family, FaceProps{}))
                if (auto font = load_face(*face)) list->push_back(std::move(*font));
        }
        faces = list.release();
    });
    return *faces;
}

FaceStyle style_for_kind(std::string_view kind) {
    return {kind.find("bold") != std::string_view::npos,
            kind.find("italic") != std::string_view::npos ||
                kind.find("oblique") != std::string_view::npos};
}

core::FontData font_for_kind(std::string_view kind) {
    if (kind == "math") return math_font();
    const FaceStyle st = style_for_kind(kind);
    return resolve_body(st.bold, st.italic).font;
}

MathFonts math_fonts(const std::array<core::FontData, 4>& body, const core::FontData& math,
                     std::string_view kind) {
    const bool stix = mathtext_fontset_is_stix();
    const FaceStyle st = style_for_kind(kind);
    MathFonts m;
    m.regular = body[0];
    m.bold = body[1];
    m.italic = body[2];
    m.bold_italic = body[3];
    m.fallbacks = fallback_faces();
    m.symbols = math_symbol_font();
    if (!stix) m.stix = stix_math_font();
    m.math = math;
    m.want_bold = st.bold;
    m.want_italic = st.italic;
    m.stix_set = stix;
    return m;
}

std::vector<std::string> get_sans_serif() {
    return preferred_list();
}

void set_sans_serif(std::vector<std::string> families) {
    {
        std::lock_guard lock(SANS_SERIF_MUTEX);
        if (families.empty())
            SANS_SERIF.reset();
        else
            SANS_SERIF = std::move(families);
    }
    // Never both locks at once here: BODY_CACHE comes first in the lock order.
    std::lock_guard lock(BODY_CACHE_MUTEX);
    BODY_CACHE.reset();
}

bool mathtext_fontset_is_stix() {
    std::lock_guard lock(MATH_FONTSET_MUTEX);
    return MATH_FONTSET;
}

void set_mathtext_fontset_stix(bool stix) {
    std::lock_guard lock(MATH_FONTSET_MUTEX);
    MATH_FONTSET = stix;
}

}  // namespace fonts
