/*
 * Keeps the settlement rows of the ROZR table: reads them as RozrRow values, sums them by key,
 * adds, re-keys and removes rows, and lays out the correction reports for purchases. Company-wide
 * reads set the "rozr" order and walk a key prefix, while changes to a known row go by record
 * number. Each write opens a ledger::Posting and ends with its commit. STATUS is set here only by
 * update_status, which recomputes it from all rows of the company. For a report, correction_lines
 * groups and sorts rows such as company_rows returns, and correction_report splits its lines into
 * pages.
 */
#include "books/settlements.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "base/codec.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "books/report_text.h"
#include "data/settings_vars.h"
#include "ledger/settlements.h"

namespace tvx::books {
namespace {

constexpr int kNipWidth = 30;  // ROZR.NIP

// The order is set on each call because walk matches its prefix against the "rozr" key.
Result<dbf::Table*> rozr_table(ledger::Books& books) {
    dbf::Table* t = TRY(books.table("ROZR"));
    TRYV(t->set_order("rozr"));
    return t;
}

// Walks the rows whose "rozr" key begins with the prefix (UTF-8).
template <typename F>
Status walk(dbf::Table& t, std::string_view prefix, F&& each) {
    // The callback answers true to go on and false to end the walk early.
    return dbf::for_each_row(t, prefix, [&](dbf::Table& row) { return each(row) ? dbf::Walk::Next : dbf::Walk::Stop; });
}

std::string company_prefix(ledger::Books& books, std::string_view nip) {
    std::string p = books.context().IDENT_FIR;
    // Padding to the full field width makes the match exact: "123" does not also select the rows
    // of "1234". An empty NIP leaves the prefix at the company alone, which selects all its rows.
    if (!nip.empty()) p += PADR(nip, kNipWidth);
    return p;
}

// Leaves the table standing on the row, so the caller must not move it before its own put or
// remove. A row deleted since its number was read is refused.
Result<dbf::Table*> row_at(ledger::Books& books, uint32_t recno) {
    dbf::Table* t = TRY(books.table("ROZR"));
    TRYV(t->go_to(recno));
    if (t->eof() || t->deleted()) return Error(kErrRefused, "Pozycja rozrachunku została usunięta");
    return t;
}

}  // namespace

// Takes the current row of the table; recno is kept so that update_status can find the row again
// after the walk has moved on.
RozrRow RozrRow::of(const dbf::Table& t) {
    RozrRow r;
    r.recno = t.recno();
    r.NIP = t.text("NIP");
    r.WYR = t.text("WYR");
    r.NRDOK = t.text("NRDOK");
    r.ZRODLO = t.text("ZRODLO");
    r.RODZDOK = t.text("RODZDOK");
    r.UWAGI = t.text("UWAGI");
    r.STATUS = t.text("STATUS");
    r.ROKKS = t.text("ROKKS");
    r.DATAKS = t.date("DATAKS");
    r.DATADOK = t.date("DATADOK");
    r.TERMIN = t.date("TERMIN");
    r.DNIPLAT = static_cast<int>(t.number("DNIPLAT").to_int());
    r.MNOZNIK = static_cast<int>(t.number("MNOZNIK").to_int());
    r.RECNOZROD = t.number("RECNOZROD").to_int();
    r.KWOTA = t.number("KWOTA");
    r.KWOTAVAT = t.number("KWOTAVAT");
    r.SPRZEDAZ = t.number("SPRZEDAZ");
    r.ZAKUP = t.number("ZAKUP");
    return r;
}

// Invoices and payments of sales (FS, ZS) and of purchases (FZ, ZZ) go to four separate sums; a
// row of another kind changes none of them.
void Balance::add(const RozrRow& r) {
    const Decimal v = r.value();
    if (r.RODZDOK == "FS") FS += v;
    else if (r.RODZDOK == "FZ") FZ += v;
    else if (r.RODZDOK == "ZS") ZS += v;
    else if (r.RODZDOK == "ZZ") ZZ += v;
}

Result<std::vector<RozrRow>> company_rows(ledger::Books& books, std::string_view nip) {
    dbf::Table* t = TRY(rozr_table(books));
    std::vector<RozrRow> rows;
    TRYV(walk(*t, company_prefix(books, nip), [&](const dbf::Table& r) {
        rows.push_back(RozrRow::of(r));
        return true;
    }));
    return rows;
}

Result<bool> has_rows(ledger::Books& books) {
    dbf::Table* t = TRY(rozr_table(books));
    bool any = false;
    TRYV(walk(*t, company_prefix(books, {}), [&](const dbf::Table&) {
        any = true;
        // One row is enough for the answer, so the walk ends here.
        return false;
    }));
    return any;
}

Result<Balance> key_balance(ledger::Books& books, std::string_view nip, std::string_view wyr) {
    dbf::Table* t = TRY(rozr_table(books));
    Balance b;
    const std::string wanted = RTRIM(wyr);
    // An empty NIP becomes a single blank, which company_prefix pads to a blank field. The walk
    // then covers only the rows without a NIP; passed on as empty, it would cover the whole
    // company.
    TRYV(walk(*t, company_prefix(books, nip.empty() ? std::string_view(" ") : nip), [&](const dbf::Table& r) {
        if (r.text("WYR") == wanted) b.add(RozrRow::of(r));
        return true;
    }));
    return b;
}

// Works in two passes, because a row's status depends on every row of its key: the first sums the
// keys, the second compares each row with its key's result. A key gets "R" when both its sales and
// purchase balances are zero, and goes back to empty when a later row upsets that. Returns the
// number of rows changed.
Result<int> update_status(ledger::Books& books) {
    const std::vector<RozrRow> rows = TRY(company_rows(books));
    std::unordered_map<std::string, Balance> keys;
    keys.reserve(rows.size());
    for (const RozrRow& r : rows) keys[r.key()].add(r);
    std::vector<std::pair<uint32_t, std::string>> changes;
    for (const RozrRow& r : rows) {
        const Balance& b = keys[r.key()];
        const std::string status = b.sales().is_zero() && b.purchases().is_zero() ? "R" : "";
        if (r.STATUS != status) changes.emplace_back(r.recno, status);
    }
    // With nothing to change, the table is not locked at all.
    if (changes.empty()) return 0;
    dbf::Table& t = *TRY(books.table("ROZR"));
    ledger::Posting p(books);
    TRYV(p.lock_table(t));
    const int field = t.field_index("STATUS");
    for (const auto& [recno, status] : changes) {
        TRYV(t.go_to(recno));
        TRYV(p.put(t, field, Value(status)));
    }
    TRYV(p.commit());
    return static_cast<int>(changes.size());
}

// The payment takes its side from the invoice, ZS for an FS and ZZ otherwise, and its NIP too, so
// that it falls among the same contractor's rows. The payment day serves as booking, document and
// due date alike.
Result<uint32_t> add_payment(ledger::Books& books, const RozrRow& invoice, const Payment& payment) {
    if (!invoice.invoice()) return Error(kErrRefused, std::string(kMsgPaymentOnPayment));
    dbf::Table& t = *TRY(books.table("ROZR"));
    ledger::SettlementRow r;
    r.ZRODLO = "R";
    r.RODZDOK = invoice.RODZDOK == "FS" ? "ZS" : "ZZ";
    r.NIP = invoice.NIP;
    r.NRDOK = payment.document;
    r.DATAKS = r.DATADOK = r.TERMIN = payment.paid;
    r.KWOTA = payment.amount.round(2);
    r.UWAGI = payment.remarks;
    ledger::Posting p(books);
    TRYV(ledger::ROZRAPP(p, r));
    // The payment belongs to the invoice's key, whatever its own proof's number.
    TRYV(p.put(t, "WYR", Value(invoice.WYR)));
    // Relies on ROZRAPP leaving the table on the row it added, as the put above does.
    const uint32_t recno = t.recno();
    TRYV(p.commit());
    return recno;
}

// Unlike add_payment, sets no WYR of its own after ROZRAPP. Due date and days are stored as given;
// due_date and days_to_pay derive one from the other.
Result<uint32_t> add_invoice(ledger::Books& books, const InvoiceEntry& e) {
    dbf::Table& t = *TRY(books.table("ROZR"));
    ledger::SettlementRow r;
    r.ZRODLO = "R";
    r.RODZDOK = e.sale ? "FS" : "FZ";
    r.NIP = e.nip;
    r.NRDOK = e.number;
    r.DATAKS = e.booked;
    r.DATADOK = e.issued;
    r.TERMIN = e.due;
    r.DNIPLAT = e.days;
    r.KWOTA = e.gross.round(2);
    r.KWOTAVAT = e.vat.round(2);
    r.UWAGI = e.remarks;
    ledger::Posting p(books);
    TRYV(ledger::ROZRAPP(p, r));
    const uint32_t recno = t.recno();
    TRYV(p.commit());
    return recno;
}

Date due_date(const Date& issued, int days) { return issued.add_days(days); }

// The inverse of due_date: issued on 1 March and due on 15 March gives 14. An empty date on either
// side gives 0, and a due date before the issue a negative number.
int days_to_pay(const Date& issued, const Date& due) { return issued.empty() || due.empty() ? 0 : due - issued; }

// Moves the row from one key's balance to another's, so the STATUS of both keys may need
// update_status afterwards. The key is stored in upper case without trailing blanks.
Status change_key(ledger::Books& books, uint32_t recno, std::string_view wyr) {
    dbf::Table& t = *TRY(row_at(books, recno));
    ledger::Posting p(books);
    TRYV(p.put(t, "WYR", Value(UPPER(RTRIM(wyr)))));
    return p.commit();
}

Status delete_own_row(ledger::Books& books, uint32_t recno) {
    dbf::Table& t = *TRY(row_at(books, recno));
    // "R" is the source that add_payment and add_invoice write; rows with another source are
    // refused before a posting is opened.
    if (t.text("ZRODLO") != "R") return Error(kErrRefused, std::string(kMsgOnlyOwnRows));
    ledger::Posting p(books);
    TRYV(p.lock_record(t));
    TRYV(p.remove(t));
    return p.commit();
}

Result<Tracking> read_tracking(ledger::Books& books, uint32_t company_recno) {
    dbf::Table& f = *TRY(books.table("FIRMA"));
    TRYV(f.go_to(company_recno));
    // Each flag is brought to exactly one character, so an empty field reads as a blank.
    auto one = [&](std::string_view field) { return PADR(f.text(field), 1); };
    // The order must follow the fields of Tracking: ledger, sales, purchases, invoices, as
    // write_tracking maps them.
    return Tracking{one("ROZRZAPK"), one("ROZRZAPS"), one("ROZRZAPZ"), one("ROZRZAPF")};
}

Status write_tracking(ledger::Books& books, uint32_t company_recno, const Tracking& tr) {
    dbf::Table& f = *TRY(books.table("FIRMA"));
    TRYV(f.go_to(company_recno));
    ledger::Posting p(books);
    TRYV(p.lock_record(f));
    TRYV(p.put(f, "ROZRZAPK", Value(tr.ledger)));
    TRYV(p.put(f, "ROZRZAPS", Value(tr.sales)));
    TRYV(p.put(f, "ROZRZAPZ", Value(tr.purchases)));
    TRYV(p.put(f, "ROZRZAPF", Value(tr.invoices)));
    return p.commit();
}

// ---- the correction reports ----------------------------------------------

CorrectionParams CorrectionParams::from_settings() {
    CorrectionParams p;
    // A setting that holds no number keeps the default already in the struct.
    auto n = [](const NumVar& v, int fallback) {
        const Value& x = VarStore::global().get(v.name());
        return x.is_number() ? static_cast<int>(x.number().to_int()) : fallback;
    };
    p.TER = n(data::PARAR_TER, p.TER);
    p.KOK = n(data::PARAR_KOK, p.KOK);
    p.KOD = n(data::PARAR_KOD, p.KOD);
    p.VAT = n(data::PARAR_VAT, p.VAT);
    return p;
}

Date correction_day(CorrectionKind kind, const CorrectionParams& p, const Date& document, const Date& due, int days) {
    if (kind == CorrectionKind::Vat) return due.add_days(p.VAT);
    // A term of exactly TER days still counts from the due date. With TER 10, KOK 5 and KOD 20,
    // say, an invoice of 1 March with 10 days is due on 11 March and corrected on 16 March; with
    // 11 days it is corrected on 21 March, 20 days after the document.
    return days <= p.TER ? due.add_days(p.KOK) : document.add_days(p.KOD);
}

std::vector<CorrectionLine> correction_lines(const std::vector<RozrRow>& rows, CorrectionKind kind,
                                             const CorrectionParams& params, const Date& asked) {
    struct Key {
        CorrectionLine line;
        bool has_invoice = false;
        std::vector<const RozrRow*> payments;
    };
    // Maps a key to its position in keys, not to an address, since the vector may move its
    // elements as it grows.
    std::unordered_map<std::string, size_t> index;
    std::vector<Key> keys;
    for (const RozrRow& r : rows) {
        if (r.RODZDOK != "FZ" && r.RODZDOK != "ZZ") continue;
        auto [it, added] = index.try_emplace(r.key(), keys.size());
        if (added) keys.emplace_back();
        Key& k = keys[it->second];
        if (r.RODZDOK == "FZ") {
            // The first invoice of a key fixes its dates and correction day; further invoices
            // under the same key only add to the amount.
            if (!k.has_invoice) {
                k.has_invoice = true;
                k.line.NIP = r.NIP;
                k.line.WYR = r.WYR;
                k.line.document = r.DATADOK;
                k.line.due = r.TERMIN;
                k.line.days = r.DNIPLAT;
                k.line.day = correction_day(kind, params, r.DATADOK, r.TERMIN, r.DNIPLAT);
            }
            k.line.invoice += r.value();
        } else {
            // Payments wait until all rows are read, because one may come before its invoice,
            // whose dates decide where it counts. The pointers refer into rows, which must stay
            // unchanged meanwhile.
            k.payments.push_back(&r);
        }
    }
    std::vector<CorrectionLine> out;
    for (Key& k : keys) {
        // A key without its invoice has no correction day to count from.
        if (!k.has_invoice) continue;
        CorrectionLine& l = k.line;
        Decimal paid;
        for (const RozrRow* p : k.payments) {
            const Decimal v = p->value();
            paid += v;
            // Both limits are inclusive: with the due date on the 10th and the correction day on
            // the 20th, a payment on the 10th is on time, one on the 20th is after due, and one on
            // the 21st is after the day.
            if (p->DATAKS <= l.due) l.on_time += v;
            else if (p->DATAKS <= l.day) l.after_due += v;
            else l.after_day += v;
        }
        // The correction day has not come yet on the day asked for.
        if (l.day > asked) continue;
        // A key settled in full by its correction day needs no correction. One settled only later
        // stays listed, since it was still open on that day.
        if (l.after_day.is_zero() && (l.invoice + paid).is_zero()) continue;
        out.push_back(std::move(l));
    }
    std::sort(out.begin(), out.end(), [](const CorrectionLine& a, const CorrectionLine& b) {
        return std::tie(a.day, a.document, a.NIP, a.WYR) < std::tie(b.day, b.document, b.NIP, b.WYR);
    });
    return out;
}

std::vector<std::string> correction_report(const std::vector<CorrectionLine>& lines, CorrectionKind kind,
                                           const Date& asked, const ReportHeader& header, int lines_per_page) {
    constexpr int kWidth = 124;
    std::vector<std::string> out;
    // Returns no page at all; otherwise the closing close_page would print a footer without a
    // heading.
    if (lines.empty()) return out;
    const Columns cols{{10, "Dz.korekty"},   {10, "Data doku."},      {13, "NIP"}, {15, "Wyroznik dokum."},
                       {12, "Do zaplaty"},   {10, "Do dnia"},         {3, "Dni"},  {12, "Zapl.w term."},
                       {12, "Zapl.po ter."}, {16, "Kwota do korekty"}};
    const std::string title =
        std::string(kind == CorrectionKind::Costs ? "RAPORT DO KOREKTY KOSZTOW DLA DLUZNIKOW NA DZIEN "
                                                  : "RAPORT DO KOREKTY VAT DLA DLUZNIKOW NA DZIEN ") +
        asked.dtoc() + "   FIRMA: " + ALLTRIM(header.symbol);
    // The second line of a key: P under "Zapl.po ter.", the remainder under the amount to correct.
    const int p_end = column_end(cols, 8);
    const std::string second_heads = PADL("Zapl.po terminie korekty", p_end) + " " + PADL("Pozostalo do zap", 16);
    // Each key takes two lines, so 60 lines a page give (60 - 14) / 2 = 23 keys. The minimum of 1
    // keeps the modulo below from dividing by zero on very short pages.
    const size_t per_page = static_cast<size_t>(std::max(1, (lines_per_page - 14) / 2));
    int page = 0;
    auto close_page = [&] {
        out.push_back(REPLICATE("─", kWidth));
        out.push_back(user_line(header.user_label));
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i % per_page == 0) {
            // The previous page is closed only when another key follows; the last one is closed
            // after the loop.
            if (i > 0) close_page();
            ++page;
            out.push_back(PADR(title, kWidth - 10) + PADL("str. " + std::to_string(page), 10));
            out.push_back(REPLICATE("─", kWidth));
            out.push_back(row_of(cols, {}, true));
            out.push_back(second_heads);
            out.push_back(REPLICATE("─", kWidth));
        }
        const CorrectionLine& l = lines[i];
        // row_of aligns cells to the left, so amount and STR get the exact column widths to keep
        // the figures right-aligned.
        out.push_back(row_of(cols, {l.day.dtoc(), l.document.dtoc(), LEFT(l.NIP, 13), LEFT(l.WYR, 15),
                                    amount(l.invoice, 12), l.due.dtoc(), STR(Decimal(l.days), 3), amount(l.on_time, 12),
                                    amount(l.after_due, 12), amount(l.to_correct(), 16)}));
        out.push_back(PADL(amount(l.after_day, 12), p_end) + " " + amount(l.remainder(), 16));
    }
    close_page();
    return out;
}

}  // namespace tvx::books
