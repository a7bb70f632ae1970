/*
 * Checks the parallel helpers. for_each_chunk must split [0, n) into pieces no longer than the
 * grain that cover each index exactly once, and ordered_map must return results in input order.
 * Exceptions thrown inside the work, including in one chunk of many, must be rethrown to the
 * caller with their own type.
 */
#include <atomic>
#include <numeric>
#include <stdexcept>

#include <gtest/gtest.h>

#include "base/result.h"
#include "parallel/parallel.h"

namespace {

TEST(pool, chunks_cover_the_range_once_within_the_grain) {
    for (const size_t n : {size_t(0), size_t(1), size_t(7), size_t(1000), size_t(100003)}) {
        // Atomic counters, since chunks may run on several threads. An index missed or hit twice
        // shows as a count other than one, and n = 0 checks the empty range.
        std::vector<std::atomic<int>> hits(n);
        std::atomic<bool> too_long{false};
        parallel::for_each_chunk(n, 64, [&](size_t a, size_t b) {
            if (b - a > 64) too_long = true;
            for (size_t i = a; i < b; ++i) hits[i]++;
        });
        EXPECT_FALSE(too_long);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(hits[i], 1) << "n " << n << " index " << i;
    }
}

TEST(pool, ordered_map_keeps_item_order) {
    std::vector<int> items(5000);
    std::iota(items.begin(), items.end(), 0);
    const auto out = parallel::ordered_map(items, [](int v) { return v * 3 + 1; });
    ASSERT_EQ(out.size(), items.size());
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], int(i) * 3 + 1);
}

// A fault on a worker must surface on the calling thread, not terminate the process.
TEST(pool, worker_exceptions_reach_the_caller) {
    EXPECT_THROW(parallel::for_each_index(64,
                                          [](size_t i) {
                                              // Only index 37 throws, and the call is expected to
                                              // rethrow that exact exception type.
                                              if (i == 37) throw InternalFault{"invalid font data"};
                                          }),
                 InternalFault);
    EXPECT_THROW(parallel::for_each_chunk(10000, 10,
                                          [](size_t a, size_t) {
                                              if (a == 5000) throw std::runtime_error("x");
                                          }),
                 std::runtime_error);
}

}  // namespace
