// QXBROWSE: browses and edits a table in place, one column per field, with
// a status line, an append row below the last record and callbacks around
// every change.  Edits lock their record and appends go through the append
// lock, retrying after a notice, as every shared-table change does.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tvx::dbf {
class Table;
}

namespace tvx::shell {

struct BrowseColumn {
    std::string field;    // the field's name
    std::string caption;  // "" the field's name
    int width = 0;        // 0 the field's width (or the caption's when longer)
    std::string picture;  // entry and display picture ("" the field's own form)
};

struct BrowseOptions {
    using Hook = std::function<void(dbf::Table&)>;
    using ColumnHook = std::function<void(dbf::Table&, int column)>;
    Hook before_delete, after_delete, new_record;
    ColumnHook before_edit, after_edit;
    // The controlling index's condition: a row that leaves it after an edit
    // sends the browser to the top.
    std::function<bool(const dbf::Table&)> condition;
};

// Browses the table in the box (top, left, bottom, right); returns false
// when there is no table, true when the user leaves with Esc.
bool QXBROWSE(dbf::Table* table, const std::vector<BrowseColumn>& columns, int top = 1, int left = 0, int bottom = 24,
              int right = 79, const BrowseOptions& options = {});

}  // namespace tvx::shell
