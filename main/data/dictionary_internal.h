// Private to main/data: the pieces the generated dictionary is built from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "data/dictionary.h"

namespace tvx::data {

struct FieldRow {
    const char* name;
    dbf::FieldType type;
    int width;
    int decimals;
};

template <std::size_t N>
dbf::Structure make_structure(const FieldRow (&rows)[N]) {
    dbf::Structure s;
    s.reserve(N);
    for (const FieldRow& r : rows) s.push_back(dbf::FieldDef{r.name, r.type, r.width, r.decimals});
    return s;
}

namespace detail {

inline constexpr std::size_t kEntryCount = 64;
extern const Entry kEntries[kEntryCount];

std::string lower(std::string_view s);
std::string upper(std::string_view s);

}  // namespace detail
}  // namespace tvx::data
