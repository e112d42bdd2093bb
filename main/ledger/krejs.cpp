// The sales register: KREJS_KSIEGUJ, deletion and the screen arithmetic.
#include <array>

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "ledger/record.h"
#include "ledger/register_common.h"
#include "ledger/registers.h"
#include "vat/vat_rates.h"

namespace tvx::ledger {

using detail::amount_fits;
using detail::text_fits;

namespace {

constexpr std::array<std::string_view, 5> kInvoicePrefixes = {"S-", "F-", "R-", "KF-", "KR-"};

// Leading blanks of the number are ignored, so "  F-12" starts with "F-", but "KR-5" does not
// start with "R-".
bool starts(std::string_view number, std::string_view prefix) { return LTRIM(number).rfind(prefix, 0) == 0; }

// A column of the flat-rate record's page (5 to 13).
bool record_column(int c) { return data::record_column(c) != nullptr; }

// What a document has posted: its two amounts with their columns.
struct Posted {
    Decimal netto, netto2;
    int kolumna = 0, kolumna2 = 0;
    // Both amounts may stand in the same column and are then added: 100 and 50, both in column 7,
    // give 150.
    Decimal in_column(int c) const {
        Decimal s;
        if (kolumna == c) s += netto;
        if (kolumna2 == c) s += netto2;
        return s;
    }
};

// Takes the amounts from the row the table stands on, so it has to run before that row is
// rewritten.
Posted posted_of(const dbf::Table& t) {
    return {t.number("NETTO"), t.number("NETTO2"), column_number(t.text("KOLUMNA")), column_number(t.text("KOLUMNA2"))};
}

Decimal gross_total(const KrejsEntry& e) { return vat::net_sum(e) + vat::vat_sum(e); }

Status check_entry(const KrejsEntry& e, const PostingState& s) {
    // A flat-rate document is also written to the record as "RS-" plus its number, and those three
    // characters leave 97 of the 100 for the number itself.
    TRYV(text_fits(e.ZNUMER, "Numer dokumentu", s.ZRYCZALT ? 97 : 100));
    TRYV(text_fits(e.ZPROCEDUR, "Lista oznaczeń procedur", 32));
    TRYV(text_fits(e.ZOPCJE, "Lista oznaczeń GTU", 32));
    TRYV(text_fits(e.ZRODZDOW, "Rodzaj dowodu", 6));
    TRYV(detail::slot_amounts_fit(e));
    const std::pair<const Decimal*, const char*> amounts[] = {
        {&e.ZVATMARZA, "VATMARZA"}, {&e.ZNETTO, "NETTO"}, {&e.ZNETTO2, "NETTO2"}, {&e.ZKOL36, "KOL36"},
        {&e.ZKOL37, "KOL37"},       {&e.ZKOL38, "KOL38"}, {&e.ZKOL39, "KOL39"},   {&e.ZZAP_WART, "ZAP_WART"}};
    for (const auto& [v, name] : amounts) TRYV(amount_fits(*v, name));
    TRYV(amount_fits(e.ZZAP_TER, "ZAP_TER", 3, 0));
    return {};
}

// The month's "RS-7" or "RS-8" row goes from the column's old sum to the
// new one.  A missing row holds nothing, so only the new amount goes into
// the row made for it, and the old amount leaves the month totals only
// where a row held it: a removal never makes a negative row.
Status summary_row_change(RegisterBooks& b, int column, const Decimal& old_in, const Decimal& now_in, bool posts_into,
                          TotalsChange& totals) {
    // A row that exists is moved by the difference alone: with 100 before and 150 now, 50 is added
    // to what other documents have put there. The row stays even when its sum falls to 0.
    const Decimal delta = now_in - old_in;
    // An unchanged amount that is still posted here goes on, so that a missing summary row is made
    // again.
    if (delta.is_zero() && !posts_into) return {};
    const PostingState& s = b.state();
    const std::string number = column == 7 ? "RS-7" : "RS-8";
    const std::string field = column == 7 ? "WYR_TOW" : "USLUGI";
    const uint32_t recno = TRY(b.find_numbered(s.MIESIAC, number));
    if (recno) {
        if (delta.is_zero()) return {};
        dbf::Table& t = b.ledger();
        TRYV(t.go_to(recno));
        return b.write_fields(t, recno, Fields{{field, t.number(field) + delta}});
    }
    // Puts back the old amount that the caller has already taken off the totals. With 100 before,
    // 150 now and no row, the totals get -100, +150 and +100, which is the 150 the new row holds.
    if (!old_in.is_zero()) totals.fields[s.MIESIAC][field] += old_in;
    if (!posts_into) return {};
    TRYV(b.add_row(Fields{{"MC", s.MIESIAC.key()},
                          {"DZIEN", DAYM(s, s.MIESIAC)},
                          {"NUMER", number},
                          {"TRESC", "SUMA Z REJESTRU SPRZEDAZY"},
                          {field, now_in},
                          {"ZAPLATA", "1"},
                          {"ROZRZAPK", "N"}}));
    // Only a new row adds a position; a change of an existing sum leaves the month's count alone.
    totals.positions[s.MIESIAC] += 1;
    return {};
}

Fields record_row_fields(const KrejsEntry& e, const std::string& number, const std::string& day, uint32_t rejs_recno,
                         const PostingState& s) {
    Fields r{{"MC", s.MIESIAC.key()},   {"DZIEN", day},        {"DATAPRZY", e.ZDATAS},
             {"NUMER", "RS-" + number}, {"TRESC", e.ZTRESC},   {"UWAGI", e.ZUWAGI},
             {"ZAPLATA", "1"},          {"KWOTA", Decimal(0)}, {"REJZID", Decimal(static_cast<long long>(rejs_recno))}};
    // The record's columns are set to 0 first, so that rewriting a row also empties a column the
    // document has moved away from.
    for (const data::RecordColumn& c : data::kRecordColumns)
        if (c.column != 0) set_field(r, std::string(c.field), Decimal(0));
    const int c1 = column_number(e.ZKOLUMNA), c2 = column_number(e.ZKOLUMNA2);
    if (record_column(c1)) set_field(r, std::string(record_field(c1)), e.ZNETTO);
    if (!e.ZNETTO2.is_zero() && record_column(c2)) {
        const std::string f(record_field(c2));
        // When both columns are the same, the sum has to be set in one go: 100 and 50 in column 5
        // are written as 150, where the second amount alone would replace the first.
        set_field(r, f, (c2 == c1 ? e.ZNETTO : Decimal(0)) + e.ZNETTO2);
    }
    return r;
}

// The ledger or record footprint of a document going from `old` to `now`.
Status post_to_books(RegisterBooks& b, const KrejsEntry& e, const std::string& number, const std::string& day,
                     uint32_t recno, const Posted& old, const Posted& now, TotalsChange& totals) {
    const PostingState& s = b.state();
    if (s.ZRYCZALT) {
        // The flat-rate record holds one row per document, and only for a non-zero amount with a
        // valid column. Row found or not, and wanted or not, decide between removing, rewriting,
        // adding and doing nothing.
        const bool wanted = !now.netto.is_zero() && (record_column(now.kolumna) || record_column(now.kolumna2));
        // The row is looked up whatever the old amount was, so a row is
        // never made twice nor left behind.
        const uint32_t row = e.INS ? 0 : TRY(b.find_linked(recno, "RS-"));
        if (row && !wanted) {
            TRYV(b.ledger().go_to(row));
            // The position is taken from the month stored in the linked row, which must be read
            // before the row is removed.
            totals.positions[Month::from_key(b.ledger().text("MC"))] -= 1;
            return b.remove_row(row);
        }
        if (!wanted) return {};
        const Fields fields = record_row_fields(e, number, day, recno, s);
        if (row) return b.rewrite_row(row, fields, true);
        TRYV(b.add_row(fields));
        totals.positions[s.MIESIAC] += 1;
        return {};
    }
    // In the ledger the documents share one sum row per column, so both columns are gone through:
    // a document moved from 7 to 8 lowers RS-7 and raises RS-8.
    for (int column : {7, 8}) {
        const bool posts_into =
            (now.kolumna == column && !now.netto.is_zero()) || (now.kolumna2 == column && !now.netto2.is_zero());
        TRYV(summary_row_change(b, column, old.in_column(column), now.in_column(column), posts_into, totals));
    }
    return {};
}

// The settlement is made on the gross amount, net plus VAT, and carries the register row's number,
// so that row must exist already.
Status write_settlements(RegisterBooks& b, const KrejsEntry& e, const std::string& number, const std::string& day,
                         uint32_t recno) {
    const PostingState& s = b.state();
    const Date date = detail::document_date(s, s.MIESIAC, day);
    return detail::write_settlements(
        b, {"ZS", e.ZROZRZAPS == "T", !e.INS,
            RegisterBooks::Settlement{
                "S", "FS", e.ZNR_IDENT, number, date, date, e.ZZAP_DAT, e.ZZAP_TER, recno, {}, {}, e.ZTRESC},
            gross_total(e), vat::vat_sum(e), e.ZZAP_WART});
}

}  // namespace

bool invoice_number(std::string_view number) {
    for (auto p : kInvoicePrefixes)
        if (starts(number, p)) return true;
    return false;
}

bool reserved_number(std::string_view number) {
    return invoice_number(number) || starts(number, "RS-") || starts(number, "RZ-");
}

namespace {
std::string invoice_refusal(std::string_view number) {
    if (starts(number, "KF-")) return " Symbol dowodu (KF-) jest zastrzeżony dla faktur VAT korygujących ";
    if (starts(number, "KR-")) return " Symbol dowodu (KR-) jest zastrzeżony dla rachunków uproszcz.koryg. ";
    if (starts(number, "S-")) return " Symbol dowodu (S-) jest zastrzeżony dla faktur ";
    if (starts(number, "F-")) return " Symbol dowodu (F-) jest zastrzeżony dla faktur VAT";
    if (starts(number, "R-")) return " Symbol dowodu (R-) jest zastrzeżony dla rachunków uproszczonych ";
    return {};
}
// The whole trimmed number is compared, not its beginning, so "REM-P/1" is not refused here.
std::string stock_refusal(std::string_view number) {
    const std::string n = ALLTRIM(number);
    if (n == "REM-P") return " Symbol zastrzeżony dla remanentu początkowego ";
    if (n == "REM-K") return " Symbol zastrzeżony dla remanentu końcowego ";
    return {};
}
}  // namespace

// An empty string means the number may be used. RS-7 and RS-8 are tested before the general "RS-"
// prefix, which would otherwise answer for them with its less exact text.
std::string sales_number_refusal(std::string_view number) {
    if (auto m = stock_refusal(number); !m.empty()) return m;
    const std::string n = ALLTRIM(number);
    if (n == "RS-7") return " Symbol zastrzeżony dla sumy z rejestru sprzedaży z kolumny 7 ";
    if (n == "RS-8") return " Symbol zastrzeżony dla sumy z rejestru sprzedaży z kolumny 8 ";
    if (starts(n, "RS-") || starts(n, "RZ-")) return " Symbol zastrzeżony dla dokumentów z rejestrów ";
    return invoice_refusal(number);
}

std::string purchase_number_refusal(std::string_view number) {
    if (auto m = stock_refusal(number); !m.empty()) return m;
    if (starts(number, "RS-")) return " Symbol zastrzeżony dla sum z rejestru sprzedaży ";
    if (starts(number, "RZ-")) return " Symbol zastrzeżony dla dokumentów z rejestru zakupu ";
    return invoice_refusal(number);
}

namespace {

// One attempt at posting a new or changed document. It works on its own copy of the entry, so a
// repeated attempt starts from what the user gave. The checks come before the transaction; inside
// it the register row, the books, the settlements and the month totals change together.
Status krejs_once(RegisterBooks& b, const KrejsEntry& entry) {
    const PostingState& s = b.state();
    KrejsEntry e = entry;
    // A document of type "FP" stays in the register only.
    if (ALLTRIM(e.ZRODZDOW) == "FP" || e.ZNETTO.is_zero()) {
        // Without amounts and columns the document touches neither the ledger nor the record,
        // while its register row and VAT amounts are still written.
        e.ZNETTO = Decimal(0);
        e.ZNETTO2 = Decimal(0);
        e.ZKOLUMNA = s.ZRYCZALT ? "00" : "0";
        e.ZKOLUMNA2 = s.ZRYCZALT ? "00" : "0";
    }
    if (e.ZNETTO2.is_zero()) e.ZKOLUMNA2 = "";
    TRYV(check_entry(e, s));
    if (TRY(b.month_closed(s.MIESIAC))) return closed_month();

    const std::string number = LTRIM(e.ZNUMER);
    const std::string day = detail::day_key(e.ZDZIEN);
    dbf::Table& rejs = b.doc();

    Posted old;
    std::string old_tresc;
    uint32_t recno = 0;
    if (!e.INS) {
        // A change applies to the row the table stands on, so the caller has to position it first.
        // Number, amounts and description are taken now, before that row is overwritten.
        recno = rejs.recno();
        if (rejs.eof() || rejs.bof()) return Error(kErrEntry, "Brak dokumentu do zmiany");
        old = posted_of(rejs);
        old_tresc = rejs.text("TRESC");
    }
    const Posted now{e.ZNETTO, e.ZNETTO2, column_number(e.ZKOLUMNA), column_number(e.ZKOLUMNA2)};

    // One transaction, its locks in the ledger's order: contractors,
    // descriptions, month totals, the document tables, settlements.
    TRYV(b.begin());
    // Stands directly after the begin, so that it is in scope at each early return up to the
    // commit.
    RegisterBooks::Transaction tx{b};
    TRYV(b.KONTRAPP(e.ZNAZWA, e.ZADRES, e.ZNR_IDENT, e.ZEXPORT, e.ZUE, e.ZKRAJ));
    // The old amount is given back to its description and the new one taken off. With the same
    // text, going from 100 to 150 changes it by +100 - 150 = -50.
    if (!e.INS) TRYV(b.add_to_description(old_tresc, old.netto + old.netto2));
    TRYV(b.add_to_description(e.ZTRESC, -e.ZNETTO - e.ZNETTO2));
    TRYV(b.lock_months({s.MIESIAC}));

    // Month totals.
    TotalsChange totals;
    // The old amounts leave the month of the state, so MIESIAC must be the month the changed
    // document is in. The changes are only gathered here and written by apply further down.
    if (!e.INS) {
        totals.aktkol(s.MIESIAC, -1, std::to_string(old.kolumna), old.netto, s.ZRYCZALT);
        totals.aktkol(s.MIESIAC, -1, std::to_string(old.kolumna2), old.netto2, s.ZRYCZALT);
    }
    totals.aktkol(s.MIESIAC, +1, e.ZKOLUMNA, e.ZNETTO, s.ZRYCZALT);
    totals.aktkol(s.MIESIAC, +1, e.ZKOLUMNA2, e.ZNETTO2, s.ZRYCZALT);

    // The register row.
    Fields fields = detail::register_fields(e, s, day, number);
    fields.insert(fields.end(), {{"PROCEDUR", e.ZPROCEDUR},
                                 {"ROZRZAPS", e.ZROZRZAPS},
                                 {"KOL36", e.ZKOL36},
                                 {"KOL37", e.ZKOL37},
                                 {"KOL38", e.ZKOL38},
                                 {"KOL39", e.ZKOL39}});
    if (e.INS) {
        // A new document has its record number only from here on, and the record row and the
        // settlement both refer to it; the register row is therefore written before them.
        recno = TRY(b.append_fields(rejs, fields));
    } else {
        TRYV(b.write_fields(rejs, recno, fields));
    }

    TRYV(post_to_books(b, e, number, day, recno, old, now, totals));
    TRYV(write_settlements(b, e, number, day, recno));
    // Comes after post_to_books, which still adds positions and corrections to the totals.
    TRYV(b.apply(totals));
    // Leaves the register on the posted document, wherever the steps above may have moved it.
    if (rejs.recno() != recno || rejs.eof()) TRYV(rejs.go_to(recno));
    return b.commit();
}

}  // namespace

// The attempt is passed as a function so that it can be run again from the start, with the same
// entry.
Status KREJS_KSIEGUJ(RegisterBooks& b, const KrejsEntry& entry) {
    return detail::again_on_row(b, [&] { return krejs_once(b, entry); });
}

namespace {

Status krejs_remove_once(RegisterBooks& b, InvoiceRows invoice_rows) {
    const PostingState& s = b.state();
    dbf::Table& rejs = b.doc();
    // With no current row there is nothing to delete, and that counts as success.
    if (rejs.eof() || rejs.bof()) return {};
    const uint32_t recno = rejs.recno();
    if (invoice_rows == InvoiceRows::Refuse && invoice_number(rejs.text("NUMER")))
        return Error(kErrReserved, " Symbole S-,F-,R-,KF- i KR- można wykasować tylko w opcji FAKTUROWANIE ");
    // The month comes from the row itself and not from the state, and this is the month tested for
    // being closed.
    const Month month = Month::from_key(rejs.text("MC"));
    if (TRY(b.month_closed(month))) return closed_month();
    const Posted old = posted_of(rejs);
    const std::string tresc = rejs.text("TRESC");
    TRYV(b.begin());
    RegisterBooks::Transaction tx{b};
    TRYV(b.add_to_description(tresc, old.netto + old.netto2));
    TRYV(b.lock_months({month}));
    TotalsChange totals;
    totals.aktkol(month, -1, std::to_string(old.kolumna), old.netto, s.ZRYCZALT);
    totals.aktkol(month, -1, std::to_string(old.kolumna2), old.netto2, s.ZRYCZALT);
    KrejsEntry gone;
    // As a change to an empty document, the removal makes post_to_books look for the linked record
    // row and delete it, or take the old amounts off the ledger's sum rows.
    gone.INS = false;
    TRYV(b.write_fields(rejs, recno, Fields{{"DEL", "-"}}));
    TRYV(post_to_books(b, gone, "", "", recno, old, Posted{}, totals));
    TRYV(b.ROZRDEL("S", recno));
    TRYV(b.apply(totals));
    TRYV(rejs.go_to(recno));
    return b.commit();
}

}  // namespace

Status KREJS_USUN(RegisterBooks& b, InvoiceRows invoice_rows) {
    return detail::again_on_row(b, [&] { return krejs_remove_once(b, invoice_rows); });
}

Result<int> KREJS_USUNMIESIAC(RegisterBooks& b) {
    const PostingState& s = b.state();
    if (TRY(b.month_closed(s.MIESIAC))) return closed_month();
    dbf::Table& rejs = b.doc();
    std::vector<uint32_t> rows;
    TRYV(rejs.set_order("rejs"));
    TRYV(rejs.seek("+" + s.IDENT_FIR + s.MIESIAC.key()));
    while (rejs.found() && !rejs.eof() && rejs.current_key().rfind("+" + s.IDENT_FIR + s.MIESIAC.key(), 0) == 0) {
        // The rows are listed before the first is deleted, because deleting turns DEL from "+" to
        // "-" and the index key starts with that mark, so rows would leave the range during the
        // scan. Invoice rows are passed over and stay.
        if (!invoice_number(rejs.text("NUMER"))) rows.push_back(rejs.recno());
        TRYV(rejs.skip(1));
    }
    for (uint32_t r : rows) {
        TRYV(rejs.go_to(r));
        // Each removal is a transaction of its own. The first error ends the loop, and rows
        // already removed stay removed.
        TRYV(KREJS_USUN(b));
    }
    return static_cast<int>(rows.size());
}

namespace {
// The table row and the packed Record are read through the same RowReader, so both KREJS_WCZYTAJ
// forms fill an entry alike.
KrejsEntry read_sale(const detail::RowReader& t, const PostingState& s) {
    KrejsEntry e;
    detail::read_common(t, s, e);
    e.ZOPCJE = t.text("OPCJE");
    e.ZPROCEDUR = t.text("PROCEDUR");
    e.ZKOL36 = t.number("KOL36");
    e.ZKOL37 = t.number("KOL37");
    e.ZKOL38 = t.number("KOL38");
    e.ZKOL39 = t.number("KOL39");
    // An empty mark is read as "N", so the entry gets no settlement by default.
    e.ZROZRZAPS = t.text("ROZRZAPS").empty() ? "N" : t.text("ROZRZAPS");
    return e;
}
}  // namespace

KrejsEntry KREJS_WCZYTAJ(const dbf::Table& t, const PostingState& s) { return read_sale(detail::RowReader(t), s); }
KrejsEntry KREJS_WCZYTAJ(const Record& document, const PostingState& s) {
    return read_sale(detail::RowReader(document), s);
}

// ---- arithmetic ----

Decimal SUMPOWS(const Decimal& net, const Decimal& rate, const Decimal& vat, const Decimal* stored_net) {
    // VAT corrected by hand survives while the net stays the same: with net 100 at 23%, a typed
    // 23.01 is kept, but a net changed to 200 gives 46. A VAT of 0 or no stored net also leads to
    // a new calculation.
    if (vat.is_zero() || !stored_net || *stored_net != net) return vat::vat_from_net(net, rate);
    return vat;
}

NetVat SUMPOWD(const Decimal& gross, const Decimal& rate, const Decimal& vat, const Decimal* stored_gross) {
    if (vat.is_zero() || !stored_gross || *stored_gross != gross) {
        const Decimal net = vat::net_from_gross(gross, rate);
        // VAT is the remainder and is not calculated separately, so both parts add up to the
        // gross: 123 at 23% gives 100 and 23.
        return {net, gross - net};
    }
    return {gross - vat, vat};
}

Decimal sales_reference(const KrejsEntry& e) {
    // With a margin the reference is the margin less its VAT: 123 with 23 of VAT gives 100.
    // Otherwise it is the net sum of the slots.
    if (e.ZVATMARZA > Decimal(0)) return (e.ZVATMARZA - vat::vat_sum(e)).round(2);
    return vat::net_sum(e).round(2);
}

PostedAmounts SUMNETS(const KrejsEntry& e, bool /*flat_rate*/, bool changing_f_row) {
    if (ALLTRIM(e.ZRODZDOW) == "FP") return {};
    const Decimal reference = sales_reference(e);
    // An empty amount in a new document is filled with the reference. In an existing one it stays
    // 0, unless an F row is being changed, which goes on to the comparison below.
    if (e.ZNETTO.is_zero() && (e.INS || !changing_f_row)) return {e.INS ? reference : Decimal(0), Decimal(0)};
    // The split of the amounts stands while they add up to the document's
    // net; a net that changed (also down to 0) is posted whole in the first
    // amount, and the split is asked again, so the two never post more
    // than the document has.
    if (e.ZNETTO + e.ZNETTO2 == reference) return {e.ZNETTO, e.ZNETTO2};
    // A split of 60 and 40 stands while the reference is 100; once it becomes 120, the result is
    // 120 and 0.
    return {reference, Decimal(0)};
}

}  // namespace tvx::ledger
