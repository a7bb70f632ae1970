// Single-colour conversions, all in double precision. Float results are returned as computed
// (with the documented clamps); bytes are produced only by byte_encode / unit_to_byte, which
// clip each channel alone, with no gamut mapping.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "color/color.h"
#include "color/mat3_p.h"

namespace color {

namespace {

// sRGB (D65) <-> XYZ with Y of white = 1.
constexpr Mat3 RGB_TO_XYZ = {{{0.4124564, 0.3575761, 0.1804375},
                              {0.2126729, 0.7151522, 0.072175},
                              {0.0193339, 0.119192, 0.9503041}}};
// Inverse of RGB_TO_XYZ, used by xyz_to_srgb and so by every path back to bytes; its output is
// linear sRGB, which encode clips channel by channel.
constexpr Mat3 XYZ_TO_RGB = {{{3.2404542, -1.5371385, -0.4985314},
                              {-0.969266, 1.8760108, 0.041556},
                              {0.0556434, -0.2040259, 1.0572252}}};
// X and Z of the D65 white; Y of white is 1, so Lab divides only x and z by these.
constexpr double XN = 0.95047, ZN = 1.08883;

Triple decode(Rgb rgb) {
    return {srgb_decode(rgb[0] / 255.0), srgb_decode(rgb[1] / 255.0), srgb_decode(rgb[2] / 255.0)};
}

Rgb encode(const Triple& lin) {
    return {byte_encode(lin[0]), byte_encode(lin[1]), byte_encode(lin[2])};
}

// Degrees reduced into [0, 360); a result of 360 (from a tiny negative angle) or a subnormal
// residue becomes 0, so hues compare cleanly.
double reduce_degrees(double h) {
    // Maps any finite angle into [0, 360): -30 gives floor(-30 / 360) = -1, so -30 + 360 = 330.
    h -= 360.0 * std::floor(h / 360.0);
    if (h >= 360.0 || std::fpclassify(h) == FP_SUBNORMAL) h = 0.0;
    return h;
}

constexpr double DEG = 180.0 / std::numbers::pi;

// ---- CAM16 under fixed viewing conditions: D65, L_A = 40 cd/m2, Y_b = 20, average surround.

constexpr Mat3 M16 = {{{0.401288, 0.650173, -0.051461},
                       {-0.250268, 1.204414, 0.045854},
                       {-0.002079, 0.048952, 0.953127}}};
constexpr Mat3 M16_INV = {{{1.862067855087233, -1.011254630531685, 0.1491867754444518},
                           {0.3875265432361372, 0.6214474419314753, -0.008973985167612518},
                           {-0.01584149884933386, -0.03412293802851557, 1.04996443687785}}};

// Constants that depend only on the fixed viewing conditions, computed once by make_conditions and
// shared by the forward and inverse CAM16 paths.
struct ViewingConditions {
    double c, n_c, n_bb, n_cb, f_l, f_l_4, z, n, a_w;
    Triple d_rgb;     // per-channel adaptation factor D * Y_w / RGB_w + 1 - D
    double chroma_k;  // (1.64 - 0.29^n)^0.73
};

// Post-adaptation compression without the standard's +0.1 offset (it cancels everywhere).
double compress(double x, double f_l) {
    const double q = std::pow(f_l * std::fabs(x) / 100.0, 0.42);
    return std::copysign(400.0 * q / (q + 27.13), x);
}

// Exact inverse of compress: from a = 400q / (q + 27.13) it solves q = 27.13a / (400 - a), then
// |x| = 100 / f_l * q^(1 / 0.42), keeping the sign of x.
double uncompress(double x, double f_l) {
    const double a = std::fabs(x);
    return std::copysign(100.0 / f_l * std::pow(27.13 * a / (400.0 - a), 1.0 / 0.42), x);
}

ViewingConditions make_conditions() {
    const Triple white = {95.047, 100.0, 108.883};
    const double l_a = 40.0, y_b = 20.0, f = 1.0;
    ViewingConditions vc{};
    vc.c = 0.69;
    vc.n_c = 1.0;
    // Degree of adaptation; with L_A = 40, exp(-82 / 92) is about 0.41, so d is about 1 - 0.41 /
    // 3.6, roughly 0.89.
    const double d = std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-l_a - 42.0) / 92.0)), 0.0, 1.0);
    const double k = 1.0 / (5.0 * l_a + 1.0), k4 = k * k * k * k;
    vc.f_l = 0.2 * k4 * (5.0 * l_a) + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * l_a);
    vc.f_l_4 = std::pow(vc.f_l, 0.25);
    // Background relative luminance Y_b / Y_w = 0.2, which sets z and the induction factors below.
    vc.n = y_b / white[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.n_bb = vc.n_cb = 0.725 * std::pow(vc.n, -0.2);
    vc.chroma_k = std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const Triple rgb_w = mul(M16, white);
    Triple rgb_aw;
    for (int i = 0; i < 3; ++i) {
        // Adaptation factor per cone channel; srgb_to_cam16ucs multiplies by it and
        // cam16ucs_to_srgb divides by it.
        vc.d_rgb[i] = d * white[1] / rgb_w[i] + 1.0 - d;
        rgb_aw[i] = compress(vc.d_rgb[i] * rgb_w[i], vc.f_l);
    }
    // Achromatic response of the white, the reference that turns a colour's achromatic response
    // into lightness J.
    vc.a_w = (2.0 * rgb_aw[0] + rgb_aw[1] + 0.05 * rgb_aw[2]) * vc.n_bb;
    return vc;
}

const ViewingConditions& conditions() {
    // A function-local static, so the conditions are built on first use, once, and later calls
    // share them.
    static const ViewingConditions VC = make_conditions();
    return VC;
}

}  // namespace

double srgb_decode(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint8_t unit_to_byte(double c) {
    // Rounds half away from zero: 0.5 * 255 = 127.5 gives 128.
    if (!(c > 0.0)) return 0;  // NaN too
    if (c >= 1.0) return 255;
    return static_cast<uint8_t>(std::round(c * 255.0));
}

uint8_t byte_encode(double v) {
    // The transfer function runs before the clamp: negative values take the linear segment.
    return unit_to_byte(v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
}

Triple srgb_to_linear(Rgb rgb) {
    Triple t = decode(rgb);
    // Clamping matters only for rounding above 1; decoding a byte never gives a negative value.
    for (double& c : t) c = std::clamp(c, 0.0, 1.0);
    return t;
}

Rgb linear_to_srgb(Triple rgb) {
    return encode(rgb);
}

Triple srgb_to_xyz(Rgb rgb) {
    // The Y row sums to 1.0000001: the clamps make white exactly the white point.
    const Triple xyz = mul(RGB_TO_XYZ, decode(rgb));
    return {std::clamp(xyz[0], 0.0, XN), std::clamp(xyz[1], 0.0, 1.0), std::clamp(xyz[2], 0.0, ZN)};
}

Rgb xyz_to_srgb(Triple xyz) {
    return encode(mul(XYZ_TO_RGB, xyz));
}

Triple srgb_to_lab(Rgb rgb) {
    // Uses the unclamped XYZ product rather than srgb_to_xyz, and clamps the Lab result instead.
    const Triple xyz = mul(RGB_TO_XYZ, decode(rgb));
    auto f = [](double t) {
        // Cube root above (6/29)^3 = 216/24389, a straight segment below it, so very dark colours
        // stay finite and continuous.
        return t > 216.0 / 24389.0 ? std::cbrt(t) : t * 841.0 / 108.0 + 16.0 / 116.0;
    };
    const double fx = f(xyz[0] / XN), fy = f(xyz[1]), fz = f(xyz[2] / ZN);
    return {std::clamp(116.0 * fy - 16.0, 0.0, 100.0), std::clamp(500.0 * (fx - fy), -128.0, 127.0),
            std::clamp(200.0 * (fy - fz), -128.0, 127.0)};
}

Rgb lab_to_srgb(Triple lab) {
    const double fy = (lab[0] + 16.0) / 116.0;
    const double fx = fy + lab[1] / 500.0, fz = fy - lab[2] / 200.0;
    // Inverse of the forward f, switching at 6/29, the cube root of that threshold.
    auto g = [](double t) { return t > 6.0 / 29.0 ? t * t * t : (t - 4.0 / 29.0) * 108.0 / 841.0; };
    return xyz_to_srgb({XN * g(fx), g(fy), ZN * g(fz)});
}

Triple srgb_unit_to_oklab(Triple rgb01) {
    const double r = srgb_decode(rgb01[0]), g = srgb_decode(rgb01[1]), b = srgb_decode(rgb01[2]);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s};
}

Triple srgb_to_oklab(Rgb rgb) {
    // Clamps only L; a and b are returned as computed.
    Triple lab = srgb_unit_to_oklab({rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0});
    lab[0] = std::clamp(lab[0], 0.0, 1.0);
    return lab;
}

Rgb oklab_to_srgb(Triple lab) {
    const double lp = lab[0] + 0.3963377774 * lab[1] + 0.2158037573 * lab[2];
    const double mp = lab[0] - 0.1055613458 * lab[1] - 0.0638541728 * lab[2];
    const double sp = lab[0] - 0.0894841775 * lab[1] - 1.291485548 * lab[2];
    const double l = lp * lp * lp, m = mp * mp * mp, s = sp * sp * sp;
    return encode({4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
                   -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
                   -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s});
}

Triple srgb_to_oklch(Rgb rgb) {
    const Triple lab = srgb_to_oklab(rgb);
    double chroma = std::hypot(lab[1], lab[2]);
    if (!(chroma > 0.0)) chroma = 0.0;
    // A grey's hue comes from the rounding residue of a and b; it is reported as is.
    const double hue = reduce_degrees((std::atan2(-lab[2], -lab[1]) + std::numbers::pi) * DEG);
    return {lab[0], chroma, hue};
}

Rgb oklch_to_srgb(Triple lch) {
    const double chroma = lch[1] > 0.0 ? lch[1] : 0.0;  // negative or NaN chroma: grey
    // Hue is in degrees; cos and sin recover a and b, so any multiple of 360 gives the same
    // colour.
    const double h = lch[2] / DEG;
    return oklab_to_srgb({lch[0], chroma * std::cos(h), chroma * std::sin(h)});
}

Triple srgb_to_cam16ucs(Rgb rgb) {
    const ViewingConditions& vc = conditions();
    Triple xyz = srgb_to_xyz(rgb);
    // CAM16 works with Y of white = 100, so the unit XYZ from srgb_to_xyz is scaled up here and
    // back down in the inverse.
    for (double& v : xyz) v *= 100.0;
    const Triple cone = mul(M16, xyz);
    Triple ra;
    for (int i = 0; i < 3; ++i) ra[i] = compress(vc.d_rgb[i] * cone[i], vc.f_l);
    // Opponent red-green (a) and yellow-blue (b) from the compressed cone responses; their angle
    // is the hue.
    const double a = ra[0] - 12.0 * ra[1] / 11.0 + ra[2] / 11.0;
    const double b = (ra[0] + ra[1] - 2.0 * ra[2]) / 9.0;
    const double h = std::atan2(b, a);
    const double achromatic = (2.0 * ra[0] + ra[1] + 0.05 * ra[2]) * vc.n_bb;
    // Lightness J is the colour's achromatic response relative to the white's, raised to c * z;
    // white gives J = 100.
    const double j = 100.0 * std::pow(achromatic / vc.a_w, vc.c * vc.z);
    const double e_t = (std::cos(h + 2.0) + 3.8) / 4.0;
    const double t = (50000.0 / 13.0 * vc.n_c * vc.n_cb * e_t * std::hypot(a, b)) /
                     (ra[0] + ra[1] + 1.05 * ra[2] + 0.305);
    const double chroma = std::pow(t, 0.9) * std::sqrt(j / 100.0) * vc.chroma_k;
    const double m = chroma * vc.f_l_4;
    // UCS compression: J' = 1.7J / (1 + 0.007J) and M' = ln(1 + 0.0228M) / 0.0228, so J = 100
    // gives J' = 100.
    const double jp = 1.7 * j / (1.0 + 0.007 * j);
    const double mp = std::log1p(0.0228 * m) / 0.0228;
    return {std::clamp(jp, 0.0, 100.0), mp > 0.0 ? mp : 0.0, reduce_degrees(h * DEG)};
}

Rgb cam16ucs_to_srgb(Triple ucs) {
    const ViewingConditions& vc = conditions();
    // Undoes M' with expm1 and J' by solving J' = 1.7J / (1 + 0.007J) for J.
    double m = std::expm1(0.0228 * ucs[1]) / 0.0228;
    double j = ucs[0] / (1.7 - 0.007 * ucs[0]);
    if (!(m > 0.0)) m = 0.0;
    // Zero or NaN lightness returns black before the power and square root of j below.
    if (!(j > 0.0)) return {0, 0, 0};
    const double chroma = m / vc.f_l_4;
    const double t = std::pow(chroma / (std::sqrt(j / 100.0) * vc.chroma_k), 1.0 / 0.9);
    // Wraps hue into (-180, 180]: 270 gives ceil(450 / 360 - 1) = 1, so 270 - 360 = -90.
    const double hd = ucs[2] - 360.0 * std::ceil((ucs[2] + 180.0) / 360.0 - 1.0);
    const double h = hd / DEG;
    const double e_t = (std::cos(h + 2.0) + 3.8) / 4.0;
    const double achromatic = vc.a_w * std::pow(j / 100.0, 1.0 / (vc.c * vc.z));
    const double p1 = 50000.0 / 13.0 * vc.n_c * vc.n_cb * e_t;
    const double p2 = achromatic / vc.n_bb;
    const double ch = std::cos(h), sh = std::sin(h);
    // Multiplied through by t, so zero chroma gives a = b = 0 without dividing by zero.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * ch + 108.0 * t * sh);
    const double a = gamma * ch, b = gamma * sh;
    // Solves the forward equations for a, b and the achromatic term back into the three compressed
    // cone responses.
    const Triple ra = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                       (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                       (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Triple cone;
    // Expands each response and divides out the adaptation factor applied in the forward
    // direction.
    for (int i = 0; i < 3; ++i) cone[i] = uncompress(ra[i], vc.f_l) / vc.d_rgb[i];
    Triple xyz = mul(M16_INV, cone);
    // Scales back to Y of white = 1 for xyz_to_srgb, which clips out-of-gamut channels.
    for (double& v : xyz) v /= 100.0;
    return xyz_to_srgb(xyz);
}

}  // namespace color
