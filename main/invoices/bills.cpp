// Bills of a company outside VAT: numbering, saving, the ledger row and
// deletion.
#include "invoices/bills.h"

#include <algorithm>

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "invoices/books_internal.h"
#include "ledger/errors.h"

namespace tvx::invoices {

using ledger::Fields;
using ledger::RegisterBooks;
using namespace detail;

namespace {

// Turns an entered bill into one transaction over the company counter, the FAKTURY header, the
// POZYCJE lines and, for a book company, a ledger row with its month totals. A new bill takes its
// number under the company lock, while a changed one keeps the number already stored. The ledger
// row is found again through the text from bill_number, so posting and deletion depend on building
// it alike. Checks come before the transaction begins, and saving and deletion each run inside a
// wrapper that can repeat the whole attempt.
constexpr std::string_view kLedgerText = "Sprzedaz wg rachunku";

// The VAT columns are written explicitly as blank and zero because write_lines puts these fields
// over lines already stored, in a table shared with VAT invoices.
ledger::Fields bill_line_fields(const Line& l) {
    return Fields{{"TOWAR", l.TOWAR},      {"ILOSC", l.ILOSC},     {"JM", l.JM},
                  {"CENA", l.CENA},        {"WARTOSC", l.WARTOSC}, {"VAT", std::string()},
                  {"VATWART", Decimal(0)}, {"BRUTTO", Decimal(0)}};
}

Error too_large() { return Error(ledger::kErrInvalid, " Przekroczony zakres wartości faktury "); }

// Checks run in order and the first failure is the one reported. bill_once calls this before it
// opens a transaction, so a refusal leaves the tables as they were.
Status check_bill(const BillEntry& e) {
    const int day = static_cast<int>(VAL(e.ZDZIEN).to_int());
    if (day < 1 || day > 31) return Error(ledger::kErrInvalid, "Błędny dzień rachunku");
    if (e.lines.empty() || ALLTRIM(e.lines.front().TOWAR).empty())
        return Error(ledger::kErrInvalid, "Rachunek bez pozycji");
    if (static_cast<int>(e.lines.size()) > kMaxBillLines)
        return Error(ledger::kErrInvalid, "Rachunek ma najwyżej " + std::to_string(kMaxBillLines) + " pozycji");
    if (ALLTRIM(e.ZNAZWA).empty()) return Error(ledger::kErrInvalid, "Brak nazwy odbiorcy");
    if (e.ZSPOSOB_P < kTransfer || e.ZSPOSOB_P > kCheque) return Error(ledger::kErrInvalid, "Nieznany sposób zapłaty");
    if (e.ZTERMIN_Z < 0 || e.ZTERMIN_Z > 99) return Error(ledger::kErrInvalid, "Termin zapłaty poza zakresem 0 - 99");
    // The absolute value is compared so that a negative line is bounded too.
    for (const Line& l : e.lines)
        if (l.WARTOSC.abs() > kMaxBillValue) return Error(ledger::kErrInvalid, " Przekroczony zakres wartości ");
    // Lines that pass one by one can still be too much together: two of 600 000 000 make 1 200 000
    // 000, above 999 999 999.
    if (bill_total(e.lines) > kMaxBillValue) return too_large();
    return {};
}

// Reads the current ledger row, so the caller must first go to it, and must read before rewriting
// or removing the row.
Decimal ledger_amount(const dbf::Table& oper) { return oper.number("WYR_TOW"); }

}  // namespace

// Reading and saving both pass RACH through here, so bills are stored with only the two kinds that
// numbering looks for.
std::string new_bill_kind(std::string_view rodzajfnv) {
    const std::string k = ALLTRIM(rodzajfnv);
    return k == "R" ? "R" : "F";
}

// This text is also the search key for the ledger row; a different format would stop changes and
// deletions from finding rows already posted.
std::string bill_number(int number, std::string_view year) {
    return "S-" + PADL(std::to_string(number), 5, '0') + "/" + std::string(year);
}

// The term is tested before the amount paid: cash with term 0 gives "1" even when paid is 0, and
// cash with term 14 and 100 paid gives "2".
std::string payment_state(int kind, int term, const Decimal& paid) {
    if (kind != kCash) return "3";
    if (term == 0) return "1";
    return paid.is_zero() ? "3" : "2";
}

// Transfer terms are padded to two digits and cash terms are not: 7 prints as "07 dni" for a
// transfer and "7 dni" for cash.
std::string payment_line(int kind, int term, const Decimal& paid) {
    switch (kind) {
        case kTransfer: return "Płatne przelewem w ciągu " + STRZERO(Decimal(term), 2) + " dni";
        case kCash:
            if (term == 0) return "Zapłacono gotówką";
            if (paid.is_zero()) return "Płatne gotówką w terminie " + std::to_string(term) + " dni";
            return "Zapłacono " + ALLTRIM(TRANSFORM(paid, "@E 999 999 999.99")) + ", reszta płatna w terminie " +
                   std::to_string(term) + " dni";
        case kCheque: return "Zapłacono czekiem";
        default: return "";
    }
}

// Adds the values unrounded and rounds once at the end, so 0.004 and 0.004 make 0.01 and not 0.00.
Decimal bill_total(const std::vector<Line>& lines) {
    Decimal total;
    for (const Line& l : lines) total += l.WARTOSC;
    return total.round(2);
}

// The limit applies to the exact product: 1 x 999999999.004 is refused although it would round to
// the limit itself.
Result<Decimal> bill_line_value(const Decimal& quantity, const Decimal& price) {
    const Decimal exact = quantity * price;
    if (exact.abs() > kMaxBillValue) return Error(ledger::kErrInvalid, " Przekroczony zakres wartości ");
    return exact.round(2);
}

// INS keeps its default of true and ZDZIEN stays empty, so the caller has to set a day before
// check_bill will accept the entry.
BillEntry bill_from_buffer(const Record& doc) {
    BillEntry e;
    const auto text = [&](const char* key) { return RTRIM(doc.get(key).text()); };
    e.ZRACH = new_bill_kind(text("RACH"));
    e.ZNAZWA = text("NAZWA");
    e.ZADRES = text("ADRES");
    e.ZNR_IDENT = text("NR_IDENT");
    e.ZSPOSOB_P = static_cast<int>(doc.get("SPOSOB_P").number().to_int());
    // An unknown payment kind becomes cash here, since check_bill would otherwise refuse the
    // entry.
    if (e.ZSPOSOB_P < kTransfer || e.ZSPOSOB_P > kCheque) e.ZSPOSOB_P = kCash;
    e.ZTERMIN_Z = static_cast<int>(doc.get("TERMIN_Z").number().to_int());
    e.ZKWOTA = doc.get("KWOTA").number();
    for (const Value& v : doc.get("pozycje").list()) {
        const Record& p = v.record();
        Line l;
        l.TOWAR = RTRIM(p.get("TOWAR").text());
        l.ILOSC = p.get("ILOSC").number();
        l.JM = RTRIM(p.get("JM").text());
        l.CENA = p.get("CENA").number();
        l.WARTOSC = p.get("WARTOSC").number();
        e.lines.push_back(l);
    }
    // Keeps the entry within what check_bill accepts: of 18 buffered lines the first 15 remain.
    if (static_cast<int>(e.lines.size()) > kMaxBillLines) e.lines.resize(kMaxBillLines);
    return e;
}

// FAKTURY must already stand on the wanted bill. REKZAK carries its REC_NO, by which bill_once
// finds the row again.
BillEntry bill_from_row(InvoiceBooks& b) {
    const dbf::Table& f = b.faktury();
    BillEntry e;
    e.INS = false;
    e.REKZAK = int_of(f, "REC_NO");
    e.ZRACH = new_bill_kind(f.text("RACH"));
    e.ZNUMER = int_of(f, "NUMER");
    e.ZDZIEN = ALLTRIM(f.text("DZIEN"));
    e.ZNAZWA = RTRIM(f.text("NAZWA"));
    e.ZADRES = RTRIM(f.text("ADRES"));
    e.ZNR_IDENT = RTRIM(f.text("NR_IDENT"));
    e.ZSPOSOB_P = int_of(f, "SPOSOB_P");
    if (e.ZSPOSOB_P < kTransfer || e.ZSPOSOB_P > kCheque) e.ZSPOSOB_P = kCash;
    e.ZTERMIN_Z = int_of(f, "TERMIN_Z");
    e.ZKWOTA = f.number("KWOTA");
    // Remembered so that FAKTURY ends on the same row whatever reading the lines does to its
    // position.
    const uint32_t here = f.recno();
    e.lines = read_lines(b, e.REKZAK);
    (void)b.faktury().go_to(here);
    return e;
}

// Needs the transaction opened by bill_once. The month totals receive only the difference this
// posting makes, never a recount.
Status FAKTURY3_KSIEGUJ(InvoiceBooks& b, const BillEntry& e, int number, bool old_row_wanted) {
    const ledger::PostingState& s = b.state();
    if (s.ZRYCZALT) return {};
    RegisterBooks& rb = b.books();
    const Month month = s.MIESIAC;
    const std::string numer = bill_number(number, s.PARAM_ROK);
    // Zero stands for no row, so a changed bill that has no ledger row goes to the adding branch
    // below and gets one.
    const uint32_t found = old_row_wanted ? TRY(rb.find_numbered(month, numer)) : 0;
    const Decimal total = bill_total(e.lines);
    Fields values{{"DZIEN", day_key(e.ZDZIEN)},
                  {"NAZWA", e.ZNAZWA},
                  {"ADRES", e.ZADRES},
                  {"WYR_TOW", total},
                  {"ZAPLATA", payment_state(e.ZSPOSOB_P, e.ZTERMIN_Z, e.ZKWOTA)},
                  {"KWOTA", e.ZKWOTA}};
    ledger::TotalsChange totals;
    TRYV(rb.lock_months({month}));
    if (found) {
        dbf::Table& oper = rb.ledger();
        TRYV(oper.go_to(found));
        // The old amount has to be read before rewrite_row replaces it, or the difference below
        // would always be zero.
        const Decimal old = ledger_amount(oper);
        // The stored day is padded to two places to compare with day_key, so "5" and " 5" count as
        // the same day.
        const bool moved = PADL(ALLTRIM(oper.text("DZIEN")), 2) != day_key(e.ZDZIEN);
        TRYV(rb.rewrite_row(found, values, moved));
        // A bill changed from 100 to 130 adds 30 to the month, and the count of positions stays as
        // it was.
        totals.fields[month]["WYR_TOW"] += total - old;
    } else {
        Fields row{{"MC", month.key()}, {"NUMER", numer}, {"TRESC", std::string(kLedgerText)}};
        row.insert(row.end(), values.begin(), values.end());
        const uint32_t recno = TRY(rb.add_row(row));
        // ZAPIS comes from the record count once the row is in, hence a second write: 42 records
        // at that point give 42.
        TRYV(rb.write_fields(rb.ledger(), recno,
                             Fields{{"ZAPIS", Decimal(static_cast<int64_t>(rb.ledger().reccount()))}}));
        totals.fields[month]["WYR_TOW"] += total;
        totals.positions[month] += 1;
    }
    return rb.apply(totals);
}

namespace {

// One complete attempt at saving. It reads the number, row and counter from the tables itself, so
// it can be run again from the start.
Result<Posted> bill_once(InvoiceBooks& b, const BillEntry& e) {
    RegisterBooks& rb = b.books();
    const ledger::PostingState& s = b.state();
    TRYV(check_bill(e));
    if (TRY(rb.month_closed(s.MIESIAC))) return ledger::closed_month(s.MIESIAC);
    uint32_t old_recno = 0;
    int number = e.ZNUMER;
    Posted out;
    if (!e.INS) {
        if (!TRY(find_invoice(b, e.REKZAK))) return Error(kErrNoInvoice, "Brak rachunku " + std::to_string(e.REKZAK));
        old_recno = b.faktury().recno();
        // The stored number replaces the entry's ZNUMER, so a change cannot renumber a bill.
        number = int_of(b.faktury(), "NUMER");
        out.REC_NO = e.REKZAK;
    }

    TRYV(rb.begin());
    RegisterBooks::Transaction tx{rb};
    dbf::Table& f = b.faktury();
    if (e.INS) {
        // The counter as it stands under its lock, past any number a live
        // bill already holds: unique across workstations.
        TRYV(lock_company(b));
        number = std::max(1, int_of(b.firma(), "NR_RACH"));
        // Both kinds draw on one counter, so a number must be free in both: with counter 7, a live
        // "F" 7 and a live "R" 8, the new bill gets 9.
        while (TRY(number_taken(b, f, "faktury", "R", number)) || TRY(number_taken(b, f, "faktury", "F", number)))
            ++number;
        if (number > kMaxNumber)
            return Error(kErrNumberRange, "Przekroczony zakres numeracji faktur (" + std::to_string(kMaxNumber) + ")");
        TRYV(rb.write_fields(b.firma(), b.firma().recno(), Fields{{"NR_RACH", Decimal(number + 1)}}));
        out.REC_NO = TRY(next_rec_no(b, f, "faktury3"));
        TRYV(f.set_order("faktury"));
        // Only the identifying fields go in here; the write shared with changed bills fills in the
        // rest.
        old_recno = TRY(rb.append_fields(f, Fields{{"FIRMA", s.IDENT_FIR}, {"REC_NO", Decimal(out.REC_NO)}}));
    } else {
        TRYV(f.go_to(old_recno));
        TRYV(rb.lock_record(f));
    }
    out.NUMER = number;
    TRYV(rb.write_fields(f, old_recno,
                         Fields{{"MC", s.MIESIAC.key()},
                                {"DZIEN", day_key(e.ZDZIEN)},
                                {"RACH", new_bill_kind(e.ZRACH)},
                                {"NUMER", Decimal(number)},
                                {"NAZWA", e.ZNAZWA},
                                {"ADRES", e.ZADRES},
                                {"NR_IDENT", e.ZNR_IDENT},
                                {"SPOSOB_P", Decimal(e.ZSPOSOB_P)},
                                {"TERMIN_Z", Decimal(e.ZTERMIN_Z)},
                                {"KWOTA", e.ZKWOTA}}));
    std::vector<Fields> rows;
    for (const Line& l : e.lines) rows.push_back(bill_line_fields(l));
    TRYV(write_lines(b, b.pozycje(), "pozycje", out.REC_NO, rows));
    // Name and address only: the catalogue learns no more from a bill.
    if (e.add_contractor) TRYV(rb.KONTRAPP(e.ZNAZWA, e.ZADRES, "", "", "", ""));
    TRYV(FAKTURY3_KSIEGUJ(b, e, number, !e.INS));
    // Done before the commit, where a failure still refuses the save, and repeated after it, where
    // the bill is already stored and the result is ignored.
    TRYV(f.go_to(old_recno));
    TRYV(rb.commit());
    (void)f.go_to(old_recno);
    return out;
}

}  // namespace

Result<Posted> FAKTURY3_ZAPISZ(InvoiceBooks& b, const BillEntry& e) {
    return ledger::again_after_conflict(b.books().books().context(), [&] { return bill_once(b, e); });
}

namespace {

// The month comes from the stored row, not from the current state. A bill 12 gives its number back
// when the counter is 13; with the counter at 15 it stays and the number is left as a gap.
Status bill_remove_once(InvoiceBooks& b, int rec_no) {
    RegisterBooks& rb = b.books();
    const ledger::PostingState& s = b.state();
    if (!TRY(find_invoice(b, rec_no))) return Error(kErrNoInvoice, "Brak rachunku " + std::to_string(rec_no));
    dbf::Table& f = b.faktury();
    const uint32_t recno = f.recno();
    const int number = int_of(f, "NUMER");
    const Month month = Month::from_key(f.text("MC"));
    if (TRY(rb.month_closed(month))) return ledger::closed_month(month);

    TRYV(rb.begin());
    RegisterBooks::Transaction tx{rb};
    TRYV(lock_company(b));
    // The number goes back only while the counter still stands just past it.
    if (int_of(b.firma(), "NR_RACH") == number + 1)
        TRYV(rb.write_fields(b.firma(), b.firma().recno(), Fields{{"NR_RACH", Decimal(number)}}));
    TRYV(f.go_to(recno));
    TRYV(rb.lock_record(f));
    // The row numbers are collected before any line is marked, because marking changes which lines
    // count as live.
    const std::vector<uint32_t> rows = TRY(line_rows(b.pozycje(), "pozycje", rec_no));
    for (uint32_t r : rows) TRYV(rb.write_fields(b.pozycje(), r, Fields{{"DEL", "-"}}));
    if (!s.ZRYCZALT) {
        TRYV(rb.lock_months({month}));
        const uint32_t row = TRY(rb.find_numbered(month, bill_number(number, s.PARAM_ROK)));
        if (row) {
            TRYV(rb.ledger().go_to(row));
            ledger::TotalsChange totals;
            // The amount is taken while the row still exists: a bill of 130 lowers the month by
            // 130 and its positions by one.
            totals.fields[month]["WYR_TOW"] -= ledger_amount(rb.ledger());
            totals.positions[month] -= 1;
            TRYV(rb.remove_row(row));
            TRYV(rb.apply(totals));
        }
    }
    TRYV(rb.write_fields(f, recno, Fields{{"DEL", "-"}}));
    return rb.commit();
}

}  // namespace

Status FAKTURY3_USUN(InvoiceBooks& b, int rec_no) {
    return ledger::again_after_conflict(b.books().books().context(), [&] { return bill_remove_once(b, rec_no); });
}

}  // namespace tvx::invoices
