// Forced into the libFuzzer build only: clang 14 with libstdc++ 12 lacks
// std::source_location, which the error type records.
#pragma once
#include <version>
#include <source_location>
#if !defined(__cpp_lib_source_location)
namespace std {
struct source_location {
    static constexpr source_location current() noexcept { return {}; }
    constexpr unsigned line() const noexcept { return 0; }
    constexpr unsigned column() const noexcept { return 0; }
    constexpr const char* file_name() const noexcept { return ""; }
    constexpr const char* function_name() const noexcept { return ""; }
};
}  // namespace std
#endif
