/*
 * Reads the current company's row of firma.dbf into a Record keyed by field name, opening the
 * table shared and read-only for each call.
 */
#include "incometax/ui/common.h"

#include <algorithm>

#include "base/codec.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "screen/screen.h"
#include "shell/messages.h"
#include "shell/table_access.h"

namespace tvx::incometax::ui {}  // namespace tvx::incometax::ui

#include "data/company.h"
#include "data/folder.h"

namespace tvx::incometax::ui {

Record company_row() {
    Record r;
    const uint32_t recno = data::current_recno();
    const auto file = data::find_file(data::folder_or_current(shell::data_folder()), "firma.dbf");
    // Record numbers start at 1, so 0 means that no company is chosen.
    if (recno == 0 || !file) return r;
    auto t = dbf::Table::open(*file, {dbf::Share::Shared, dbf::Access::ReadOnly});
    // Each failure here gives the same empty Record without a message, so callers cannot tell the
    // causes apart.
    if (!t.ok() || recno > (*t)->reccount() || !(*t)->go_to(recno).ok()) return r;
    for (const auto& f : (*t)->structure()) r.set(f.name, (*t)->get(f.name));
    return r;
}

}  // namespace tvx::incometax::ui
