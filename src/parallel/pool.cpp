#include "parallel/parallel.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

namespace parallel {

void for_each_chunk(size_t n, size_t grain, const std::function<void(size_t, size_t)>& body) {
    if (n == 0) return;
    grain = std::max<size_t>(grain, 1);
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

size_t worker_count() { return std::max(1, tbb::info::default_concurrency()); }

}  // namespace parallel
