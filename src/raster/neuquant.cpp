// NeuQuant after Dekker's reference implementation: a one-dimensional Kohonen map of up to 256
// neurons in 4-bit-biased fixed point, trained on a prime-stepped sample of the pixels with a
// shrinking neighbourhood, then sorted by green for the nearest-colour search. Integer arithmetic
// throughout, so the palette depends only on the pixels.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "raster/neuquant_p.h"
#include "simd/simd.h"

namespace raster {

namespace {

// Sampling steps: the first of these primes that does not divide the pixel count, so the walk
// visits the image in a scattered order without locking onto rows.
constexpr int PRIMES[4] = {499, 491, 487, 503};

constexpr int NCYCLES = 100;  // learning-rate decreases over a run
constexpr int NET_BIAS_SHIFT = 4;
constexpr int INT_BIAS_SHIFT = 16;
constexpr int INT_BIAS = 1 << INT_BIAS_SHIFT;
constexpr int GAMMA_SHIFT = 10;
constexpr int BETA_SHIFT = 10;
constexpr int BETA = INT_BIAS >> BETA_SHIFT;
constexpr int BETA_GAMMA = INT_BIAS << (GAMMA_SHIFT - BETA_SHIFT);
constexpr int RADIUS_BIAS_SHIFT = 6;
constexpr int RADIUS_BIAS = 1 << RADIUS_BIAS_SHIFT;
constexpr int RADIUS_DEC = 30;
constexpr int ALPHA_BIAS_SHIFT = 10;
constexpr int INIT_ALPHA = 1 << ALPHA_BIAS_SHIFT;
constexpr int RAD_BIAS_SHIFT = 8;
constexpr int RAD_BIAS = 1 << RAD_BIAS_SHIFT;
constexpr int ALPHA_RAD_BIAS = 1 << (ALPHA_BIAS_SHIFT + RAD_BIAS_SHIFT);

// Neurons are stored channel by channel so that the contest over all of them vectorizes: it runs
// once per sample and dominates learning.
struct Net {
    int size;
    alignas(64) std::array<int32_t, 256> red{}, green{}, blue{};  // value << NET_BIAS_SHIFT
    alignas(64) std::array<int32_t, 256> freq{}, bias{};
    std::array<int32_t, 256> radpower{};

    explicit Net(int n) : size(n) {
        for (int i = 0; i < 256; ++i) {
            // Neurons past `size` are computed along (fixed trip counts vectorize) but sit too
            // far away to win.
            const int v = i < n ? (i << (NET_BIAS_SHIFT + 8)) / n : 1 << 20;
            red[i] = green[i] = blue[i] = v;  // start on the grey ramp
            freq[i] = i < n ? INT_BIAS / n : 0;
        }
    }

    // Winner by biased distance; frequent winners are handicapped so every neuron gets used.
    int contest(int r, int g, int b) {
        static_assert(BETA_SHIFT == 10 && GAMMA_SHIFT == 10 &&
                      INT_BIAS_SHIFT - NET_BIAS_SHIFT == 12);  // as the vector kernel has them
        int bestpos = 0;
        const int winner = simd::neuquant_contest(red.data(), green.data(), blue.data(),
                                                  freq.data(), bias.data(), r, g, b, &bestpos);
        freq[bestpos] += BETA;
        bias[bestpos] -= BETA_GAMMA;
        return winner;
    }

    void pull(int i, int a, int div, int r, int g, int b) {
        red[i] -= a * (red[i] - r) / div;
        green[i] -= a * (green[i] - g) / div;
        blue[i] -= a * (blue[i] - b) / div;
    }

    void alter_single(int alpha, int i, int r, int g, int b) {
        pull(i, alpha, INIT_ALPHA, r, g, b);
    }

    // Neighbours within `rad` positions move towards the sample too, less the further they are.
    void alter_neighbours(int rad, int i, int r, int g, int b) {
        const int lo = std::max(i - rad, -1), hi = std::min(i + rad, size);
        for (int j = i + 1, k = i - 1, m = 1; j < hi || k > lo; ++m) {
            if (j < hi) pull(j++, radpower[m], ALPHA_RAD_BIAS, r, g, b);
            if (k > lo) pull(k--, radpower[m], ALPHA_RAD_BIAS, r, g, b);
        }
    }

    void set_radpower(int rad, int alpha) {
        for (int i = 0; i < rad; ++i)
            radpower[i] = alpha * (((rad * rad - i * i) * RAD_BIAS) / (rad * rad));
    }
};

void train(Net& net, std::span<const uint8_t> pixels, size_t stride, size_t n,
                         int sample_factor) {
    size_t step = PRIMES[3];
    for (int p : PRIMES) {
        if (n % p != 0) {
            step = p;
            break;
        }
    }
    step %= n;
    const size_t samples = std::max<size_t>(n / sample_factor, 1);
    // The reference divides by zero below 100 samples; one decrease per sample is its limit.
    const size_t delta = std::max<size_t>(samples / NCYCLES, 1);
    const int alpha_dec = 30 + (sample_factor - 1) / 3;
    int alpha = INIT_ALPHA;
    int radius = (net.size >> 3) * RADIUS_BIAS;
    int rad = radius >> RADIUS_BIAS_SHIFT;
    if (rad <= 1) rad = 0;
    net.set_radpower(rad, alpha);

    size_t pos = 0;
    for (size_t i = 1; i <= samples; ++i) {
        const uint8_t* p = pixels.data() + pos * stride;
        const int r = p[0] << NET_BIAS_SHIFT, g = p[1] << NET_BIAS_SHIFT,
                  b = p[2] << NET_BIAS_SHIFT;
        const int j = net.contest(r, g, b);
        net.alter_single(alpha, j, r, g, b);
        if (rad) net.alter_neighbours(rad, j, r, g, b);
        pos += step;
        if (pos >= n) pos -= n;
        if (i % delta == 0) {
            alpha -= alpha / alpha_dec;
            radius -= radius / RADIUS_DEC;
            rad = radius >> RADIUS_BIAS_SHIFT;
            if (rad <= 1) rad = 0;
            net.set_radpower(rad, alpha);
        }
    }
}

}  // namespace

NeuQuantPalette neuquant_learn(std::span<const uint8_t> pixels, size_t stride, int colors,
                               int sample_factor) {
    colors = std::clamp(colors, 1, 256);
    sample_factor = std::clamp(sample_factor, 1, 30);
    const size_t n = stride ? pixels.size() / stride : 0;
    // As in the reference: below one stride of the largest prime, every pixel is needed.
    if (n < size_t(PRIMES[3])) sample_factor = 1;
    Net net(colors);
    if (n > 0) train(net, pixels, stride, n, sample_factor);

    NeuQuantPalette pal;
    pal.size = colors;
    for (int i = 0; i < colors; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int32_t n = c == 0 ? net.red[i] : c == 1 ? net.green[i] : net.blue[i];
            const int v = (n + (1 << (NET_BIAS_SHIFT - 1))) >> NET_BIAS_SHIFT;
            pal.rgb[i][c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
        pal.sorted[i] = {pal.rgb[i][0], pal.rgb[i][1], pal.rgb[i][2], i};
    }

    // Selection sort by green (stable for equal greens, as in the reference), recording for each
    // green value the middle of its run as the search start.
    const int last = colors - 1;
    int previous = 0, start = 0;
    for (int i = 0; i < colors; ++i) {
        int small = i;
        for (int j = i + 1; j < colors; ++j)
            if (pal.sorted[j][1] < pal.sorted[small][1]) small = j;
        std::swap(pal.sorted[i], pal.sorted[small]);
        const int g = pal.sorted[i][1];
        if (g != previous) {
            pal.green_start[previous] = (start + i) >> 1;
            for (int v = previous + 1; v < g; ++v) pal.green_start[v] = i;
            previous = g;
            start = i;
        }
    }
    pal.green_start[previous] = (start + last) >> 1;
    for (int v = previous + 1; v < 256; ++v) pal.green_start[v] = last;
    return pal;
}

uint8_t neuquant_index(const NeuQuantPalette& pal, uint8_t r, uint8_t g, uint8_t b) {
    // Walk outwards from the entries of the same green; once the green difference alone reaches
    // the best distance, nothing further in that direction can win.
    int bestd = 1000, best = 0;
    int i = pal.green_start[g], j = i - 1;
    auto consider = [&](const std::array<int, 4>& e, int dg) {
        int dist = dg + std::abs(e[0] - r);
        if (dist >= bestd) return;
        dist += std::abs(e[2] - b);
        if (dist < bestd) {
            bestd = dist;
            best = e[3];
        }
    };
    while (i < pal.size || j >= 0) {
        if (i < pal.size) {
            const int dg = pal.sorted[i][1] - g;
            if (dg >= bestd) {
                i = pal.size;
            } else {
                consider(pal.sorted[i++], std::abs(dg));
            }
        }
        if (j >= 0) {
            const int dg = g - pal.sorted[j][1];
            if (dg >= bestd) {
                j = -1;
            } else {
                consider(pal.sorted[j--], std::abs(dg));
            }
        }
    }
    return static_cast<uint8_t>(best);
}

}  // namespace raster
