// The borrow flag of a Scene object: -1 while a mutating call holds it, n >= 0 for n readers.
// Calls never wait; a conflicting call fails at once.
#pragma once

#include <atomic>
#include <cstdint>

namespace core {

class BorrowFlag {
  public:
    // Fails while a writer holds the flag ("Already mutably borrowed").
    bool try_shared() {
        intptr_t cur = state_.load(std::memory_order_relaxed);
        do {
            if (cur < 0) return false;
        } while (!state_.compare_exchange_weak(cur, cur + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed));
        return true;
    }
    // Fails while anyone holds the flag ("Already borrowed").
    bool try_exclusive() {
        intptr_t expected = 0;
        return state_.compare_exchange_strong(expected, -1, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void release_shared() { state_.fetch_sub(1, std::memory_order_release); }
    void release_exclusive() { state_.store(0, std::memory_order_release); }
    intptr_t state() const { return state_.load(std::memory_order_relaxed); }

  private:
    std::atomic<intptr_t> state_{0};
};

inline constexpr const char* ALREADY_BORROWED = "Already borrowed";
inline constexpr const char* ALREADY_MUTABLY_BORROWED = "Already mutably borrowed";

}  // namespace core
