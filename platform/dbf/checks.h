// Private to the table engine: the checks of the invariants numbered in
// platform/dbf/README.md, made where the code relies on them.  They are on
// in every build: a broken one means the next write could tear the books,
// so the process stops, naming the invariant, before it writes.
#pragma once

namespace tvx::dbf {

[[noreturn]] void invariant_broken(int number, const char* what, const char* file, int line);

}  // namespace tvx::dbf

#define TVX_DBF_CHECK(number, condition) \
    ((condition) ? (void)0 : ::tvx::dbf::invariant_broken((number), #condition, __FILE__, __LINE__))
