// The payroll tables a screen opens for its run, each in a work area of
// its own under its name with its index files; all close when the set ends.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/persons.h"
#include "shell/table_access.h"

namespace tvx::payroll::ui {

class PersonTableSet {
public:
    PersonTableSet() = default;
    PersonTableSet(const PersonTableSet&) = delete;
    PersonTableSet& operator=(const PersonTableSet&) = delete;
    // The last opened closes first, so each area hands back the one before it.
    ~PersonTableSet() {
        while (!m_open.empty()) m_open.pop_back();
    }

    // Opens the tables in this order; false (with what was opened closed
    // again) when one cannot be opened or the user gave up.
    bool open(std::initializer_list<std::string_view> tables);
    dbf::Table* get(std::string_view alias) const;
    PersonTables person_tables() const;

private:
    std::vector<shell::OpenTable> m_open;
};

}  // namespace tvx::payroll::ui
