// The process-wide worker pool. Every parallel step of the core goes through these calls; this
// is the one place that talks to oneTBB and tunes grain sizes. The environment variable
// VANTRELO_NUM_THREADS (a whole number, read on first use) caps its threads; outputs are the same
// bytes whatever the count.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace parallel {

// Calls body(begin, end) over disjoint chunks covering [0, n), each at most `grain` long, on the
// pool. Returns when all chunks are done; an exception thrown by a chunk is rethrown here.
void for_each_chunk(size_t n, size_t grain, const std::function<void(size_t, size_t)>& body);

// Calls body(i) for every i in [0, n) on the pool, one task per index.
void for_each_index(size_t n, const std::function<void(size_t)>& body);

// Number of workers the pool runs (at least 1; at most VANTRELO_NUM_THREADS when set).
size_t worker_count();

// Maps f over items on the pool; results come back in item order whatever the scheduling.
template <class In, class F>
auto ordered_map(const std::vector<In>& items, F&& f) {
    using Out = decltype(f(items[0]));
    std::vector<Out> out(items.size());
    for_each_index(items.size(), [&](size_t i) { out[i] = f(items[i]); });
    return out;
}

}  // namespace parallel
