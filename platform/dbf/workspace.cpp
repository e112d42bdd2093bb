// Work areas with aliases, as the program's routines address tables.
#include "dbf/dbf.h"

namespace tvx::dbf {
namespace {
// Keeps open tables in numbered areas from 1 to kMaxAreas, each with an upper-case alias, and
// remembers the current area. Alias lookups go through area_of, where 0 means no match. The vector
// grows as areas are used, and closing an area empties its slot without shrinking the vector.
bool same_alias(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}
}  // namespace

// A number out of range leaves the current area as it was; an area without a table may be
// selected.
void Workspace::select(int area) {
    if (area >= 1 && area <= kMaxAreas) m_current = area;
}

bool Workspace::select(std::string_view alias) {
    const int a = area_of(alias);
    if (a == 0) return false;
    m_current = a;
    return true;
}

int Workspace::free_area() const {
    for (int a = 1; a <= kMaxAreas; ++a)
        if (!has_table(a)) return a;
    return 0;
}

Table* Workspace::table(int area) const { return has_table(area) ? m_areas[area].table.get() : nullptr; }

// An unknown alias becomes area 0, which use() never fills.
Table* Workspace::table(std::string_view alias) const { return table(area_of(alias)); }

// When two areas carry the same alias, the lower number wins.
int Workspace::area_of(std::string_view alias) const {
    if (alias.empty()) return 0;
    for (int a = 1; a < static_cast<int>(m_areas.size()); ++a)
        if (m_areas[a].table && same_alias(m_areas[a].alias, alias)) return a;
    return 0;
}

std::string Workspace::alias(int area) const {
    if (!has_table(area)) return {};
    return m_areas[area].alias;
}

// Takes ownership of the table and closes the one already in the area, but does not select the
// area.
void Workspace::use(int area, std::unique_ptr<Table> t, std::string alias) {
    if (area < 1 || area > kMaxAreas) return;
    close(area);
    for (char& c : alias)
        if (c >= 'a' && c <= 'z') c -= 32;
    // The index is the area number itself, so using area 5 first makes six slots.
    if (static_cast<size_t>(area) >= m_areas.size()) m_areas.resize(area + 1);
    m_areas[area].table = std::move(t);
    m_areas[area].alias = std::move(alias);
}

void Workspace::close(int area) {
    if (!has_table(area)) return;
    Area& a = m_areas[area];
    (void)a.table->close();
    a.table.reset();
    a.alias.clear();
}

void Workspace::close_all() {
    for (int a = 1; a < static_cast<int>(m_areas.size()); ++a) close(a);
    m_current = 1;
}

}  // namespace tvx::dbf
