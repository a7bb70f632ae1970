// Overflow-checked size arithmetic for every count or byte size a caller chooses. A product that
// would wrap is reported as absent, so callers refuse it (MemoryError/ValueError) before allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace base {

// a * b * ..., or nothing when the product does not fit in size_t.
inline std::optional<size_t> checked_mul(std::initializer_list<size_t> factors) {
    size_t out = 1;
    for (size_t f : factors)
        if (__builtin_mul_overflow(out, f, &out)) return std::nullopt;
    return out;
}

// a + b, or nothing on overflow.
inline std::optional<size_t> checked_add(size_t a, size_t b) {
    size_t out;
    if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
    return out;
}

}  // namespace base
