// The register rows as documents of the document buffer (kinds "rejs" and
// "rejz"), so a new document can be entered from one copied before.
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "ledger/registers.h"
#include "vat/vat_slots.h"

namespace tvx::ledger {

namespace {

// Every field of the row, with the flags and the country a blank reads as.
Record row_document(const dbf::Table& t) {
    Record r;
    for (const dbf::FieldDef& f : t.structure()) r.set(f.name, t.get(f.name));
    for (const char* flag : {"EXPORT", "UE", "TROJSTR"})
        if (t.field_index(flag) >= 0 && t.text(flag).empty()) r.set(flag, Value("N"));
    if (t.text("KRAJ").empty()) r.set("KRAJ", Value("PL"));
    const auto date =
        Date::from_ymd(static_cast<int>(VAL(t.text("ROKS")).to_int()), static_cast<int>(VAL(t.text("MCS")).to_int()),
                       static_cast<int>(VAL(t.text("DZIENS")).to_int()));
    r.set("DATAS", Value(date.value_or(Date())));
    return r;
}

void set_gross(Record& r, const dbf::Table& t, std::span<const vat::Slot> slots) {
    for (const vat::Slot& slot : slots) {
        const Decimal vat = !slot.vat.empty() && t.field_index(slot.vat) >= 0 ? t.number(slot.vat) : Decimal(0);
        r.set(std::string(slot.gross), Value(t.number(slot.net) + vat));
    }
}

}  // namespace

Record REJS_POBIERZDOK(const dbf::Table& rejs) {
    Record r = row_document(rejs);
    set_gross(r, rejs, vat::kSalesSlots);
    return r;
}

Record REJZ_POBIERZDOK(const dbf::Table& rejz) {
    Record r = row_document(rejz);
    set_gross(r, rejz, vat::kTaxedSlots);
    r.set("K16OPIS", Value(std::string()));
    return r;
}

}  // namespace tvx::ledger
