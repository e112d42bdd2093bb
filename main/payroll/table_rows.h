// Private to the room: walking the live rows of a key prefix, and changes
// made as one step on the disk.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/codec.h"
#include "base/result.h"
#include "base/xbase.h"
#include "dbf/dbf.h"

namespace tvx::payroll::detail {

// Makes the index `tag` the controlling order; false when the table lacks it.
inline bool use_order(dbf::Table& t, std::string_view tag) {
    for (int n = 1; n <= t.index_count(); ++n)
        if (LOWER(t.index_tag(n)) == tag) return t.set_order(n).ok();
    return false;
}

// Visits the live rows whose key in the order `tag` begins with `prefix`;
// a table without that order is read whole and each live row tested by
// `match`.  The table's order is put back.
template <class Match, class Visit>
Status each_row(dbf::Table& t, std::string_view tag, const std::string& prefix, Match match, Visit visit) {
    const int keep = t.order();
    Status st;
    if (use_order(t, tag)) {
        st = dbf::for_each_row(t, prefix, [&](dbf::Table& row) { visit(row); });
    } else {
        for (uint32_t r = 1; st.ok() && r <= t.reccount(); ++r) {
            st = t.go_to(r);
            if (st.ok() && !t.deleted() && t.text("DEL") == "+" && match(t)) visit(t);
        }
    }
    (void)t.set_order(keep);
    return st;
}

// One step on the disk: what `body` changes in `tables` (null ones left
// out) stands together or not at all, after a kill or a power cut too.
template <class Body>
Status as_one_step(std::initializer_list<dbf::Table*> tables, Body body) {
    std::vector<dbf::Table*> held;
    for (dbf::Table* t : tables) {
        if (t == nullptr) continue;
        t->hold_changes();
        held.push_back(t);
    }
    Status st = body();
    if (!st.ok()) {
        dbf::abandon_together(held);
        return st;
    }
    return dbf::commit_together(held);
}

}  // namespace tvx::payroll::detail
