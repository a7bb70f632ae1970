/*
 * Runs the core's parallel loops on oneTBB. Each entry point applies the thread cap once per
 * process. Work that fits in a single chunk or index then runs inline on the caller. Anything
 * larger goes to tbb::parallel_for over a blocked range with a simple partitioner. The cap is
 * parsed from the environment into a function-local static on first use and held in a
 * global_control object that lives until exit.
 */
#include "parallel/parallel.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

namespace parallel {

namespace {

// VANTRELO_NUM_THREADS, read once: a whole number from 1 up caps the pool's threads (the calling
// thread included); anything else leaves the machine's default.
size_t configured_threads() {
    // Parsed once. An unset or empty variable, a sign, or trailing characters all give 0, which
    // means no cap: "8" gives 8, while "8x" and "0" give 0.
    static const size_t n = [] {
        const char* v = std::getenv("VANTRELO_NUM_THREADS");
        if (!v) return size_t{0};
        size_t parsed = 0;
        const char* end = v + std::strlen(v);
        const auto r = std::from_chars(v, end, parsed);
        return r.ec == std::errc{} && r.ptr == end ? parsed : size_t{0};
    }();
    return n;
}

void apply_thread_limit() {
    static std::once_flag once;
    static std::unique_ptr<tbb::global_control> LIMIT;
    // The global_control is held in a static so the limit stays in force for every later loop;
    // with no cap it stays null.
    std::call_once(once, [] {
        if (const size_t n = configured_threads())
            LIMIT = std::make_unique<tbb::global_control>(
                tbb::global_control::max_allowed_parallelism, n);
    });
}

}  // namespace

void for_each_chunk(size_t n, size_t grain, const std::function<void(size_t, size_t)>& body) {
    if (n == 0) return;
    apply_thread_limit();
    grain = std::max<size_t>(grain, 1);
    // Work that fits in one chunk runs on the calling thread without going through the scheduler.
    if (n <= grain) {
        body(0, n);
        return;
    }
    // simple_partitioner keeps chunks at most `grain` long, so callers can size per-chunk scratch.
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, n, grain),
        [&](const tbb::blocked_range<size_t>& r) { body(r.begin(), r.end()); },
        tbb::simple_partitioner());
}

void for_each_index(size_t n, const std::function<void(size_t)>& body) {
    if (n == 0) return;
    apply_thread_limit();
    if (n == 1) {
        body(0);
        return;
    }
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, n, 1),
        [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i) body(i);
        },
        tbb::simple_partitioner());
}

size_t worker_count() {
    apply_thread_limit();
    const size_t machine = size_t(std::max(1, tbb::info::default_concurrency()));
    const size_t limit = configured_threads();
    // A cap above the machine's concurrency reports the machine's figure: a cap of 16 on an 8-way
    // machine gives 8.
    return limit ? std::min(limit, machine) : machine;
}

}  // namespace parallel
