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

// What a result costs once more when it is handed back as Python objects, per item, on top of
// its native bytes: a float (24 bytes) in its list slot (8); a tuple of n floats in its slot;
// a wrapped record's object header in its slot (plus the record itself).
inline constexpr double PY_FLOAT_BYTES = 32;
inline constexpr double py_tuple_bytes(int n) { return 8 + 40 + 32.0 * n; }
inline constexpr double PY_RECORD_BYTES = 24;

// The guard for result buffers sized by the caller: `what` describes the size in the caller's
// words ("a 100000x100000 image"), `bytes` is the estimate (a double, so products never wrap).
// Tests pass a smaller `limit` to reach the refusal without allocating gigabytes first.
inline Result<void> check_alloc(std::string_view name, std::string_view what, double bytes,
                                double limit = ALLOC_LIMIT_BYTES) {
    if (!(bytes <= limit)) {
        char num[64], lim[32];
        std::snprintf(num, sizeof num, "%.1f", bytes / 1e9);
        std::snprintf(lim, sizeof lim, "%g", limit / 1e9);
        std::string msg;
        msg.append(name).append(" would allocate ").append(what).append(" (").append(num);
        msg.append(" GB, limit ").append(lim).append(" GB); reduce the resolution or the bin count");
        return std::unexpected(Error::memory(std::move(msg)));
    }
    return {};
}

// check_alloc for a result that is also handed back as Python objects: the native buffer alone
// first (its own message), then together with `py_bytes` of objects built from it.
inline Result<void> check_alloc_py(std::string_view name, std::string_view what, double bytes,
                                   double py_bytes, double limit = ALLOC_LIMIT_BYTES) {
    if (auto ok = check_alloc(name, what, bytes, limit); !ok) return ok;
    return check_alloc(name, std::string(what) + " as Python objects", bytes + py_bytes, limit);
}
