// Colour-vision-deficiency simulation (Machado, Oliveira and Fernandes 2009, severity 1.0, on
// linear-light sRGB) and colormap scores measured as distances in CAM16-UCS.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <utility>

#include "color/color.h"
#include "color/mat3_p.h"

namespace color {

namespace {

constexpr Mat3 CVD_MATRICES[] = {
    {{{0.152286, 1.052583, -0.204868},
      {0.114503, 0.786281, 0.099216},
      {-0.003882, -0.048116, 1.051998}}},
    {{{0.367322, 0.860646, -0.227968},
      {0.280085, 0.672501, 0.047413},
      {-0.01182, 0.04294, 0.968881}}},
    {{{1.255528, -0.076749, -0.178779},
      {-0.078411, 0.930809, 0.147602},
      {0.004733, 0.691367, 0.3039}}},
};

// The name in double quotes with backslash escapes, so that an invisible or control character
// in a wrong name shows in the message.
std::string quoted(std::string_view s) {
    static constexpr std::pair<char, std::string_view> ESCAPES[] = {
        {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}, {'\0', "\\0"}};
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const auto* esc = std::find_if(std::begin(ESCAPES), std::end(ESCAPES),
                                       [&](const auto& e) { return e.first == s[i]; });
        if (esc != std::end(ESCAPES)) {
            out += esc->second;
            continue;
        }
        unsigned code = 0x100;  // below 0x100: a control character to print as \u{..}
        if (c < 0x20 || c == 0x7f) {
            code = c;
        } else if (c == 0xc2 && i + 1 < s.size()) {
            // C1 control characters U+0080..U+009F are UTF-8 C2 80..C2 9F.
            const auto next = static_cast<unsigned char>(s[i + 1]);
            if (next >= 0x80 && next < 0xa0) code = next, ++i;
        }
        if (code < 0x100) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", code);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

// Euclidean distance in CAM16-UCS with the hue turned into Cartesian a', b'.
double ucs_distance(const Triple& p, const Triple& q) {
    const double hp = p[2] / 180.0 * std::numbers::pi, hq = q[2] / 180.0 * std::numbers::pi;
    const double dj = p[0] - q[0];
    const double da = p[1] * std::cos(hp) - q[1] * std::cos(hq);
    const double db = p[1] * std::sin(hp) - q[1] * std::sin(hq);
    return std::sqrt(dj * dj + da * da + db * db);
}

// Minimum distance over all unordered pairs; NaN distances are ignored and no pair leaves
// +infinity.
double min_pair_distance(std::span<const Triple> ucs) {
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < ucs.size(); ++i)
        for (size_t j = i + 1; j < ucs.size(); ++j) {
            const double d = ucs_distance(ucs[i], ucs[j]);
            if (d < best) best = d;  // false for NaN
        }
    return best;
}

}  // namespace

Result<CvdKind> parse_cvd_kind(std::string_view name) {
    if (name == "protanopia") return CvdKind::Protanopia;
    if (name == "deuteranopia") return CvdKind::Deuteranopia;
    if (name == "tritanopia") return CvdKind::Tritanopia;
    return std::unexpected(Error::value("unknown CVD kind " + quoted(name)));
}

Rgb simulate(Rgb rgb, CvdKind kind) {
    const Mat3& m = CVD_MATRICES[static_cast<size_t>(kind)];
    return linear_to_srgb(mul(m, srgb_to_linear(rgb)));
}

double cam16ucs_distance(Rgb a, Rgb b) {
    return ucs_distance(srgb_to_cam16ucs(a), srgb_to_cam16ucs(b));
}

double cvd_safety_ratio(std::span<const Rgb> table, CvdKind kind) {
    const size_t n = table.size();
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    // At most 16 samples, first and last always among them: the score costs the same for any
    // table length.
    std::vector<Rgb> samples;
    if (n <= 16) {
        samples.assign(table.begin(), table.end());
    } else {
        for (size_t k = 0; k < 16; ++k) samples.push_back(table[k * (n - 1) / 15]);
    }
    std::vector<Triple> ucs(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) ucs[i] = srgb_to_cam16ucs(samples[i]);
    const double d_orig = min_pair_distance(ucs);
    if (d_orig <= 1e-9) return 1.0;  // a repeated colour: the deficiency cannot make it worse
    for (size_t i = 0; i < samples.size(); ++i)
        ucs[i] = srgb_to_cam16ucs(simulate(samples[i], kind));
    const double ratio = min_pair_distance(ucs) / d_orig;  // inf / inf = NaN for one entry
    return std::isnan(ratio) ? ratio : std::clamp(ratio, 0.0, 1.0);
}

double perceptual_uniformity(std::span<const Rgb> table) {
    const size_t n = table.size();
    if (n < 3) return 0.0;
    std::vector<double> steps(n - 1);
    Triple prev = srgb_to_cam16ucs(table[0]);
    for (size_t k = 0; k + 1 < n; ++k) {
        const Triple next = srgb_to_cam16ucs(table[k + 1]);
        steps[k] = ucs_distance(prev, next);
        prev = next;
    }
    double sum = 0;
    for (double d : steps) sum += d;
    const double mean = sum / static_cast<double>(n - 1);
    if (mean <= 1e-9) return 0.0;
    double var = 0;
    for (double d : steps) var += (d - mean) * (d - mean);
    return std::sqrt(var / static_cast<double>(n - 1)) / mean;
}

}  // namespace color
