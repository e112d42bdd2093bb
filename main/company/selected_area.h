// Private to the company room: selects a table's work area for the table
// routines that work on the current area, and selects the caller's area
// again at the end of the scope.
#pragma once

#include <string_view>

#include "dbf/dbf.h"
#include "tables/table_access.h"

namespace tvx::company {

class SelectedArea {
public:
    explicit SelectedArea(std::string_view alias) : m_previous(tables::workspace().current()) {
        tables::workspace().select(alias);
    }
    ~SelectedArea() { tables::workspace().select(m_previous); }
    SelectedArea(const SelectedArea&) = delete;
    SelectedArea& operator=(const SelectedArea&) = delete;

private:
    int m_previous;
};

}  // namespace tvx::company
