// Plain rows of the equipment and vehicle tables: written, deleted and
// listed, each change one transaction.
#include "assets/tables.h"
#include "base/codec.h"
#include "base/xbase.h"
#include "dbf/dbf.h"

namespace tvx::assets::detail {

// Writes, marks as deleted and lists rows of whichever table the alias names, handing an error
// back at the step that hit it. Both writers open a posting, find or append the row, make their
// changes and commit last, so an early return never reaches the commit. The listing yields record
// numbers, the same handle the writers take.
Result<uint32_t> save_row(ledger::Books& books, std::string_view alias, uint32_t recno, const Record& fields) {
    dbf::Table* t = TRY(books.table(alias));
    ledger::Posting p(books);
    if (recno == 0) {
        recno = TRY(p.append(*t));
        TRYV(p.put(*t, "DEL", Value("+")));
        if (t->field_index("FIRMA") >= 0) TRYV(p.put(*t, "FIRMA", Value(books.context().IDENT_FIR)));
    } else {
        TRYV(t->go_to(recno));
    }
    // Comes after the new row's defaults, so a DEL or FIRMA among the given fields replaces the
    // one just set.
    for (const auto& [name, value] : fields) TRYV(p.put(*t, name, value));
    TRYV(p.commit());
    return recno;
}

Status delete_row(ledger::Books& books, std::string_view alias, uint32_t recno) {
    dbf::Table* t = TRY(books.table(alias));
    ledger::Posting p(books);
    TRYV(t->go_to(recno));
    TRYV(p.remove(*t));
    return p.commit();
}

Result<std::vector<uint32_t>> live_rows(ledger::Books& books, std::string_view alias, std::string_view then) {
    dbf::Table* t = TRY(books.table(alias));
    const bool company = t->field_index("FIRMA") >= 0;
    const std::string prefix = "+" + (company ? books.context().IDENT_FIR : std::string()) + std::string(then);
    const std::string key = from_utf8(prefix, CodePage::Cp852);
    std::vector<uint32_t> out;
    TRYV(t->set_order(1));
    TRYV(dbf::for_each_row(*t, prefix, [&](dbf::Table&) { out.push_back(t->recno()); }));
    return out;
}

}  // namespace tvx::assets::detail
