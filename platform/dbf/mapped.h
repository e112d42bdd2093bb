// Private to the table engine: reads and writes through a file's mapping
// that a fault cannot turn into the end of the process.  A page the file no
// longer holds (another process cut it short behind the mapping) or that
// the disk cannot read raises SIGBUS where it is touched; inside
// mapped_access() that ends the access instead, and the caller returns the
// engine's read error.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace tvx::dbf {

namespace detail {
// Runs fn(ctx); false when a bus error struck on the way.
bool run_mapped(void (*fn)(void*), void* ctx);
}  // namespace detail

// Runs `f` (plain loads and copies only: nothing it does is undone when
// the fault ends it); false when a page it touched was not there.
template <class F>
bool mapped_access(F&& f) {
    return detail::run_mapped([](void* c) { (*static_cast<F*>(c))(); },
                              const_cast<void*>(static_cast<const void*>(&f)));
}

// memcpy() through a mapping, either way.
bool mapped_copy(void* dst, const void* src, size_t n);

// The engine's error for a page of `file` that could not be read through
// the mapping.
Error mapped_fault(std::string_view file);

}  // namespace tvx::dbf
