#include "simd/simd.h"

namespace simd {

namespace {

Level probe() {
#if defined(__x86_64__) && defined(__GNUC__)
    // The compiler's probe also checks that the operating system saves the wide registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
        return Level::Avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return Level::Avx2;
#endif
    return Level::Plain;
}

}  // namespace

Level best() {
    static const Level level = probe();
    return level;
}

bool available(Level level) { return level <= best(); }

}  // namespace simd
