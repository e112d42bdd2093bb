/*
 * Opens tables in work areas of their own, waits for one that is busy, and passes failures to the
 * program-wide error handler. open_table notes the selected area before the open; the handle it
 * returns carries that area, and closing the handle selects it again. Handles that overlap
 * therefore need closing in the reverse order of opening.
 */
#include "shell/month_tables.h"

#include "base/xbase.h"
#include "shell/error_handler.h"

namespace tvx::shell::detail {

OpenTable::OpenTable(OpenTable&& o) noexcept : m_area(o.m_area), m_previous(o.m_previous), m_alias(std::move(o.m_alias)) {
    // The emptied source has area 0, which makes its close() do nothing, so the area is closed
    // once.
    o.m_area = 0;
}

OpenTable& OpenTable::operator=(OpenTable&& o) noexcept {
    if (this != &o) {
        // The table held so far goes first: once its area number is overwritten nothing here could
        // close it.
        close();
        m_area = o.m_area;
        m_previous = o.m_previous;
        m_alias = std::move(o.m_alias);
        o.m_area = 0;
    }
    return *this;
}

void OpenTable::close() {
    if (m_area == 0) return;
    workspace().close(m_area);
    workspace().select(m_previous);
    m_area = 0;
}

void report(const Error& error) {
    // The program-wide handler decides: the dialog, the report, the end; a
    // caller that goes on takes the default (nothing done).
    RunError e;
    e.subsystem = error.code >= 1 && error.code <= 10 ? "DBFCDX" : "TVX";
    e.gen_code = error.code == dbf::kErrCorrupt ? EG_CORRUPTION : error.code == dbf::kErrIo ? EG_WRITE : EG_ARG;
    e.subcode = error.code;
    e.description = error.message;
    e.can_default = true;
    e.where = error.where;
    (void)runtime_error(e);
}

OpenTable open_table(std::string_view table, std::string_view index, std::string_view alias, Mode mode, Wait wait) {
    const std::string name = UPPER(table);
    const std::string base = alias.empty() ? name : UPPER(alias);
    std::string free_alias = base;
    // A taken alias gets a number: with OPER and OPER_2 in use the table opens as OPER_3.
    for (int n = 2; workspace().area_of(free_alias) != 0; ++n) free_alias = base + "_" + std::to_string(n);
    const int previous = workspace().current();
    for (;;) {
        auto opened = DOSTEPPRO(name, index, true, free_alias, index.empty() ? std::string_view(name) : std::string_view(),
                                mode == Mode::SharedReadOnly);
        if (!opened.ok()) {
            workspace().select(previous);
            report(opened.error());
            return {};
        }
        if (*opened) return OpenTable(workspace().current(), previous, free_alias);
        workspace().select(previous);
        // No error and no table means the wait was given up; UntilOpen goes round again until the
        // open succeeds or fails with an error.
        if (wait == Wait::EscGivesUp) return {};
    }
}

Status lock_record(const OpenTable& table) { return BLOKADAR(table.alias()); }

}  // namespace tvx::shell::detail
