/*
 * Reads, writes and marks payment orders kept in one of two tables, the list argument deciding
 * which. Rows come out as plain Transfer values that no longer touch the table. The writers take
 * such a value or a record number, gather their field changes in a ledger::Posting and finish with
 * commit. The recno set on loading, or returned by a save, is what later names the record to
 * change, delete or mark as printed. The last two functions build the tax office text and decide
 * whether a stored one still holds.
 */
#include "books/transfers.h"

#include "base/codec.h"
#include "base/xbase.h"

namespace tvx::books {

std::string_view transfer_table(TransferList list) { return list == TransferList::Tax ? "PRZELPOD" : "PRZELEWY"; }

Transfer Transfer::of(const dbf::Table& t, TransferList list) {
    Transfer x;
    x.recno = t.recno();
    x.NAZWA_WIE = t.text("NAZWA_WIE");
    x.ULICA_WIE = t.text("ULICA_WIE");
    x.MIEJSC_WIE = t.text("MIEJSC_WIE");
    x.BANK_WIE = t.text("BANK_WIE");
    x.KONTO_WIE = t.text("KONTO_WIE");
    x.NAZWA_PLA = t.text("NAZWA_PLA");
    x.ULICA_PLA = t.text("ULICA_PLA");
    x.MIEJSC_PLA = t.text("MIEJSC_PLA");
    x.BANK_PLA = t.text("BANK_PLA");
    x.KONTO_PLA = t.text("KONTO_PLA");
    x.KWOTA = t.number("KWOTA");
    x.DATA = t.date("DATA");
    x.TRESC = t.text("TRESC");
    x.DOKUMENT = t.text("DOKUMENT");
    // URZAD is read for the tax list only; an ordinary transfer keeps it empty, so office_kept
    // answers "" for it.
    if (list == TransferList::Tax) x.URZAD = t.text("URZAD");
    return x;
}

PaymentForm Transfer::form(TransferList list) const {
    PaymentForm f;
    f.NAZWA_WIE = NAZWA_WIE;
    f.ULICA_WIE = ULICA_WIE;
    f.MIEJSC_WIE = MIEJSC_WIE;
    f.BANK_WIE = BANK_WIE;
    f.KONTO_WIE = KONTO_WIE;
    f.NAZWA_PLA = NAZWA_PLA;
    f.ULICA_PLA = ULICA_PLA;
    f.MIEJSC_PLA = MIEJSC_PLA;
    f.BANK_PLA = BANK_PLA;
    f.KONTO_PLA = KONTO_PLA;
    f.KWOTA = KWOTA;
    f.TRESC = TRESC;
    f.DATA = DATA;
    f.PODATKI = list == TransferList::Tax;
    return f;
}

std::string Transfer::printed_line() const {
    const std::string d = ALLTRIM(DOKUMENT);
    if (d.empty()) return "";
    // Only BANKOWY is spelled out in full; another name is shown as stored, so PRZELEW gives "***
    // drukowano PRZELEW " five times over.
    const std::string shown = d == "BANKOWY" ? "BANKOWY DOWÓD WPŁATY" : d;
    return REPLICATE("*** drukowano " + shown + " ", 5);
}

Result<std::vector<Transfer>> transfers(ledger::Books& books, TransferList list) {
    dbf::Table* t = TRY(books.table(transfer_table(list)));
    TRYV(t->set_order(1));
    // The key prefix limits the walk to this company's rows that carry "+"; delete_transfer writes
    // "-" into DEL to take a row out of the list.
    const std::string prefix = "+" + books.context().IDENT_FIR;
    const std::string raw = from_utf8(prefix);
    std::vector<Transfer> out;
    TRYV(dbf::for_each_row(*t, prefix, [&](dbf::Table&) { out.push_back(Transfer::of(*t, list)); }));
    return out;
}

Result<uint32_t> save_transfer(ledger::Books& books, TransferList list, const Transfer& x) {
    dbf::Table& t = *TRY(books.table(transfer_table(list)));
    TRYV(t.set_order(1));
    ledger::Posting p(books);
    // A record number of 0 adds a row, and only then is FIRMA written; an existing row keeps its
    // company and is locked before its fields change.
    if (x.recno == 0) {
        TRY(p.app(t));
        TRYV(p.put(t, "FIRMA", Value(books.context().IDENT_FIR)));
    } else {
        TRYV(t.go_to(x.recno));
        TRYV(p.lock_record(t));
    }
    // Trailing blanks go, leading ones stay. KWOTA, DATA, TRESC and URZAD bypass this helper, so
    // the title and the office keep their letter case.
    auto put = [&](std::string_view field, const std::string& text) {
        return p.put(t, field, Value(UPPER(RTRIM(text))));
    };
    TRYV(put("NAZWA_WIE", x.NAZWA_WIE));
    TRYV(put("ULICA_WIE", x.ULICA_WIE));
    TRYV(put("MIEJSC_WIE", x.MIEJSC_WIE));
    TRYV(put("BANK_WIE", x.BANK_WIE));
    TRYV(put("KONTO_WIE", x.KONTO_WIE));
    TRYV(put("NAZWA_PLA", x.NAZWA_PLA));
    TRYV(put("ULICA_PLA", x.ULICA_PLA));
    TRYV(put("MIEJSC_PLA", x.MIEJSC_PLA));
    TRYV(put("BANK_PLA", x.BANK_PLA));
    TRYV(put("KONTO_PLA", x.KONTO_PLA));
    // The amount is stored with two decimals: 12.346 becomes 12.35.
    TRYV(p.put(t, "KWOTA", Value(x.KWOTA.round(2))));
    TRYV(p.put(t, "DATA", Value(x.DATA)));
    TRYV(p.put(t, "TRESC", Value(RTRIM(x.TRESC))));
    if (list == TransferList::Tax) TRYV(p.put(t, "URZAD", Value(RTRIM(x.URZAD))));
    // The number is taken while the table still stands on the row just written, which gives a new
    // row's number too.
    const uint32_t recno = t.recno();
    TRYV(p.commit());
    return recno;
}

Status delete_transfer(ledger::Books& books, TransferList list, uint32_t recno) {
    dbf::Table& t = *TRY(books.table(transfer_table(list)));
    TRYV(t.go_to(recno));
    ledger::Posting p(books);
    // Deletion is only a flag; the row and its other fields stay in the table.
    TRYV(p.put(t, "DEL", Value("-")));
    return p.commit();
}

Status mark_printed(ledger::Books& books, TransferList list, uint32_t recno, std::string_view document) {
    dbf::Table& t = *TRY(books.table(transfer_table(list)));
    TRYV(t.go_to(recno));
    ledger::Posting p(books);
    // save_transfer never writes DOKUMENT, so editing a transfer later leaves this mark as it was.
    TRYV(p.put(t, "DOKUMENT", Value(std::string(document))));
    return p.commit();
}

std::string office_text(std::string_view town, std::string_view office) {
    // The town is cut or padded to 20 characters so the office name starts at the 24th; the whole
    // is at most 48 long.
    return PADR(LEFT(RTRIM(town), 20), 20) + " - " + LEFT(RTRIM(office), 25);
}

std::string office_kept(const Transfer& t, std::string_view office_name, std::string_view office_town) {
    if (ALLTRIM(t.URZAD).empty()) return "";
    const bool name = UPPER(ALLTRIM(t.NAZWA_WIE)) == UPPER("URZĄD SKARBOWY " + ALLTRIM(office_name));
    // The name must match whole, but the town need only occur somewhere in MIEJSC_WIE, so "00-001
    // WARSZAWA" still matches "Warszawa".
    const bool town = UPPER(t.MIEJSC_WIE).find(UPPER(ALLTRIM(office_town))) != std::string::npos;
    return name && town ? t.URZAD : std::string();
}

}  // namespace tvx::books
