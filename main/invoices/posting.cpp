// The invoice books, FAKTURYN_KSIEGUJ, the undo of a posting, deletion and
// the invoice as a record (buffer, references).
#include <algorithm>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/book_columns.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "data/table_maintenance.h"
#include "dbf/dbf.h"
#include "invoices/books_internal.h"
#include "invoices/invoices.h"
#include "ledger/errors.h"

namespace tvx::invoices {

using ledger::Fields;
using ledger::RegisterBooks;

namespace detail {

std::string day_key(std::string_view day) { return data::day_of_month(PADL(ALLTRIM(day), 2)); }

// The year comes from PARAM_ROK. A day the month does not have, such as 31 in April, passes
// check_entry and ends here as a default Date, not as an error.
Date document_date(const ledger::PostingState& s, Month month, std::string_view day) {
    auto d = Date::from_ymd(static_cast<int>(VAL(s.PARAM_ROK).to_int()), month.number(),
                            static_cast<int>(VAL(day).to_int()));
    return d ? *d : Date();
}

int int_of(const dbf::Table& t, std::string_view field) { return static_cast<int>(t.number(field).to_int()); }

// Leaves FIRMA standing on the company's row with that row locked. Read NR_FAKT only after this
// call, or another workstation may change it in between.
Status lock_company(InvoiceBooks& b) {
    if (!b.company_row()) return Error(kErrNoInvoice, "Brak firmy " + ALLTRIM(b.state().IDENT_FIR));
    return b.books().lock_record(b.firma());
}

// The leading "+" in the key is the DEL mark of a live row, so the number of a deleted invoice
// counts as free. The call changes the order and the position of the header table.
Result<bool> number_taken(InvoiceBooks& b, dbf::Table& headers, std::string_view order, std::string_view rach,
                          int number) {
    TRYV(headers.set_order(order));
    TRYV(headers.seek("+" + b.state().IDENT_FIR + std::string(ALLTRIM(rach)) + STR(Decimal(number), 5)));
    return headers.found();
}

// The table lock comes before the look at the last row; without it two workstations could read the
// same highest REC_NO and both use the next one. An empty table starts at 1.
Result<int> next_rec_no(InvoiceBooks& b, dbf::Table& headers, std::string_view rec_order) {
    TRYV(b.books().lock_table(headers));
    TRYV(headers.set_order(rec_order));
    TRYV(headers.go_bottom());
    const int next = headers.eof() ? 1 : int_of(headers, "REC_NO") + 1;
    if (next > kMaxNumber)
        return Error(kErrNumberRange, "Przekroczony zakres numeracji faktur (" + std::to_string(kMaxNumber) + ")");
    return next;
}

// Gathers the record numbers of the live lines and changes nothing. Callers write afterwards,
// because setting DEL to "-" alters the very key this loop walks along.
Result<std::vector<uint32_t>> line_rows(dbf::Table& p, std::string_view order, int rec_no) {
    std::vector<uint32_t> rows;
    TRYV(p.set_order(order));
    const std::string key = "+" + line_ident(rec_no);
    TRYV(p.seek(key));
    while (!p.eof() && p.current_key().rfind(key, 0) == 0) {
        rows.push_back(p.recno());
        TRYV(p.skip(1));
    }
    return rows;
}

// Stored rows are used again in order. With three stored lines and two new ones, two are rewritten
// and the third is marked deleted; with three stored and five new, two rows are appended.
Status write_lines(InvoiceBooks& b, dbf::Table& p, std::string_view order, int rec_no,
                   const std::vector<ledger::Fields>& lines) {
    ledger::RegisterBooks& rb = b.books();
    const std::vector<uint32_t> rows = TRY(line_rows(p, order, rec_no));
    for (size_t i = 0; i < lines.size(); ++i) {
        ledger::Fields f = lines[i];
        if (i < rows.size()) {
            TRYV(rb.write_fields(p, rows[i], f));
        } else {
            // Only an appended row needs IDENT; a row that is used again was found by it and
            // already holds it.
            f.insert(f.begin(), {"IDENT", line_ident(rec_no)});
            TRYV(p.set_order(order));
            TRY(rb.append_fields(p, f));
        }
    }
    for (size_t i = lines.size(); i < rows.size(); ++i) TRYV(rb.write_fields(p, rows[i], ledger::Fields{{"DEL", "-"}}));
    return {};
}

Record row_record(const dbf::Table& t) {
    Record r;
    for (const auto& def : t.structure()) {
        Value v = t.get(def.name);
        // Drops the padding on the right, so a blank text field arrives as an empty string; other
        // kinds of value pass unchanged.
        if (v.is_text()) v = RTRIM(v.text());
        r.set(def.name, std::move(v));
    }
    return r;
}

}  // namespace detail

using namespace detail;

namespace {

constexpr std::string_view kRegisterText = "Sprzedaz udokumentowana";
constexpr std::string_view kSettlementText = "sprzedaz udokumentowana";

// The register row's number prefix of an invoice: kind, "-", five digits.
std::string number_prefix(std::string_view rach, int number) {
    // Must stay equal to the start of document_number, since register_row finds the stored number
    // by it: kind F and number 42 give "F-00042", the register holds "F-00042/" and the year.
    return std::string(ALLTRIM(rach)) + "-" + PADL(std::to_string(number), 5, '0');
}

// What a posting reads of the stored invoice before it changes it.
struct Stored {
    uint32_t recno = 0;
    // ksgdata 1 means the invoice is not in the register, 0 that it is posted in its own month, 2
    // in the month before. The default 1 therefore stands for nothing to undo.
    int rec_no = 0, numer = 0, ksgdata = 1, dokkorid = 0;
    std::string rach, rodzdow, korekta, dzien;
    Month mc;
    Date datas;
};

// Takes copies, because later searches for a corrected invoice move the same table to another row.
Stored stored_of(const dbf::Table& f) {
    Stored s;
    s.recno = f.recno();
    s.rec_no = int_of(f, "REC_NO");
    s.numer = int_of(f, "NUMER");
    s.ksgdata = int_of(f, "KSGDATA");
    s.dokkorid = int_of(f, "DOKKORID");
    s.rach = f.text("RACH");
    s.rodzdow = ALLTRIM(f.text("RODZDOW"));
    s.korekta = f.text("KOREKTA");
    s.mc = Month::from_key(f.text("MC"));
    s.dzien = f.text("DZIEN");
    s.datas = f.date("DATAS");
    return s;
}

// The posting month of a stored choice: where its posting went (choice 2
// is only ever given for a sale of the month before).
Month old_posting_month(const Stored& s) { return FAKTURY_MCKSIEG(s.ksgdata, s.mc); }

// IDENT is left out on purpose: write_lines adds it to the rows it appends.
Fields line_fields(const Line& l) {
    return Fields{{"TOWAR", l.TOWAR},     {"ILOSC", l.ILOSC}, {"JM", l.JM},           {"CENA", l.CENA},
                  {"WARTOSC", l.WARTOSC}, {"VAT", l.VAT},     {"VATWART", l.VATWART}, {"BRUTTO", l.BRUTTO}};
}

// The invoice's register row in a month, 0 when none.
Result<uint32_t> register_row(InvoiceBooks& b, Month month, std::string_view prefix) {
    // The key holds the live mark, company, month and number prefix, so a posting in another month
    // is not found. Ask with the month the posting went to, not with the month of the invoice.
    dbf::Table& r = b.books().doc();
    TRYV(r.set_order("rejs2"));
    TRYV(r.seek("+" + b.state().IDENT_FIR + month.key() + std::string(prefix)));
    const uint32_t recno = r.found() ? r.recno() : 0;
    // The record number is already saved, so the order can go back to 1 for the code that uses the
    // register next.
    TRYV(r.set_order(1));
    return recno;
}

// The month's "RS-7" row and total follow a change of the invoices' sum:
// an existing row takes the difference; a missing one holds nothing, so it
// is made with the new amount only (a removal never makes a negative row).
Status summary_change(InvoiceBooks& b, Month month, const Decimal& old_amount, const Decimal& now_amount) {
    RegisterBooks& rb = b.books();
    // An invoice corrected from 100 to 80 gives -20, which is added to the row; the other invoices
    // summed in it stay as they are.
    const Decimal delta = now_amount - old_amount;
    ledger::TotalsChange totals;
    const uint32_t rs7 = TRY(rb.find_numbered(month, "RS-7"));
    if (rs7) {
        if (delta.is_zero()) return {};
        TRYV(rb.ledger().go_to(rs7));
        TRYV(rb.write_fields(rb.ledger(), rs7, Fields{{"WYR_TOW", rb.ledger().number("WYR_TOW") + delta}}));
        totals.fields[month]["WYR_TOW"] += delta;
    } else {
        // Nothing to add and no row to change, so no empty "RS-7" row is made.
        if (now_amount.is_zero()) return {};
        TRY(rb.add_row(Fields{{"MC", month.key()},
                              {"DZIEN", ledger::DAYM(b.state(), month)},
                              {"NUMER", "RS-7"},
                              {"TRESC", "SUMA Z REJESTRU SPRZEDAZY"},
                              {"WYR_TOW", now_amount},
                              {"ZAPLATA", "1"},
                              {"ROZRZAPK", "N"}}));
        totals.fields[month]["WYR_TOW"] += now_amount;
        // Only a new ledger row raises the count of positions; a changed amount leaves it alone.
        totals.positions[month] += 1;
    }
    return rb.apply(totals);
}

// FAKTURY_USUNKSIEG inside a transaction: the register row of the invoice
// in `month` goes, and with it its "RS-7" amount (book company) or its
// record row (flat-rate company).
Status undo_posting(InvoiceBooks& b, Month month, std::string_view prefix, bool fp) {
    RegisterBooks& rb = b.books();
    const uint32_t row = TRY(register_row(b, month, prefix));
    // No register row counts as already undone, not as an error.
    if (!row) return {};
    dbf::Table& rejs = rb.doc();
    TRYV(rejs.go_to(row));
    // Read before the row is marked deleted; summary_change needs this amount to take it out of
    // "RS-7".
    const Decimal net = rejs.number("NETTO");
    TRYV(rb.write_fields(rejs, row, Fields{{"DEL", "-"}}));
    if (!b.state().ZRYCZALT) {
        // An FP invoice is posted with NETTO 0 and adds nothing to "RS-7", so there is nothing to
        // take back.
        if (fp) return {};
        return summary_change(b, month, net, Decimal(0));
    }
    // For a flat-rate company the amounts sit in a ledger row linked to the register row, not in a
    // shared sum row.
    const uint32_t linked = TRY(rb.find_linked(row, "RS-"));
    if (!linked) return {};
    dbf::Table& ewid = rb.ledger();
    TRYV(ewid.go_to(linked));
    const Month its_month = Month::from_key(ewid.text("MC"));
    // The linked row carries its own month, which the caller has not checked. The register row is
    // already marked deleted at this point, so the caller must not commit after this error.
    if (TRY(rb.month_closed(its_month))) return ledger::closed_month(its_month);
    ledger::TotalsChange totals;
    for (const data::RecordColumn& c : data::kRecordColumns) {
        // Columns numbered 0 have no share in the totals and count as zero here.
        const Decimal v = c.column != 0 ? ewid.number(c.field) : Decimal();
        if (!v.is_zero()) totals.fields[its_month][std::string(c.total)] -= v;
    }
    totals.positions[its_month] -= 1;
    TRYV(rb.lock_months({its_month}));
    TRYV(rb.remove_row(linked));
    return rb.apply(totals);
}

// Serves both a new and a changed invoice. REC_NO, NUMER, KOREKTA and DOKKORID are missing because
// a change must leave them as stored; invoice_once adds them for a new invoice.
Fields header_fields(const InvoiceEntry& e, const ledger::PostingState& s) {
    return Fields{{"MC", s.MIESIAC.key()},
                  {"DZIEN", day_key(e.ZDZIEN)},
                  {"RACH", e.ZRACH},
                  {"DATAS", e.ZDATAS},
                  {"DATA2TYP", e.ZDATA2TYP},
                  {"NAZWA", e.ZNAZWA},
                  {"ADRES", e.ZADRES},
                  {"NR_IDENT", e.ZNR_IDENT},
                  {"EXPORT", e.ZEXPORT},
                  {"UE", e.ZUE},
                  {"KRAJ", e.ZKRAJ},
                  {"KOMENTARZ", e.ZKOMENTARZ},
                  {"ZAMOWIENIE", e.ZZAMOWIENIE},
                  {"FAKTTYP", e.ZFAKTTYP},
                  {"SPLITPAY", e.ZSPLITPAY},
                  {"OPCJE", e.ZOPCJE},
                  {"PROCEDUR", e.ZPROCEDUR},
                  {"RODZDOW", e.ZRODZDOW},
                  {"WARTRANSP", e.ZWARTRANSP},
                  {"ROZRZAPF", e.ZROZRZAPF},
                  {"ZAP_TER", Decimal(e.ZZAP_TER)},
                  {"ZAP_DAT", e.ZZAP_DAT},
                  {"ZAP_WART", e.ZZAP_WART},
                  {"KSGDATA", Decimal(e.ZKSGDATA)},
                  {"PRZYCZKOR", e.ZPRZYCZKOR}};
}

// Runs before the transaction begins, so a refused entry leaves no trace in the tables.
Status check_entry(const InvoiceEntry& e) {
    if (e.ZKSGDATA < 0 || e.ZKSGDATA > 2) return Error(ledger::kErrInvalid, "Nieznany sposób księgowania faktury");
    if (e.ZZAP_TER < 0 || e.ZZAP_TER > 999) return Error(ledger::kErrInvalid, "Termin zapłaty poza zakresem 0 - 999");
    // Text that is not a number reads as 0 and is refused with the days out of range. The length
    // of the month is not checked here.
    const int day = static_cast<int>(VAL(e.ZDZIEN).to_int());
    if (day < 1 || day > 31) return Error(ledger::kErrInvalid, "Błędny dzień faktury");
    for (const Line& l : e.lines)
        if (utf8::length(RTRIM(l.TOWAR)) > 512) return Error(ledger::kErrTooLong, "Za długi opis pozycji faktury");
    return {};
}

}  // namespace

// ---- the books -------------------------------------------------------------

Result<std::unique_ptr<InvoiceBooks>> InvoiceBooks::OPENOPER(dbf::Workspace& ws, const std::filesystem::path& folder,
                                                             ledger::PostingState state) {
    std::unique_ptr<InvoiceBooks> b(new InvoiceBooks());
    b->m_folder = folder;
    // A folder without one of the tables gets it empty (a new year, a test).
    for (const char* name : {"FAKTURY", "POZYCJE", "FAKTURYW", "POZYCJEW", "FIRMA"}) {
        const data::Entry* entry = data::DBFZNAJDZTABLICE(name);
        const auto dir = data::folder_or_current(folder);
        if (entry && !data::find_file(dir, entry->file)) TRYV(data::DBFUTWORZTABELE(entry->alias, dir / entry->file));
    }
    // The tables must exist on disk before the books open them, so this follows the loop. The
    // state is moved away here; afterwards read it through the books.
    b->m_books = TRY(RegisterBooks::OPENOPER(ws, folder, "REJS", std::move(state)));
    b->m_faktury = TRY(b->m_books->table("FAKTURY"));
    b->m_pozycje = TRY(b->m_books->table("POZYCJE"));
    b->m_firma = TRY(b->m_books->table("FIRMA"));
    b->m_fakturyw = TRY(b->m_books->table("FAKTURYW"));
    b->m_pozycjew = TRY(b->m_books->table("POZYCJEW"));
    return b;
}

// IDENT_FIR is the company's record number in FIRMA as text: "3" goes to record 3. Success leaves
// FIRMA on that row, which lock_company and the counter depend on.
bool InvoiceBooks::company_row() {
    const auto recno = static_cast<uint32_t>(VAL(state().IDENT_FIR).to_int());
    if (recno == 0 || !m_firma->go_to(recno).ok() || m_firma->eof()) return false;
    return true;
}

vat::Rates InvoiceBooks::rates_on(const Date& date) const {
    auto r = vat::SPRAWDZVAT(m_folder, date);
    return r.ok() ? *r : vat::Rates{};
}

// Rows of other companies and deleted rows can share a REC_NO in this order, so the loop passes
// them until a live row of this company turns up. On true the table stands on that row and callers
// read it from there; on false its position is of no use.
Result<bool> find_invoice(InvoiceBooks& b, int rec_no) {
    dbf::Table& f = b.faktury();
    TRYV(f.set_order("faktury3"));
    TRYV(f.seek(STR(Decimal(rec_no), 5)));
    while (f.found() && !f.eof() && int_of(f, "REC_NO") == rec_no) {
        if (f.text("DEL") == "+" && f.text("FIRMA") == RTRIM(b.state().IDENT_FIR)) return true;
        TRYV(f.skip(1));
    }
    return false;
}

std::vector<Line> read_lines(InvoiceBooks& b, int rec_no) {
    std::vector<Line> out;
    auto rows = line_rows(b.pozycje(), "pozycje", rec_no);
    if (!rows.ok()) return out;
    dbf::Table& p = b.pozycje();
    for (uint32_t r : *rows) {
        if (!p.go_to(r).ok()) continue;
        // The rate code goes back to two places, the width rate_code gives, so codes from both
        // sources look alike.
        out.push_back(Line{p.text("TOWAR"), p.number("ILOSC"), p.text("JM"), p.number("CENA"), p.number("WARTOSC"),
                           PADR(p.text("VAT"), 2), p.number("VATWART"), p.number("BRUTTO")});
    }
    return out;
}

// DOKKORID works in both directions: on an ordinary invoice it names its correction, on a
// correction it names the corrected invoice. Only the first case blocks a change or removal, hence
// the test of KOREKTA.
bool has_correction(const dbf::Table& f) { return f.number("DOKKORID").to_int() != 0 && f.text("KOREKTA") != "T"; }

// Reads the row FAKTURY stands on, so find_invoice or a similar move must come first. Blank fields
// get the value that a new entry would have, such as "F" for RACH or "PL" for KRAJ.
InvoiceEntry entry_from_row(InvoiceBooks& b) {
    const dbf::Table& f = b.faktury();
    InvoiceEntry e;
    e.INS = false;
    e.REKZAK = int_of(f, "REC_NO");
    e.ZRACH = f.text("RACH").empty() ? "F" : f.text("RACH");
    e.ZNUMER = int_of(f, "NUMER");
    e.ZDZIEN = f.text("DZIEN");
    e.ZDATAS = f.date("DATAS");
    e.ZDATA2TYP = f.text("DATA2TYP");
    e.ZNAZWA = f.text("NAZWA");
    e.ZADRES = f.text("ADRES");
    e.ZNR_IDENT = f.text("NR_IDENT");
    e.ZEXPORT = f.text("EXPORT").empty() ? "N" : f.text("EXPORT");
    e.ZUE = f.text("UE").empty() ? "N" : f.text("UE");
    e.ZKRAJ = f.text("KRAJ").empty() ? "PL" : f.text("KRAJ");
    e.ZKOMENTARZ = f.text("KOMENTARZ");
    e.ZZAMOWIENIE = f.text("ZAMOWIENIE");
    e.ZFAKTTYP = f.text("FAKTTYP");
    e.ZSPLITPAY = f.text("SPLITPAY").empty() ? "N" : f.text("SPLITPAY");
    e.ZOPCJE = f.text("OPCJE");
    e.ZPROCEDUR = f.text("PROCEDUR");
    e.ZRODZDOW = ALLTRIM(f.text("RODZDOW"));
    e.ZWARTRANSP = f.text("WARTRANSP").empty() ? "T" : f.text("WARTRANSP");
    e.ZROZRZAPF = f.text("ROZRZAPF").empty() ? "N" : f.text("ROZRZAPF");
    e.ZZAP_TER = int_of(f, "ZAP_TER");
    e.ZZAP_DAT = f.date("ZAP_DAT");
    e.ZZAP_WART = f.number("ZAP_WART");
    e.ZKSGDATA = int_of(f, "KSGDATA");
    e.ZKOREKTA = f.text("KOREKTA") == "T" ? "T" : "N";
    // On an ordinary invoice the field names its correction, so it is not carried over as a
    // corrected invoice.
    e.ZDOKKORID = e.ZKOREKTA == "T" ? int_of(f, "DOKKORID") : 0;
    e.ZPRZYCZKOR = f.text("PRZYCZKOR");
    const uint32_t here = f.recno();
    e.lines = read_lines(b, e.REKZAK);
    (void)b.faktury().go_to(here);
    return e;
}

namespace {
std::string text_of(const Record& r, const char* key, const char* blank = "") {
    const std::string v = RTRIM(r.get(key).text());
    return v.empty() ? blank : v;
}
// Expects the "pozycje" list in the form that FAKTURYN_DOKREFPOBIERZ puts into its record; a
// change of field names there has to be made here too.
std::vector<Line> lines_of(const Record& doc) {
    std::vector<Line> out;
    for (const Value& v : doc.get("pozycje").list()) {
        const Record& p = v.record();
        out.push_back(Line{text_of(p, "TOWAR"), p.get("ILOSC").number(), text_of(p, "JM"), p.get("CENA").number(),
                           p.get("WARTOSC").number(), PADR(p.get("VAT").text(), 2), p.get("VATWART").number(),
                           p.get("BRUTTO").number()});
    }
    return out;
}
}  // namespace

// Makes a new entry out of a stored document. Number, day and dates are not copied and keep the
// defaults of InvoiceEntry, so the caller has to supply them.
InvoiceEntry entry_from_buffer(const Record& doc, bool correction) {
    InvoiceEntry e;
    e.ZRACH = text_of(doc, "RACH", "F");
    e.ZNAZWA = text_of(doc, "NAZWA");
    e.ZADRES = text_of(doc, "ADRES");
    e.ZNR_IDENT = text_of(doc, "NR_IDENT");
    e.ZKOMENTARZ = text_of(doc, "KOMENTARZ");
    e.ZZAMOWIENIE = text_of(doc, "ZAMOWIENIE");
    e.ZSPLITPAY = text_of(doc, "SPLITPAY", "N");
    e.ZEXPORT = text_of(doc, "EXPORT", "N");
    e.ZUE = text_of(doc, "UE", "N");
    e.ZKRAJ = text_of(doc, "KRAJ", "PL");
    e.ZDATA2TYP = text_of(doc, "DATA2TYP", "D");
    e.ZFAKTTYP = text_of(doc, "FAKTTYP");
    e.ZROZRZAPF = text_of(doc, "ROZRZAPF", "N");
    e.ZOPCJE = text_of(doc, "OPCJE");
    e.ZPROCEDUR = text_of(doc, "PROCEDUR");
    e.ZWARTRANSP = text_of(doc, "WARTRANSP", "T");
    e.ZRODZDOW = ALLTRIM(text_of(doc, "RODZDOW"));
    e.lines = lines_of(doc);
    if (correction) {
        e.ZKOREKTA = "T";
        e.ZDOKKORID = static_cast<int>(doc.get("REC_NO").number().to_int());
        // The copied lines are both the starting point and the state before. A correction saved
        // without any change therefore totals zero.
        e.corrected_lines = e.lines;
    }
    return e;
}

RateTotals invoice_totals(InvoiceBooks& b, const InvoiceEntry& e) {
    // The sale date picks the VAT rates; without one, the date of the document does.
    const Date on = e.ZDATAS.empty() ? document_date(b.state(), b.state().MIESIAC, e.ZDZIEN) : e.ZDATAS;
    const vat::Rates rates = b.rates_on(on);
    RateTotals t = line_totals(e.lines, e.ZWARTRANSP, e.ZSPLITPAY, rates);
    if (e.ZKOREKTA == "T") {
        const std::vector<Line> before =
            e.corrected_lines ? *e.corrected_lines : (e.ZDOKKORID ? read_lines(b, e.ZDOKKORID) : std::vector<Line>{});
        const std::string sek = t.ZSEK_CV7;
        // A correction is posted as the difference: net 100 before and 80 after gives -20. Both
        // sides use the same rates and options, so only changed lines leave an amount.
        t -= line_totals(before, e.ZWARTRANSP, e.ZSPLITPAY, rates);
        t.ZSEK_CV7 = sek;
    }
    return t;
}

// ---- the posting -----------------------------------------------------------

namespace {

// Checks first, then writes: all refusals that can be known early come before begin. The whole
// function may run again after a conflict, so it reads everything afresh and keeps nothing from an
// earlier attempt.
Result<Posted> invoice_once(InvoiceBooks& b, const InvoiceEntry& e) {
    RegisterBooks& rb = b.books();
    const ledger::PostingState& s = b.state();
    TRYV(check_entry(e));
    if (TRY(rb.month_closed(s.MIESIAC))) return ledger::closed_month(s.MIESIAC);

    Stored old;
    if (!e.INS) {
        // Success leaves FAKTURY on the invoice, which the next two steps read.
        if (!TRY(find_invoice(b, e.REKZAK))) return Error(kErrNoInvoice, "Brak faktury " + std::to_string(e.REKZAK));
        if (has_correction(b.faktury()))
            return Error(kErrHasCorrection, "  Nie można modyfikować. Ta faktura posiada korektę.  ");
        old = stored_of(b.faktury());
    }
    const Month pm = FAKTURY_MCKSIEG(e.ZKSGDATA, s.MIESIAC);
    // Choice 2 needs a sale in the month just before, in the same year: an invoice of March must
    // have a sale date in February. January is refused, since FAKTURY_MCKSIEG has no earlier month
    // to give and would return January.
    if (e.ZKSGDATA == 2 && (s.MIESIAC.number() == 1 || e.ZDATAS.empty() || Month(e.ZDATAS.month()) != pm ||
                            std::to_string(e.ZDATAS.year()) != s.PARAM_ROK))
        return Error(ledger::kErrInvalid,
                     "Faktura z datą sprzedaży spoza poprzedniego miesiąca nie może być "
                     "zaksięgowana w poprzednim miesiącu");
    // Choice 1 makes no posting, so then only the invoice's own month has to be open.
    if (e.ZKSGDATA != 1 && TRY(rb.month_closed(pm))) return ledger::closed_month(pm);
    const bool old_posted = !e.INS && old.ksgdata != 1;
    const Month old_pm = old_posted ? old_posting_month(old) : Month();
    // The old row has to go when the choice changes, or when choice 2 stays but the sale month
    // differs. Otherwise the posting below finds the row and rewrites it. Going from choice 0 to 2
    // in March removes the March row and makes one in February.
    const bool undo =
        old_posted && (old.ksgdata != e.ZKSGDATA || (e.ZKSGDATA == 2 && (old.datas.empty() || e.ZDATAS.empty() ||
                                                                         old.datas.month() != e.ZDATAS.month())));
    if (undo && TRY(rb.month_closed(old_pm))) return ledger::closed_month(old_pm);

    const RateTotals t = invoice_totals(b, e);
    Posted out;
    out.totals = t;

    TRYV(rb.begin());
    RegisterBooks::Transaction tx{rb};
    dbf::Table& f = b.faktury();
    int number = e.ZNUMER;
    std::string rach = ALLTRIM(e.ZRACH).empty() ? "F" : ALLTRIM(e.ZRACH);
    if (e.INS) {
        // The counter as it stands under its lock, past any number a live
        // invoice already holds: unique across workstations.
        TRYV(lock_company(b));
        // A counter at 0 starts from 1. With the counter at 7 and live invoices 7 and 8, the new
        // one gets 9 and NR_FAKT is stored as 10.
        number = std::max(1, int_of(b.firma(), "NR_FAKT"));
        while (TRY(number_taken(b, b.faktury(), "faktury", rach, number))) ++number;
        if (number > kMaxNumber)
            return Error(kErrNumberRange, "Przekroczony zakres numeracji faktur (" + std::to_string(kMaxNumber) + ")");
        TRYV(rb.write_fields(b.firma(), b.firma().recno(), Fields{{"NR_FAKT", Decimal(number + 1)}}));
        out.REC_NO = TRY(next_rec_no(b, f, "faktury3"));
        TRYV(f.set_order("faktury"));
        const uint32_t recno = TRY(rb.append_fields(f, Fields{{"FIRMA", s.IDENT_FIR}}));
        Fields h = header_fields(e, s);
        h.insert(h.end(), {{"REC_NO", Decimal(out.REC_NO)}, {"NUMER", Decimal(number)}, {"KOREKTA", e.ZKOREKTA}});
        if (e.ZKOREKTA == "T") h.emplace_back("DOKKORID", Decimal(e.ZDOKKORID));
        TRYV(rb.write_fields(f, recno, h));
        // Links the corrected invoice back to this one. The test for an earlier correction stands
        // inside the transaction, so an invoice cannot get a second one while its first still
        // holds the link.
        if (e.ZKOREKTA == "T" && e.ZDOKKORID) {
            if (!TRY(find_invoice(b, e.ZDOKKORID)))
                return Error(kErrNoInvoice, "Brak faktury korygowanej " + std::to_string(e.ZDOKKORID));
            if (has_correction(f)) return Error(kErrHasCorrection, "Ten dokument posiada już korektę.");
            TRYV(rb.write_fields(f, f.recno(), Fields{{"DOKKORID", Decimal(out.REC_NO)}}));
        }
        // The search above left the table on the corrected invoice; without this step the header
        // remembered below would be the wrong row.
        TRYV(f.go_to(recno));
    } else {
        out.REC_NO = old.rec_no;
        // A changed invoice keeps its stored number; the number in the entry is not used.
        number = old.numer;
        rach = ALLTRIM(old.rach).empty() ? "F" : ALLTRIM(old.rach);
        TRYV(f.go_to(old.recno));
        // Locks the row the table stands on, so the move to it must come first.
        TRYV(rb.lock_record(f));
        TRYV(rb.write_fields(f, old.recno, header_fields(e, s)));
    }
    out.NUMER = number;
    const uint32_t header = f.recno();
    std::vector<Fields> rows;
    for (const Line& l : e.lines) rows.push_back(line_fields(l));
    TRYV(write_lines(b, b.pozycje(), "pozycje", out.REC_NO, rows));

    TRYV(rb.KONTRAPP(e.ZNAZWA, e.ZADRES, e.ZNR_IDENT, e.ZEXPORT, e.ZUE, e.ZKRAJ));
    std::vector<Month> months;
    if (e.ZKSGDATA != 1) months.push_back(pm);
    // Added only when it differs, so that no month is listed twice.
    if (undo && old_pm != pm) months.push_back(old_pm);
    // One fixed order of locking keeps two postings from each holding one month while waiting for
    // the other's.
    std::sort(months.begin(), months.end(), ledger::MonthOrder());
    TRYV(rb.lock_months(months));

    const std::string prefix = number_prefix(rach, number);
    // 2. A changed choice or sale month first takes the old posting away.
    if (undo) TRYV(undo_posting(b, old_pm, prefix, old.rodzdow == "FP"));

    // 1. Settlements.
    const Date doc_date = document_date(s, s.MIESIAC, e.ZDZIEN);
    // The old settlements go first and are written anew below; otherwise each change of the
    // invoice would leave another set behind.
    if (!e.INS) TRYV(rb.ROZRDEL("F", static_cast<uint32_t>(out.REC_NO)));
    if (e.ZROZRZAPF == "T") {
        RegisterBooks::Settlement row{"F",
                                      "FS",
                                      e.ZNR_IDENT,
                                      prefix,
                                      doc_date,
                                      doc_date,
                                      e.ZZAP_DAT,
                                      Decimal(e.ZZAP_TER),
                                      static_cast<uint32_t>(out.REC_NO),
                                      t.gross(),
                                      t.vat(),
                                      std::string(kSettlementText)};
        // A zero gross gives no "FS" row, but a payment entered with the invoice is still
        // recorded.
        if (!t.gross().is_zero()) TRYV(rb.ROZRAPP(row));
        if (e.ZZAP_WART > Decimal(0)) {
            // The payment uses the same row with another kind and amount. Its VAT is zero, so the
            // VAT of the invoice is not counted twice.
            row.kind = "ZS";
            row.amount = e.ZZAP_WART;
            row.vat = Decimal(0);
            TRYV(rb.ROZRAPP(row));
        }
    }

    // 3. The register row, "RS-7" and the month total.
    if (e.ZKSGDATA != 1) {
        dbf::Table& rejs = rb.doc();
        // After an undo the old row no longer answers to the live key, so nothing is found and a
        // new row is appended, even if the month is the same.
        const uint32_t found = e.INS ? 0 : TRY(register_row(b, pm, prefix));
        Decimal old_net;
        uint32_t row = found;
        const bool book = !s.ZRYCZALT;
        if (!found) {
            // Company, month, kind, number and text are set only here; a later change writes just
            // the fields listed below.
            row = TRY(rb.append_fields(rejs, Fields{{"FIRMA", s.IDENT_FIR},
                                                    {"MC", pm.key()},
                                                    {"RACH", rach},
                                                    {"NUMER", document_number(rach, number, s.PARAM_ROK)},
                                                    {"TRESC", std::string(kRegisterText)},
                                                    {"KOLUMNA", book ? " 7" : " 0"},
                                                    {"KOREKTA", e.ZKOREKTA}}));
        } else {
            TRYV(rejs.go_to(found));
            // Must be read before the row is rewritten, or the difference for "RS-7" would be
            // lost.
            old_net = rejs.number("NETTO");
        }
        const bool fp = e.ZRODZDOW == "FP";
        const Date sale = e.ZDATAS.empty() ? doc_date : e.ZDATAS;
        // With choice 2 the row stands in the month of the sale, so it takes the day of the sale
        // and not that of the invoice.
        Fields r{{"DZIEN", e.ZKSGDATA == 2 ? PADL(std::to_string(sale.day()), 2) : day_key(e.ZDZIEN)},
                 {"NR_IDENT", e.ZNR_IDENT},
                 {"NAZWA", e.ZNAZWA},
                 {"ADRES", e.ZADRES},
                 {"EXPORT", e.ZEXPORT},
                 {"UE", e.ZUE},
                 {"KRAJ", e.ZKRAJ},
                 {"SEK_CV7", t.ZSEK_CV7},
                 {"ROKS", std::to_string(sale.year())},
                 {"MCS", PADL(std::to_string(sale.month()), 2)},
                 {"DZIENS", PADL(std::to_string(sale.day()), 2)},
                 {"DATATRAN", doc_date},
                 {"OPCJE", e.ZOPCJE},
                 {"PROCEDUR", e.ZPROCEDUR},
                 {"RODZDOW", e.ZRODZDOW}};
        // The field names come from the slot table, so the register gets the amounts of each slot
        // without a list here. Slots without VAT write only their net.
        vat::for_each_slot<RateTotals>([&](const vat::Slot& slot, const vat::SlotMembers<RateTotals>& m) {
            r.emplace_back(slot.net, t.*m.net);
            if (m.vat) r.emplace_back(slot.vat, t.*m.vat);
        });
        // An FP invoice keeps its amounts per rate in the register, but its NETTO is 0 because it
        // does not count in "RS-7".
        if (book) r.emplace_back("NETTO", fp ? Decimal(0) : t.RAZEM);
        TRYV(rb.write_fields(rejs, row, r));
        if (book) {
            // An FP state counts as zero on either side: an ordinary invoice of 100 changed to FP
            // gives -100, and the way back gives +100.
            const bool old_fp = !e.INS && old.rodzdow == "FP" && found;
            TRYV(summary_change(b, pm, old_fp ? Decimal(0) : old_net, fp ? Decimal(0) : t.RAZEM));
        }
    }
    // Puts FAKTURY back on this invoice, so the caller finds it there after the posting.
    TRYV(f.go_to(header));
    TRYV(rb.commit());
    (void)f.go_to(header);
    return out;
}

}  // namespace

// A conflict repeats the whole attempt, including the choice of the number, so a number taken by
// another workstation in the meantime is passed over.
Result<Posted> FAKTURYN_KSIEGUJ(InvoiceBooks& b, const InvoiceEntry& e) {
    return ledger::again_after_conflict(b.books().books().context(), [&] { return invoice_once(b, e); });
}

namespace {

// Refuses while a correction exists, which has to be removed first. Closed months, both of the
// invoice and of its posting, are checked before anything is written.
Status invoice_remove_once(InvoiceBooks& b, int rec_no) {
    RegisterBooks& rb = b.books();
    if (!TRY(find_invoice(b, rec_no))) return Error(kErrNoInvoice, "Brak faktury " + std::to_string(rec_no));
    dbf::Table& f = b.faktury();
    const Stored old = stored_of(f);
    if (TRY(rb.month_closed(old.mc))) return ledger::closed_month(old.mc);
    if (has_correction(f)) return Error(kErrHasCorrection, " Nie można usunąć. Ta faktura posiada korektę. ");
    const bool posted = old.ksgdata != 1;
    const Month pm = posted ? old_posting_month(old) : Month();
    if (posted && TRY(rb.month_closed(pm))) return ledger::closed_month(pm);
    const std::string rach = ALLTRIM(old.rach).empty() ? "F" : ALLTRIM(old.rach);

    TRYV(rb.begin());
    RegisterBooks::Transaction tx{rb};
    // The number goes back only while the counter still stands just past it.
    TRYV(lock_company(b));
    // Removing number 12 with the counter at 13 sets it back to 12. With the counter at 14 it
    // stays, because 13 has been given out since.
    if (int_of(b.firma(), "NR_FAKT") == old.numer + 1)
        TRYV(rb.write_fields(b.firma(), b.firma().recno(), Fields{{"NR_FAKT", Decimal(old.numer)}}));
    TRYV(f.go_to(old.recno));
    TRYV(rb.lock_record(f));
    const std::vector<uint32_t> rows = TRY(line_rows(b.pozycje(), "pozycje", rec_no));
    for (uint32_t r : rows) TRYV(rb.write_fields(b.pozycje(), r, Fields{{"DEL", "-"}}));
    if (posted) {
        // The month is locked before the undo changes its totals.
        TRYV(rb.lock_months({pm}));
        TRYV(undo_posting(b, pm, number_prefix(rach, old.numer), old.rodzdow == "FP"));
    }
    if (old.korekta == "T" && old.dokkorid) {
        // Removing a correction frees the corrected invoice for changes again, but only if its
        // link still names this one; a link to another document is kept.
        if (TRY(find_invoice(b, old.dokkorid)) && int_of(f, "DOKKORID") == rec_no)
            TRYV(rb.write_fields(f, f.recno(), Fields{{"DOKKORID", Decimal(0)}}));
    }
    // Goes by the saved record number, since the search for the corrected invoice may have moved
    // the table.
    TRYV(rb.write_fields(f, old.recno, Fields{{"DEL", "-"}}));
    TRYV(rb.ROZRDEL("F", static_cast<uint32_t>(rec_no)));
    return rb.commit();
}

}  // namespace

Status FAKTURYN_USUN(InvoiceBooks& b, int rec_no) {
    return ledger::again_after_conflict(b.books().books().context(), [&] { return invoice_remove_once(b, rec_no); });
}

// Writes ref as given, with no check that such an invoice exists; 0 clears the link. The result is
// false when there is no invoice rec_no, and the table goes back to its former row.
Result<bool> FAKTURYN_USTAWREF(InvoiceBooks& b, int rec_no, int ref) {
    dbf::Table& f = b.faktury();
    const uint32_t here = f.recno();
    const bool found = TRY(find_invoice(b, rec_no));
    if (found) TRYV(b.books().write_fields(f, f.recno(), Fields{{"DOKKORID", Decimal(ref)}}));
    (void)f.go_to(here);
    return found;
}

// Clears a link that no longer leads to a live correction: if invoice 10 names 15 and 15 is
// deleted, 10 can be changed again. It returns false and writes nothing for a correction, for an
// invoice without a link, or when the link is still good.
Result<bool> FAKTURYN_ODBLOKUJ(InvoiceBooks& b, int rec_no) {
    dbf::Table& f = b.faktury();
    if (!TRY(find_invoice(b, rec_no))) return false;
    if (f.text("KOREKTA") == "T") return false;
    const int ref = int_of(f, "DOKKORID");
    if (ref == 0) return false;
    // Taken before the second search, which moves the table away from the invoice.
    const uint32_t here = f.recno();
    const bool ref_is_correction = TRY(find_invoice(b, ref)) && f.text("KOREKTA") == "T";
    TRYV(f.go_to(here));
    if (ref_is_correction) return false;
    TRYV(b.books().write_fields(f, here, Fields{{"DOKKORID", Decimal(0)}}));
    return true;
}

Result<std::optional<Record>> FAKTURYN_DOKREFPOBIERZ(InvoiceBooks& b, int rec_no) {
    // Both tables are given back where they stood, whichever way this ends.
    struct Restore {
        dbf::Table& f;
        dbf::Table& p;
        // These are read when the guard is built, before the search below moves either table.
        const uint32_t f_here = f.recno(), p_here = p.recno();
        const int f_order = f.order(), p_order = p.order();
        // The order is set first and the record last, so the final step decides where each table
        // stands.
        ~Restore() {
            (void)f.set_order(f_order);
            (void)p.set_order(p_order);
            (void)f.go_to(f_here);
            (void)p.go_to(p_here);
        }
    } restore{b.faktury(), b.pozycje()};
    dbf::Table& f = b.faktury();
    dbf::Table& p = b.pozycje();
    // A row that cannot be read is an error, never an invoice that is not there.
    if (!TRY(find_invoice(b, rec_no))) return std::optional<Record>();
    Record r = row_record(f);
    // Rates go by the sale date or, without one, by the date put together from the stored month
    // and day, as invoice_totals does for an entry.
    const vat::Rates rates = TRY(vat::SPRAWDZVAT(
        b.folder(), f.date("DATAS").empty() ? document_date(b.state(), Month::from_key(f.text("MC")), f.text("DZIEN"))
                                            : f.date("DATAS")));
    List lines;
    Decimal net, gross;
    for (uint32_t row : TRY(line_rows(p, "pozycje", rec_no))) {
        TRYV(p.go_to(row));
        lines.emplace_back(row_record(p));
        const Decimal value = p.number("WARTOSC");
        net += value;
        // Gross is rounded line by line from the net value, whatever WARTRANSP says: two lines of
        // 1.02 at 23 percent give 1.25 each, 2.50 in all. A code without a rate adds its net only.
        gross += (value * (Decimal(1) + rate_percent(p.text("VAT"), rates) / Decimal(100))).round(2);
    }
    r.set("pozycje", Value(std::move(lines)));
    r.set("suma_netto", net);
    r.set("suma_brutto", gross);
    return std::optional<Record>(std::move(r));
}

// Starts from the invoice FAKTURY stands on; if that number has no live invoice in this company,
// an empty record comes back.
Result<Record> FAKTURYN_POBIERZDOK(InvoiceBooks& b) {
    const int rec_no = int_of(b.faktury(), "REC_NO");
    const std::optional<Record> r = TRY(FAKTURYN_DOKREFPOBIERZ(b, rec_no));
    return r ? *r : Record();
}

// Touches only the three recipient fields. Neither a closed month nor an existing correction stops
// it, as no amount or posting changes.
Status write_recipient(InvoiceBooks& b, int rec_no, std::string_view name, std::string_view address,
                       std::string_view person) {
    if (!TRY(find_invoice(b, rec_no))) return Error(kErrNoInvoice, "Brak faktury " + std::to_string(rec_no));
    dbf::Table& f = b.faktury();
    return b.books().write_fields(
        f, f.recno(),
        Fields{{"ODBNAZWA", std::string(name)}, {"ODBADRES", std::string(address)}, {"ODBOSOBA", std::string(person)}});
}

}  // namespace tvx::invoices
