// Errors as values: the record every native operation returns on failure. Standard library only,
// so that every subsystem can use it without depending on the scene model.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>

enum class ErrorKind : uint8_t {
    Value,     // raised as ValueError
    Memory,    // raised as MemoryError (the 4 GB result guard)
    Runtime,   // raised as RuntimeError
    Overflow,  // raised as OverflowError
};

struct Error {
    ErrorKind kind = ErrorKind::Value;
    std::string message;

    static Error value(std::string msg) { return {ErrorKind::Value, std::move(msg)}; }
    static Error memory(std::string msg) { return {ErrorKind::Memory, std::move(msg)}; }
    static Error runtime(std::string msg) { return {ErrorKind::Runtime, std::move(msg)}; }
};

template <class T>
using Result = std::expected<T, Error>;

// A broken invariant, never an input problem. Caught at the Python boundary (also when thrown on
// a pool worker) and raised as the module's internal-error exception.
struct InternalFault {
    std::string message;
};

// Results proportional to a caller-chosen resolution are refused above this many bytes.
inline constexpr double ALLOC_LIMIT_BYTES = 4e9;

// The guard for result buffers sized by the caller: `what` describes the size in the caller's
// words ("a 100000x100000 image"), `bytes` is the estimate (a double, so products never wrap).
inline Result<void> check_alloc(std::string_view name, std::string_view what, double bytes) {
    if (!(bytes <= ALLOC_LIMIT_BYTES)) {
        char num[64];
        std::snprintf(num, sizeof num, "%.1f", bytes / 1e9);
        std::string msg;
        msg.append(name).append(" would allocate ").append(what).append(" (").append(num);
        msg.append(" GB, limit 4 GB); reduce the resolution or the bin count");
        return std::unexpected(Error::memory(std::move(msg)));
    }
    return {};
}
