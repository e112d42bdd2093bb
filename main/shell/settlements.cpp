/*
 * Appends settlements rows and marks them deleted by their source row. Both operations work on the
 * current work area, take a lock first and do their writes inside an inner function, so a failed
 * write leaves only that function and the unlock after it still runs. The two small helpers supply
 * the sign and the document key of an appended row.
 */
#include "shell/settlements.h"

#include <vector>

#include "base/codec.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "shell/table_access.h"
#include "tables/month_tables.h"

namespace tvx::shell {

// The sign makes a document and its payment cancel out in one column: a sale of 100 gives SPRZEDAZ
// -100 and its payment +100, a purchase gives ZAKUP +100 and its payment -100.
int rozr_multiplier(std::string_view kind) { return kind == kKindSale || kind == kKindPurchasePayment ? -1 : 1; }

std::string rozr_key(std::string_view number) { return data::PARAM_ROK.get() + "-" + std::string(number); }

Status ROZRAPP(const RozrRow& row) {
    dbf::Table& rozr = *TRY(table_of());
    TRYV(DOPAP());
    const int m = rozr_multiplier(row.kind);
    // Rounded before the sign is applied, so KWOTA and the signed column differ in sign alone:
    // 123.456 of kind "FS" gives KWOTA 123.46 and SPRZEDAZ -123.46.
    const Decimal amount = row.amount.round(2);
    const Decimal signed_amount = amount * Decimal(m);
    const bool sale_side = row.kind == kKindSale || row.kind == kKindSalePayment;
    const auto put = [&](std::string_view field, Value v) { return rozr.put(field, std::move(v)); };
    Status s = [&]() -> Status {
        TRYV(put("FIRMA", data::IDENT_FIR.get()));
        TRYV(put("NIP", row.nip));
        TRYV(put("WYR", rozr_key(row.number)));
        TRYV(put("DATAKS", row.booked));
        TRYV(put("DATADOK", row.document));
        TRYV(put("TERMIN", row.due));
        TRYV(put("DNIPLAT", Decimal(row.days_to_pay)));
        TRYV(put("NRDOK", row.number));
        TRYV(put("ZRODLO", row.source));
        TRYV(put("RECNOZROD", Decimal(static_cast<long long>(row.source_record))));
        TRYV(put("RODZDOK", row.kind));
        TRYV(put("MNOZNIK", Decimal(m)));
        TRYV(put("KWOTA", amount));
        TRYV(put("KWOTAVAT", row.vat.round(2)));
        TRYV(put("UWAGI", row.text));
        TRYV(put("ROKKS", data::PARAM_ROK.get()));
        TRYV(put(sale_side ? "SPRZEDAZ" : "ZAKUP", signed_amount));
        return rozr.flush();
    }();
    if (!s.ok()) {
        // A row that could not be written whole must not stand as a
        // settlement: it is marked deleted before the lock goes.
        (void)rozr.delete_record();
        (void)rozr.flush();
    }
    rozr.unlock_all();
    return s;
}

Status ROZRDEL(std::string_view source, int64_t source_record) {
    dbf::Table& rozr = *TRY(table_of());
    const int previous = rozr.order();
    // When the order cannot be selected, the index is attached from its dictionary definition and
    // selected again.
    if (!rozr.set_order("rozr1").ok()) {
        const data::Entry* entry = data::DBFZNAJDZTABLICE("rozr");
        TRYV(rozr.attach_index(entry->index("rozr1")->def()));
        TRYV(rozr.set_order("rozr1"));
    }
    TRYV(BLOKADA());
    // The width of 10 is part of the key: source "S" with record 42 ends the key with "S", eight
    // spaces and "42".
    const std::string key = data::IDENT_FIR.get() + data::PARAM_ROK.get() + std::string(source) +
                            STR(Decimal(static_cast<long long>(source_record)), 10);
    Status s = [&]() -> Status {
        // The rows are gathered first, so marking one never moves the walk.
        std::vector<uint32_t> rows;
        TRYV(dbf::for_each_row(rozr, key, [&](dbf::Table&) { rows.push_back(rozr.recno()); }));
        for (uint32_t r : rows) {
            TRYV(rozr.go_to(r));
            TRYV(rozr.delete_record());
        }
        return rozr.flush();
    }();
    rozr.unlock_all();
    // An error from putting the order back is returned only if the deletion went well; otherwise
    // the deletion's own error is kept.
    if (Status o = rozr.set_order(previous); s.ok() && !o.ok()) return o;
    return s;
}

}  // namespace tvx::shell
