/*
 * Writes and removes rows of the settlements table through the caller's Posting. ROZRAPP appends
 * one row and then fills it field by field, taking the company and year from the context and the
 * sign from settlement_multiplier. ROZRDEL builds a key from company, year, source and record
 * number, and seeks and removes until no row answers to it. Each step returns its error at once,
 * leaving the caller to end the posting.
 */
#include "ledger/settlements.h"

#include "base/xbase.h"
#include "ledger/errors.h"

namespace tvx::ledger {

int settlement_multiplier(std::string_view kind) { return kind == "FS" || kind == "ZZ" ? -1 : 1; }

Status ROZRAPP(Posting& p, const SettlementRow& row) {
    const Context& ctx = p.books().context();
    dbf::Table& rz = *TRY(p.books().rozr());
    const int mult = settlement_multiplier(row.RODZDOK);
    // KWOTA is stored unsigned and only SPRZEDAZ or ZAKUP takes the sign: an "FS" of 100.00 gives
    // SPRZEDAZ -100.00, an "FZ" of 100.00 gives ZAKUP 100.00.
    const Decimal signed_amount = row.KWOTA * Decimal(mult);
    TRY(p.append(rz));
    TRYV(p.put(rz, "FIRMA", Value(ctx.IDENT_FIR)));
    TRYV(p.put(rz, "NIP", Value(row.NIP)));
    TRYV(p.put(rz, "WYR", Value(ctx.PARAM_ROK + "-" + ALLTRIM(row.NRDOK))));
    TRYV(p.put(rz, "DATAKS", Value(row.DATAKS)));
    TRYV(p.put(rz, "DATADOK", Value(row.DATADOK)));
    TRYV(p.put(rz, "TERMIN", Value(row.TERMIN)));
    TRYV(p.put(rz, "DNIPLAT", Value(row.DNIPLAT)));
    TRYV(p.put(rz, "NRDOK", Value(row.NRDOK)));
    TRYV(p.put(rz, "ZRODLO", Value(row.ZRODLO)));
    TRYV(p.put(rz, "RECNOZROD", Value(row.RECNOZROD)));
    TRYV(p.put(rz, "RODZDOK", Value(row.RODZDOK)));
    TRYV(p.put(rz, "MNOZNIK", Value(mult)));
    TRYV(p.put(rz, "KWOTA", Value(row.KWOTA)));
    TRYV(p.put(rz, "KWOTAVAT", Value(row.KWOTAVAT)));
    TRYV(p.put(rz, "UWAGI", Value(row.UWAGI)));
    TRYV(p.put(rz, "ROKKS", Value(ctx.PARAM_ROK)));
    if (row.RODZDOK == "FS" || row.RODZDOK == "ZS") {
        TRYV(p.put(rz, "SPRZEDAZ", Value(signed_amount)));
    } else {
        TRYV(p.put(rz, "ZAKUP", Value(signed_amount)));
    }
    return {};
}

Status ROZRDEL(Posting& p, std::string_view source, const Decimal& recno) {
    const Context& ctx = p.books().context();
    dbf::Table& rz = *TRY(p.books().rozr());
    // STR pads the number on the left to ten places, so 7 is sought as nine spaces and "7".
    const std::string key = ctx.IDENT_FIR + ctx.PARAM_ROK + std::string(source) + STR(recno, 10);
    TRYV(rz.set_order("rozr1"));
    TRYV(rz.seek(key));
    // The table is locked once, and only after a first match, so a source without settlements
    // takes no lock.
    bool locked = false;
    while (rz.found()) {
        if (!locked) {
            TRYV(p.lock_table(rz));
            locked = true;
            TRYV(rz.seek(key));  // the lock may have let another change in
            if (!rz.found()) break;
        }
        TRYV(p.remove(rz));
        // The row just removed can't lead to the next one, so the key is sought afresh.
        TRYV(rz.seek(key));
    }
    return rz.set_order(1);
}

}  // namespace tvx::ledger
