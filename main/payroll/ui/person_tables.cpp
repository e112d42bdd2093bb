/*
 * Opens a list of payroll tables all or nothing, keeps them in opening order and hands them out by
 * alias, singly or bundled for the person routines.
 */
#include "payroll/ui/person_tables.h"

#include "base/xbase.h"
#include "payroll/ui/common.h"

namespace tvx::payroll::ui {

bool PersonTableSet::open(std::initializer_list<std::string_view> tables) {
    for (std::string_view name : tables) {
        auto opened = shell::open_in_new_area(name, name, {}, name);
        if (!opened.ok() || !*opened) {
            if (!opened.ok()) report(opened.error());
            while (!m_open.empty()) m_open.pop_back();
            return false;
        }
        m_open.push_back(std::move(*opened));
    }
    return true;
}

// Ignores case and yields null for a table that was not opened, which person_tables() passes on
// unchanged.
dbf::Table* PersonTableSet::get(std::string_view alias) const {
    for (const shell::OpenTable& t : m_open)
        if (UPPER(t.alias()) == UPPER(alias)) return t.get();
    return nullptr;
}

PersonTables PersonTableSet::person_tables() const {
    return {get("PRAC"), get("ETATY"), get("NIEOBEC"), get("WYPLATY"), get("ZALICZKI"), get("PRAC_HZ")};
}

}  // namespace tvx::payroll::ui
