// Colormap tables from colour stops, and the RGBA lookup table a renderer draws with.
#include <algorithm>
#include <bit>
#include <cmath>

#include "color/color.h"

namespace color {

namespace {

// IEEE-754 total order as an integer key: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
int64_t total_order_key(double x) {
    const auto bits = std::bit_cast<int64_t>(x);
    return bits < 0 ? bits ^ INT64_MAX : bits;
}

Triple to_space(Rgb c, InterpSpace space) {
    switch (space) {
        case InterpSpace::Oklab: {
            Triple lab = srgb_unit_to_oklab({c[0] / 255.0, c[1] / 255.0, c[2] / 255.0});
            lab[0] = std::clamp(lab[0], 0.0, 1.0);
            return lab;
        }
        case InterpSpace::Lab:
            return srgb_to_lab(c);
        case InterpSpace::Linear:
            return srgb_to_linear(c);
        case InterpSpace::Srgb:
            return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
    }
    return {};
}

Rgb from_space(const Triple& v, InterpSpace space) {
    switch (space) {
        case InterpSpace::Oklab:
            return oklab_to_srgb(v);
        case InterpSpace::Lab:
            return lab_to_srgb(v);
        case InterpSpace::Linear:
            return linear_to_srgb(v);
        case InterpSpace::Srgb:
            return {unit_to_byte(v[0]), unit_to_byte(v[1]), unit_to_byte(v[2])};
    }
    return {};
}

}  // namespace

InterpSpace parse_interp_space(std::string_view name) {
    if (name == "lab") return InterpSpace::Lab;
    if (name == "linear") return InterpSpace::Linear;
    if (name == "srgb") return InterpSpace::Srgb;
    return InterpSpace::Oklab;
}

Result<Table> table_from_stops(std::span<const Stop> stops, InterpSpace space) {
    if (stops.empty())
        return std::unexpected(Error::value("table_from_stops needs at least one stop"));
    std::vector<Stop> sorted(stops.begin(), stops.end());
    // Stable: stops at one position keep their input order, which makes hard edges work.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Stop& a, const Stop& b) {
        return total_order_key(a.position) < total_order_key(b.position);
    });
    std::vector<Triple> conv(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) conv[i] = to_space(sorted[i].color, space);

    const double first = sorted.front().position, last = sorted.back().position;
    Table out;
    size_t k = 0;
    for (size_t i = 0; i < TABLE_SIZE; ++i) {
        const double t = static_cast<double>(i) / 255.0;
        Triple v;
        if (t <= first || sorted.size() == 1) {  // one stop, even at a NaN position
            v = conv.front();
        } else if (t >= last) {
            v = conv.back();
        } else {
            // t only grows and the stops are sorted, so the first k with p[k+1] >= t never moves
            // back: the search resumes where the previous entry found it, linear in the stops.
            while (k + 2 < sorted.size() && !(sorted[k + 1].position >= t)) ++k;
            const double p0 = sorted[k].position, p1 = sorted[k + 1].position;
            const double f = p1 <= p0 ? 0.0 : (t - p0) / (p1 - p0);
            for (int c = 0; c < 3; ++c) v[c] = conv[k][c] + f * (conv[k + 1][c] - conv[k][c]);
        }
        out[i] = from_space(v, space);
    }
    return out;
}

Result<std::vector<uint8_t>> rgba_lut(std::span<const Rgb> table, double alpha) {
    if (table.size() != TABLE_SIZE)
        return std::unexpected(Error::value("colormap_rgba_lut needs exactly 256 entries"));
    const uint8_t a = unit_to_byte(alpha);
    std::vector<uint8_t> lut;
    lut.reserve(4 * TABLE_SIZE);
    for (const Rgb& c : table) lut.insert(lut.end(), {c[0], c[1], c[2], a});
    return lut;
}

}  // namespace color
