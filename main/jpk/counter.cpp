/*
 * Reads and stores WERJPKVAT, a number kept in the SUMA_MC row of a company's month. Both
 * operations open the table anew and let seek_month find the row and hand over the table standing
 * on it. A missing row reads as 0 but stops a store, which otherwise locks the row, writes,
 * commits and unlocks.
 */
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "jpk/collector.h"
#include "jpk/writers.h"
#include "tables/table_access.h"

namespace tvx::jpk {

namespace {

// The live SUMA_MC row of the company and month, current in `t`; false when none.
Result<bool> seek_month(tables::OpenTable& t, std::string_view company_key, Month month) {
    auto opened = tables::open_in_new_area("SUMA_MC", "JPK_SUMA_MC", "suma_mc");
    if (!opened.ok() || !*opened) return Error(kErrJpkCounter, "Nie można otworzyć zbioru SUMA_MC");
    t = std::move(*opened);
    if (t->index_count() > 0) (void)t->set_order(1);
    const std::string key = "+" + std::string(company_key) + month.key();
    if (!t->seek(key).ok()) return Error(kErrJpkCounter, "Nie można odczytać zbioru SUMA_MC");
    return t->found() && !t->eof();
}

}  // namespace

Result<int> JPK_VAT_WCZYTAJWERJPKVAT(std::string_view company_key, Month month) {
    tables::OpenTable t;
    if (!TRY(seek_month(t, company_key, month))) return 0;
    return static_cast<int>(t->number("WERJPKVAT").to_int());
}

Status JPK_VAT_ZAPISZWERJPKVAT(std::string_view company_key, Month month, int number) {
    tables::OpenTable t;
    if (!TRY(seek_month(t, company_key, month)))
        return Error(kErrJpkCounter, "Brak zapisu miesiąca w zbiorze SUMA_MC - nie zapisano numeru wersji JPK_VAT");
    TRYV(tables::BLOKADAR(*t));
    Status s = t->put("WERJPKVAT", Value(number));
    if (s.ok()) s = t->commit();
    // The lock is given up before the status is looked at, so a failed put or commit does not
    // leave the row locked.
    t->unlock(t->recno());
    if (!s.ok()) return Error(kErrJpkCounter, "Nie zapisano numeru wersji JPK_VAT: " + s.error().message);
    return {};
}

}  // namespace tvx::jpk
