// The host font database over fontconfig, and CSS font matching inside one family.
#include "fonts/host_db_p.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <tuple>

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include "fonts/embedded_p.h"

namespace fonts {

namespace {

struct FcConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct FcPatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FcObjectSetDeleter {
    void operator()(FcObjectSet* o) const { FcObjectSetDestroy(o); }
};
struct FcFontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using ConfigPtr = std::unique_ptr<FcConfig, FcConfigDeleter>;

Slant slant_from_fc(int fc_slant) {
    // Relies on fontconfig ordering its slant constants roman, then italic, then oblique, so the
    // higher test goes first.
    if (fc_slant >= FC_SLANT_OBLIQUE) return Slant::Oblique;
    if (fc_slant >= FC_SLANT_ITALIC) return Slant::Italic;
    return Slant::Normal;
}

// Only sfnt faces: the shaper and the renderers read nothing else (no PCF or Type 1).
bool is_sfnt_format(const FcPattern* p) {
    FcChar8* fmt = nullptr;
    if (FcPatternGetString(p, FC_FONTFORMAT, 0, &fmt) != FcResultMatch) return false;
    const std::string_view f(reinterpret_cast<const char*>(fmt));
    return f == "TrueType" || f == "CFF";
}

// An empty pattern lists every face the configuration knows; the object set limits each record to
// the fields read below.
std::vector<FaceRecord> list_faces(FcConfig* config) {
    std::vector<FaceRecord> out;
    std::unique_ptr<FcPattern, FcPatternDeleter> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, FcObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, FC_FILE, FC_INDEX, FC_WEIGHT, FC_WIDTH,
                         FC_SLANT, FC_FONTFORMAT, nullptr));
    if (!pattern || !objects) return out;
    std::unique_ptr<FcFontSet, FcFontSetDeleter> set(
        FcFontList(config, pattern.get(), objects.get()));
    if (!set) return out;
    for (int i = 0; i < set->nfont; ++i) {
        const FcPattern* p = set->fonts[i];
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
        // A face without an index is read as face 0 of its file.
        if (FcPatternGetInteger(p, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        // Named instances of variable fonts carry the instance in the upper 16 bits; the face
        // itself is listed too, at its default coordinates.
        if (index < 0 || (index >> 16) != 0) continue;
        if (!is_sfnt_format(p)) continue;
        FaceRecord r;
        r.path = reinterpret_cast<const char*>(file);
        r.index = static_cast<uint32_t>(index);
        FcChar8* s = nullptr;
        // Every family name in the order fontconfig gives them; matching later compares against
        // all of them.
        for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &s) == FcResultMatch; ++k)
            r.families.emplace_back(reinterpret_cast<const char*>(s));
        if (FcPatternGetString(p, FC_POSTSCRIPT_NAME, 0, &s) == FcResultMatch)
            r.postscript_name = reinterpret_cast<const char*>(s);
        double v = 0;
        // Variable faces give ranges here; they keep the defaults (regular, normal width).
        if (FcPatternGetDouble(p, FC_WEIGHT, 0, &v) == FcResultMatch)
            r.props.weight = static_cast<int>(FcWeightToOpenTypeDouble(v) + 0.5);
        if (FcPatternGetDouble(p, FC_WIDTH, 0, &v) == FcResultMatch)
            r.props.stretch = static_cast<int>(v + 0.5);
        int slant = 0;
        if (FcPatternGetInteger(p, FC_SLANT, 0, &slant) == FcResultMatch)
            r.props.slant = slant_from_fc(slant);
        out.push_back(std::move(r));
    }
    return out;
}

// The fixed directories of a host without a usable configuration.
ConfigPtr fixed_dirs_config() {
    // Only directories that exist are added; HOME adds its two per-user directories when set and
    // non-empty.
    ConfigPtr config(FcConfigCreate());
    if (!config) return config;
    std::vector<std::string> dirs = {"/usr/share/fonts/", "/usr/local/share/fonts/"};
    if (const char* home = std::getenv("HOME"); home && *home) {
        dirs.push_back(std::string(home) + "/.fonts");
        dirs.push_back(std::string(home) + "/.local/share/fonts");
    }
    for (const auto& d : dirs) {
        std::error_code ec;
        if (std::filesystem::is_directory(d, ec))
            FcConfigAppFontAddDir(config.get(), reinterpret_cast<const FcChar8*>(d.c_str()));
    }
    return config;
}

FontDb build_db() {
    FontDb db;
    // A private configuration: the process-wide fontconfig default stays untouched for any other
    // library in the interpreter.
    ConfigPtr config(FcInitLoadConfigAndFonts());
    if (config) db.faces = list_faces(config.get());
    // No configuration, or one that lists no directory with fonts in it.
    if (db.faces.empty()) {
        ConfigPtr fixed = fixed_dirs_config();
        if (fixed) db.faces = list_faces(fixed.get());
    }
    // The embedded Liberation faces go last. Host faces named Liberation Sans come earlier in the
    // list, and css_best_match keeps the earliest of equal keys, so a host face wins a tie.
    for (const FaceStyle st : FACE_STYLES) {
        const EmbeddedFace& e = embedded_liberation(st);
        FaceRecord r;
        r.families = {"Liberation Sans"};
        r.postscript_name = std::string(e.postscript_name);
        r.memory = embedded_bytes(e);
        r.props.weight = st.bold ? 700 : 400;
        r.props.slant = st.italic ? Slant::Italic : Slant::Normal;
        db.faces.push_back(std::move(r));
    }
    return db;
}

// CSS Fonts 4, 5.2 step 4: the order in which candidate values are tried. Smaller keys win.
std::tuple<int, int> stretch_key(int c, int want) {
    if (c == want) return {0, 0};
    if (want <= 100) return c < want ? std::tuple{1, want - c} : std::tuple{2, c - want};
    return c > want ? std::tuple{1, c - want} : std::tuple{2, want - c};
}

int style_key(Slant c, Slant want) {
    // Rows are the wanted slant, columns the candidate's: an italic request takes italic, then
    // oblique, then normal.
    static constexpr int order[3][3] = {
        // candidate:  Normal Italic Oblique
        /* Normal  */ {0, 2, 1},
        /* Italic  */ {2, 0, 1},
        /* Oblique */ {2, 1, 0},
    };
    return order[static_cast<int>(want)][static_cast<int>(c)];
}

// Examples with want 400: 500 gives {1, 100}, 300 gives {2, 100}, 700 gives {3, 300}. Want 700:
// 800 {1, 100} beats 600 {2, 100}. Want 300: 200 {1, 100} beats 400 {2, 100}.
std::tuple<int, int> weight_key(int c, int want) {
    if (c == want) return {0, 0};
    if (want >= 400 && want <= 500) {
        if (c > want && c <= 500) return {1, c - want};
        if (c < want) return {2, want - c};
        return {3, c - want};
    }
    if (want < 400) return c < want ? std::tuple{1, want - c} : std::tuple{2, c - want};
    return c > want ? std::tuple{1, c - want} : std::tuple{2, want - c};
}

}  // namespace

std::optional<size_t> css_best_match(std::span<const FaceProps> faces, FaceProps want) {
    if (faces.empty()) return std::nullopt;
    // Each property narrows the set before the next is looked at, so the lexicographic key
    // (stretch, style, weight) picks the same face as the three successive filters.
    size_t best = 0;
    auto key = [&](const FaceProps& f) {
        return std::tuple{stretch_key(f.stretch, want.stretch), style_key(f.slant, want.slant),
                          weight_key(f.weight, want.weight)};
    };
    auto best_key = key(faces[0]);
    for (size_t i = 1; i < faces.size(); ++i) {
        auto k = key(faces[i]);
        // Strict < keeps the earliest face among equal keys.
        if (k < best_key) {
            best = i;
            best_key = k;
        }
    }
    return best;
}

const FaceRecord* query_family(const FontDb& db, std::string_view family, FaceProps want) {
    std::vector<const FaceRecord*> members;
    std::vector<FaceProps> props;
    for (const auto& f : db.faces) {
        for (const auto& name : f.families) {
            // Exact, case-sensitive comparison; the break counts a face with several matching
            // names only once, keeping members and props aligned.
            if (name == family) {
                members.push_back(&f);
                props.push_back(f.props);
                break;
            }
        }
    }
    const auto i = css_best_match(props, want);
    // nullptr when no face carries the family.
    return i ? members[*i] : nullptr;
}

bool parses_as_face(const core::SharedBytes& bytes, uint32_t index) {
    // hb_blob_create takes an unsigned length, so larger buffers are refused before the cast.
    if (!bytes || bytes->empty() || bytes->size() > std::numeric_limits<unsigned>::max())
        return false;
    // Read-only mode without a copy; the blob is destroyed before this function returns, while
    // bytes still holds the data.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes->data()),
                                     static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, index);
    // HarfBuzz returns an empty face with no glyphs for data it cannot read, so a glyph count of
    // zero marks a file that is not a usable face.
    const bool ok = hb_face_get_glyph_count(face) > 0;
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return ok;
}

namespace {

std::optional<core::Bytes> read_file_mapped(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of child processes; the Close guard closes it on every
    // return path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close_fd{fd};
    struct stat st {};
    // Refuses anything that is not a regular file, and empty files, before mapping.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return std::nullopt;
    const size_t size = static_cast<size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return std::nullopt;
    const auto* p = static_cast<const uint8_t*>(map);
    // The mapping is copied into an owned vector and unmapped at once, so the result does not
    // depend on the file staying in place.
    core::Bytes out(p, p + size);
    ::munmap(map, size);
    return out;
}

}  // namespace

std::optional<core::FontData> load_face(const FaceRecord& face) {
    core::SharedBytes bytes;
    if (face.memory) {
        // Embedded memory is copied into a new shared buffer here, not the one embedded_bytes
        // hands out.
        bytes = core::share(*face.memory);
    } else {
        auto data = read_file_mapped(face.path);
        if (!data) return std::nullopt;
        bytes = core::share(std::move(*data));
    }
    if (!parses_as_face(bytes, face.index)) return std::nullopt;
    return core::FontData{std::move(bytes), face.index};
}

const FontDb& font_db() {
    static std::once_flag once;
    static FontDb* db = nullptr;  // lives until the process ends
    // Built once; concurrent first callers wait. The database is never freed, so the returned
    // reference stays valid until the process ends.
    std::call_once(once, [] { db = new FontDb(build_db()); });
    return *db;
}

}  // namespace fonts
