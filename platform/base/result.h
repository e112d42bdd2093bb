// Errors as values: every fallible routine of the platform and domain rooms
// returns Result<T>; no exception crosses a room's boundary.
#pragma once

#include <source_location>
#include <string>
#include <utility>
#include <variant>

namespace tvx {

// An error code is a small number from a room's own table; the message is the
// Polish text a user may see.  `where` records the place the error was born.
struct Error {
    int code = 0;
    std::string message;
    std::source_location where = std::source_location::current();

    Error() = default;
    Error(int c, std::string msg, std::source_location loc = std::source_location::current())
        : code(c), message(std::move(msg)), where(loc) {}
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(Error e) : m_v(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_v); }
    const T& value() const& { return std::get<0>(m_v); }
    T&& value() && { return std::get<0>(std::move(m_v)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const& { return std::get<1>(m_v); }
    Error&& error() && { return std::get<1>(std::move(m_v)); }

    T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, Error> m_v;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error e) : m_err(std::move(e)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const& { return m_err; }
    Error&& error() && { return std::move(m_err); }

private:
    Error m_err;
    bool m_failed = false;
};

using Status = Result<void>;

}  // namespace tvx

// TRY(expr): evaluates a Result; on failure returns its error from the
// enclosing function, else yields the value.  Uses a GNU statement expression
// (gcc and clang).
#define TVX_CONCAT_(a, b) a##b
#define TVX_CONCAT(a, b) TVX_CONCAT_(a, b)
#define TRY(expr)                                                                                       \
    __extension__({                                                                                     \
        auto&& TVX_CONCAT(_tvx_r, __LINE__) = (expr);                                                   \
        if (!TVX_CONCAT(_tvx_r, __LINE__).ok()) return std::move(TVX_CONCAT(_tvx_r, __LINE__)).error(); \
        std::move(TVX_CONCAT(_tvx_r, __LINE__)).value();                                                \
    })
// TRYV(expr): the same for Result<void>.
#define TRYV(expr)                                                                                      \
    do {                                                                                                \
        auto&& TVX_CONCAT(_tvx_r, __LINE__) = (expr);                                                   \
        if (!TVX_CONCAT(_tvx_r, __LINE__).ok()) return std::move(TVX_CONCAT(_tvx_r, __LINE__)).error(); \
    } while (0)
