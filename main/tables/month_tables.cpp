/*
 * Opens a table in a new work area for a short use and turns failures into calls of the program's
 * error handler, so callers only test whether the handle is empty.
 */
#include "tables/month_tables.h"

#include "base/xbase.h"
#include "tables/runtime_error.h"

namespace tvx::tables {

void report_failure(const Error& error) {
    // The program-wide handler decides: the dialog, the report, the end; a
    // caller that goes on takes the default (nothing done).
    RunError e;
    // The range test relies on the engine's error codes lying together between these two.
    e.subsystem = error.code >= dbf::kErrIo && error.code <= dbf::kErrFinishedLater ? "DBFCDX" : "TVX";
    e.gen_code = error.code == dbf::kErrCorrupt                                      ? EG_CORRUPTION
                 : error.code == dbf::kErrIo || error.code == dbf::kErrFinishedLater ? EG_WRITE
                                                                                     : EG_ARG;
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
    // With KONTR already in use the alias becomes KONTR_2, then KONTR_3, so the same table can be
    // open several times.
    for (int n = 2; workspace().area_of(free_alias) != 0; ++n) free_alias = base + "_" + std::to_string(n);
    for (;;) {
        // Without an index file the table's own name goes in as the index set, which attaches its
        // fixed order.
        auto opened =
            open_in_new_area(name, free_alias, index, index.empty() ? std::string_view(name) : std::string_view(),
                             mode == Mode::SharedReadOnly);
        if (!opened.ok()) {
            report_failure(opened.error());
            return {};
        }
        // An empty handle without an error means the open was given up, by Esc for instance;
        // UntilOpen then starts again.
        if (*opened || wait == Wait::EscGivesUp) return std::move(opened).value();
    }
}

Status lock_record(const OpenTable& table) { return BLOKADAR(table.alias()); }

}  // namespace tvx::tables
