// JPK_FA_DANE, JPKPKPIR_DANE and the VAT summary's data.
#include "jpk/books_saft.h"

#include <array>
#include <map>

#include "base/box_name.h"
#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/book_columns.h"
#include "dbf/dbf.h"
#include "jpk/collected_row.h"
#include "jpk/writers.h"
#include "ledger/ledger.h"
#include "ledger/record_printouts.h"
#include "ledger/register_books.h"

namespace tvx::jpk {

namespace {

// The rate codes of invoice lines.  0 % sales are P_13_6, supplies outside
// the country P_13_5 and exempt ones P_13_7 with P_19, as the JPK_FA (4)
// schema defines the boxes; reverse charge is P_13_4 with P_18.
constexpr std::array<FaRateSlot, 10> kFaSlots = {{
    {"23", "P_13_1", "P_14_1", "0.23", "23", ""},
    {"22", "P_13_1", "P_14_1", "0.22", "22", ""},
    {"8", "P_13_2", "P_14_2", "0.08", "8", ""},
    {"7", "P_13_2", "P_14_2", "0.07", "7", ""},
    {"5", "P_13_3", "P_14_3", "0.05", "5", ""},
    {"0", "P_13_6", "", "", "0", ""},
    {"NP", "P_13_5", "", "", "np", ""},
    {"PN", "P_13_4", "", "", "oo", "P_18"},
    {"PU", "P_13_4", "", "", "oo", "P_18"},
    {"ZW", "P_13_7", "", "", "zw", "P_19"},
}};

// These two lists both fill an invoice's amount boxes with zero and add up P_15, so a net or tax
// box named in kFaSlots has to stand in one of them, or its amounts would be missing from the
// gross. No slot leads to P_14_4 or P_14_5, so those two stay zero.
constexpr std::string_view kNetBoxes[] = {"P_13_1", "P_13_2", "P_13_3", "P_13_4", "P_13_5", "P_13_6", "P_13_7"};
constexpr std::string_view kTaxBoxes[] = {"P_14_1", "P_14_2", "P_14_3", "P_14_4", "P_14_5"};
// An invoice starts with all of these false. The slots raise P_18 and P_19 alone, so the others
// keep that value.
constexpr std::string_view kFlags[] = {"P_16", "P_17", "P_18", "P_18A",    "P_19",    "P_20",
                                       "P_21", "P_22", "P_23", "P_106E_2", "P_106E_3"};

Error unreadable(std::string_view table, const Error& why) {
    return Error(kErrJpkTables, "Nie można odczytać zbioru " + std::string(table) + ": " + why.message);
}

// Adds to what the key already holds, because several lines can share a box: two lines of 100.00,
// one at 23 and one at 22, leave 200.00 in P_13_1.
Decimal add(Record& r, std::string_view key, const Decimal& v) {
    const Decimal sum = r.get(key).number() + v;
    r.set(std::string(key), Value(sum));
    return sum;
}

// A stored number as the SAF-T files show it: the stock-taking sort
// character removed, a blank appended.
std::string saft_number(std::string_view stored) {
    // The closing blank goes only to a number that had the sort character; any other number just
    // loses the blanks at its end.
    if (ledger::has_sort_character(stored)) return RTRIM(ledger::shown_number(stored)) + " ";
    return RTRIM(stored);
}

}  // namespace

// Not interchangeable with FaRateSlot::mark: NP, PN and PU give "zw" here, where the slots mark
// them "np" and "oo". The code "3" is known here but has no slot.
std::string JPK_FA_DEKODUJVAT(std::string_view code) {
    const std::string c = ALLTRIM(code);
    for (std::string_view rate : {"23", "22", "8", "7", "5", "3", "0"})
        if (c == rate) return c;
    if (c == "ZW" || c == "NP" || c == "PN" || c == "PU") return "zw";
    return {};
}

// The pointer leads into the constant table, so it and its views stay valid for the whole run. A
// blank code gives nullptr like an unknown one, which JPK_FA_DANE turns into an error.
const FaRateSlot* fa_rate_slot(std::string_view code) {
    const std::string c = ALLTRIM(code);
    if (c.empty()) return nullptr;
    for (const FaRateSlot& s : kFaSlots)
        if (s.code == c) return &s;
    return nullptr;
}

// Works in two passes: the first reads the month's invoices into headers, the second walks each
// one's lines, fills its boxes and adds to the control sums. An error in either pass gives up the
// whole hash, so a partly filled one is never returned.
Result<std::optional<Record>> JPK_FA_DANE(const FaInvoices& b, const ledger::RecordCompany& company,
                                          std::string_view created) {
    const ledger::PostingState& st = b.state;
    const int year = static_cast<int>(VAL(st.PARAM_ROK).to_int());
    const int month = st.MIESIAC.number();
    // The company number is padded on the left to three characters, as "  7" for 7, because it
    // becomes part of the key the invoices are sought by.
    const std::string firm = PADL(ALLTRIM(st.IDENT_FIR), 3), mc = st.MIESIAC.key();
    dbf::Table& f = b.faktury;
    dbf::Table& p = b.pozycje;
    // Both walks below find their rows by the start of an index key, so each table needs its order
    // set before the first walk.
    if (Status s = f.set_order("faktury1"); !s.ok()) return unreadable("FAKTURY", s.error());
    if (Status s = p.set_order("pozycje"); !s.ok()) return unreadable("POZYCJE", s.error());

    // The invoices first, so the corrected ones can be read between them.
    struct Header {
        // What the second pass needs of an invoice once the table has moved on: the record begun
        // so far, the number its lines are found by and, for a correction, the number of the
        // corrected invoice.
        Record r;
        int rec_no = 0, corrected = 0;
        bool correction = false;
        bool line_vat = true;  // WARTRANSP "T": the VAT is the lines' own
    };
    std::vector<Header> headers;
    const std::string prefix = "+" + firm + mc;
    // Street and house number, "/" and the flat only when there is one, then postal code and town:
    // house 5 with flat 3 reads "5/3", without a flat just "5".
    const std::string seller_address = RTRIM(company.ULICA) + " " + RTRIM(company.NR_DOMU) +
                                       (RTRIM(company.NR_MIESZK).empty() ? "" : "/" + RTRIM(company.NR_MIESZK)) + " " +
                                       RTRIM(company.KOD_P) + " " + RTRIM(company.MIEJSC);
    TRYV(dbf::for_each_row(f, prefix, [&](dbf::Table&) {
        Header h;
        h.rec_no = static_cast<int>(f.number("REC_NO").to_int());
        // The invoice stores only its day; year and month are those of the working period. A day
        // the month doesn't have leaves the date empty.
        const auto issued = Date::from_ymd(year, month, static_cast<int>(VAL(f.text("DZIEN")).to_int()));
        Record& r = h.r;
        r.set("P_1", Value(issued ? *issued : Date()));
        r.set("P_2A",
              Value(b.document_number(f.text("RACH"), static_cast<int>(f.number("NUMER").to_int()), st.PARAM_ROK)));
        r.set("P_3A", Value(ALLTRIM(f.text("NAZWA"))));
        r.set("P_3B", Value(ALLTRIM(f.text("ADRES"))));
        r.set("P_3C", Value(ALLTRIM(company.NAZWA)));
        r.set("P_3D", Value(ALLTRIM(seller_address)));
        r.set("P_4A", Value("PL"));
        r.set("P_4B", Value(ALLTRIM(company.NIP)));
        r.set("P_5A", Value(ALLTRIM(f.text("KRAJ"))));
        r.set("P_5B", Value(ALLTRIM(f.text("NR_IDENT"))));
        // The sale date falls back in steps: DATAS, then DATAZ, then the date of issue.
        const Date sold = !f.date("DATAS").empty() ? f.date("DATAS") : f.date("DATAZ");
        r.set("P_6", Value(!sold.empty() ? sold : (issued ? *issued : Date())));
        // Set before any line is read, so a box that no line touches is still in the record, as
        // zero or false.
        for (std::string_view box : kNetBoxes) r.set(std::string(box), Value(Decimal()));
        for (std::string_view box : kTaxBoxes) r.set(std::string(box), Value(Decimal()));
        for (std::string_view box : kFlags) r.set(std::string(box), Value(false));
        h.correction = f.text("KOREKTA") == "T";
        // A blank WARTRANSP counts as "T". Any other letter has the tax computed per rate in the
        // second pass.
        h.line_vat = ALLTRIM(f.text("WARTRANSP")).empty() || ALLTRIM(f.text("WARTRANSP")) == "T";
        r.set("RodzajFaktury", Value(h.correction ? "KOREKTA" : "VAT"));
        if (h.correction) {
            h.corrected = static_cast<int>(f.number("DOKKORID").to_int());
            if (const std::string why = ALLTRIM(f.text("PRZYCZKOR")); !why.empty())
                r.set("PrzyczynaKorekty", Value(why));
        }
        headers.push_back(std::move(h));
    }));
    if (headers.empty()) return std::optional<Record>();

    List invoices_list, all_lines;
    Decimal invoice_count, invoice_sum, line_count, line_sum;
    for (Header& h : headers) {
        Record& r = h.r;
        // The corrected invoice's lines, by position.
        List before;
        if (h.correction) {
            const std::optional<Record> corrected = TRY(b.corrected(h.corrected));
            if (corrected) {
                // The corrected invoice's number is printed with the working year. When that
                // invoice isn't found, the key stays unset and the lines are valued in full, as
                // `before` stays empty.
                r.set("NrFaKorygowanej",
                      Value(b.document_number(corrected->get("RACH").text(),
                                              static_cast<int>(corrected->get("NUMER").number().to_int()),
                                              st.PARAM_ROK)));
                before = corrected->get("pozycje").list();
            }
        }
        List lines;
        const std::string key = "+" + b.line_ident(h.rec_no);
        size_t count = 0;
        // The tax as the invoice has it: the lines' VAT, or, computed per
        // rate, each tax box's net total times the rate rounded to the
        // grosz (a correction's as the difference of both invoices' taxes).
        struct RateNets {
            Decimal now, before;
        };
        std::map<std::string_view, RateNets> rate_nets;
        TRYV(dbf::for_each_row(p, key, [&](dbf::Table&) -> Status {
            // Counts the description rows too, so it is the row's position in the table and not in
            // `lines`. The position is what pairs a correction's row with the corrected invoice's.
            ++count;
            const Decimal quantity = p.number("ILOSC"), price = p.number("CENA");
            const std::string towar = ALLTRIM(p.text("TOWAR"));
            // A first row without a quantity has nothing to continue, so it becomes a line of its
            // own with a net of zero and still needs a known rate. The rate code of a continuing
            // row is not looked at.
            if (quantity.is_zero() && !lines.empty()) {
                // A line without a quantity continues the description above it.
                Record& last = lines.back().record();
                last.set("P_7", Value(last.get("P_7").text() + " " + towar));
            } else {
                const std::string code = ALLTRIM(p.text("VAT"));
                const FaRateSlot* slot = fa_rate_slot(code);
                if (!slot)
                    return Error(kErrJpkData, "Faktura " + r.get("P_2A").text() + ": nieznana stawka VAT \"" + code +
                                                  "\" w pozycji " + std::to_string(count));
                // Each line's net is the invoice's, to the grosz.
                const Decimal now = (price * quantity).round(2);
                Decimal value = now, tax = p.number("VATWART"), old_net;
                // Example: the corrected row had 10 pieces at 5.00 with 11.50 VAT, the new one has
                // 8 at 5.00 with 9.20. The net becomes 40.00 - 50.00 = -10.00 and the tax 9.20 -
                // 11.50 = -2.30. The line's P_8B and P_9A still show the new quantity and price,
                // not the difference.
                if (h.correction && count <= before.size()) {
                    const Record& old = before[count - 1].record();
                    old_net = (old.get("CENA").number() * old.get("ILOSC").number()).round(2);
                    value -= old_net;
                    tax -= old.get("VATWART").number();
                }
                Record line;
                line.set("P_2B", r.get("P_2A"));
                line.set("P_7", Value(towar));
                line.set("P_8A", Value(ALLTRIM(p.text("JM"))));
                line.set("P_8B", Value(quantity));
                line.set("P_9A", Value(price));
                line.set("P_11", Value(value));
                line.set("P_12", Value(std::string(slot->mark)));
                add(r, slot->net, value);
                if (!slot->tax.empty() && h.line_vat) add(r, slot->tax, tax);
                if (!slot->tax.empty() && !h.line_vat) {
                    // Keyed by the tax box, not by the rate, so lines at 23 and 22 meet in P_14_1.
                    // Each net is multiplied by its own rate before it is added, which keeps the
                    // mixed sum right.
                    RateNets& n = rate_nets[slot->tax];
                    // Every slot with a tax box also has a rate that parses; a new slot must keep
                    // to that, since the value is taken without a check.
                    const Decimal rate = Decimal::parse(slot->rate).value();
                    n.now += now * rate;
                    n.before += old_net * rate;
                }
                if (!slot->flag.empty()) r.set(std::string(slot->flag), Value(true));
                line_count += Decimal(1);
                line_sum += value;
                lines.emplace_back(std::move(line));
            }
            return {};
        }));
        // Rounding comes after adding: three nets of 33.33 at 23 % give 22.9977, so 23.00, where
        // rounding each line would give 23.01. Both invoices of a correction are rounded before
        // subtracting, so the result is the difference of two taxes as stated.
        for (const auto& [box, n] : rate_nets) add(r, box, n.now.round(2) - n.before.round(2));
        // Has to follow the line above, or the tax computed per rate would be missing from P_15
        // and from the control sum of the invoices.
        Decimal total;
        for (std::string_view box : kNetBoxes) total += r.get(box).number();
        for (std::string_view box : kTaxBoxes) total += r.get(box).number();
        r.set("P_15", Value(total));
        invoice_count += Decimal(1);
        invoice_sum += total;
        // The lines go both under their invoice and into the list of all lines. They are copied
        // here first, because the next statement moves them away.
        for (const Value& l : lines) all_lines.push_back(l);
        r.set("Pozycje", Value(std::move(lines)));
        invoices_list.emplace_back(std::move(r));
    }

    Record hash;
    hash.set("DataWytworzeniaJPK", Value(std::string(created)));
    const auto first = Date::from_ymd(year, month, 1);
    hash.set("DataOd", Value(first ? *first : Date()));
    hash.set("DataDo", Value(first ? first->end_of_month() : Date()));
    ledger::saft_company_keys(hash, company);
    hash.set("rok", Value(Decimal(year)));
    hash.set("miesiac", Value(Decimal(month)));
    hash.set("CelZlozenia", Value("1"));
    hash.set("Faktury", Value(std::move(invoices_list)));
    hash.set("Pozycje", Value(std::move(all_lines)));
    hash.set("FakturaCtrl",
             Value(Record{{"LiczbaFaktur", Value(invoice_count)}, {"WartoscFaktur", Value(invoice_sum)}}));
    hash.set("FakturaWierszCtrl",
             Value(Record{{"LiczbaWierszyFaktur", Value(line_count)}, {"WartoscWierszyFaktur", Value(line_sum)}}));
    return std::optional<Record>(std::move(hash));
}

void pkpir_header(Record& h, const ledger::RecordCompany& company, const PkpirPeriod& q, std::string_view created) {
    h.set("P_1", Value(q.P_1));
    h.set("P_2", Value(q.P_2));
    h.set("P_3", Value(q.P_3));
    h.set("P_4", Value(q.P_4));
    h.set("P_5", Value(q.P_5));
    // A date and an amount left in the dialog while P_5 is off don't reach the file.
    h.set("P_5A", Value(q.P_5 ? q.P_5A : Date()));
    h.set("P_5B", Value(q.P_5 ? q.P_5B : Decimal()));
    h.set("DataWytworzeniaJPK", Value(std::string(created)));
    h.set("DataOd", Value(q.DataOd));
    h.set("DataDo", Value(q.DataDo));
    h.set("CelZlozenia", Value(q.correction ? "2" : "1"));
    ledger::saft_company_keys(h, company);
}

// One pass over the ledger makes the rows and the two control values together. The header is
// filled only after the walk, once the row count and the revenue are known.
Result<Record> JPKPKPIR_DANE(ledger::Books& books, const ledger::RecordCompany& company, const PkpirPeriod& q,
                             std::string_view created, PackedRows* packed) {
    auto opened = books.table("OPER");
    if (!opened.ok()) return unreadable("OPER", opened.error());
    dbf::Table& t = **opened;
    const ledger::Context& ctx = books.context();
    const int year = static_cast<int>(VAL(ctx.PARAM_ROK).to_int());
    ledger::BookOrdinals ordinals = TRY(ledger::BookOrdinals::of(books));
    // The place in the table is noted before the walk and restored after it, as the table belongs
    // to the caller's books.
    const uint32_t here = t.recno();
    List rows;
    size_t count = 0;
    Decimal revenue;
    // The fields' places looked up once: a year of the ledger is read row by row.
    auto at = [&](std::string_view name) { return t.field_index(name); };
    const int DEL = at("DEL"), FIRMA = at("FIRMA"), MC = at("MC"), DZIEN = at("DZIEN"), LP = at("LP"),
              NUMER = at("NUMER"), NAZWA = at("NAZWA"), ADRES = at("ADRES"), TRESC = at("TRESC"), UWAGI = at("UWAGI"),
              K16WART = at("K16WART"), K16OPIS = at("K16OPIS");
    std::array<int, data::kLedgerColumns.size()> amount_at{};
    for (size_t i = 0; i < amount_at.size(); ++i) amount_at[i] = at(data::kLedgerColumns[i].field);
    // The columns the row's two sums add up, by their places among the amounts.
    auto place = [](std::string_view field) {
        size_t i = 0;
        while (i + 1 < data::kLedgerColumns.size() && data::kLedgerColumns[i].field != field) ++i;
        return i;
    };
    const size_t GOODS = place("WYR_TOW"), SERVICES = place("USLUGI"), WAGES = place("WYNAGR_G"),
                 EXPENSES = place("WYDATKI");
    std::array<Decimal, data::kLedgerColumns.size()> amounts;
    auto number = [&](int field) { return t.get(field).number(); };
    // text_field drops the blanks at the end of a field, so the company number is compared without
    // them too. The seek prefix below keeps them, as the index key does.
    const std::string company_key = RTRIM(ctx.IDENT_FIR);
    CollectedRow r;
    std::string bytes;
    const std::string prefix = "+" + ctx.IDENT_FIR;
    TRYV(dbf::for_each_row(
        t, prefix,
        [&](dbf::Table&) {
            if (text_field(t, DEL) != "+" || text_field(t, FIRMA) != company_key) return dbf::Walk::Stop;
            const int month = static_cast<int>(field_int(t, MC));
            const auto day = Date::from_ymd(year, month, static_cast<int>(field_int(t, DZIEN)));
            // Relies on the rows coming in date order: the first one outside the period ends the
            // walk instead of being passed over.
            if (!day || *day < q.DataOd || *day > q.DataDo) return dbf::Walk::Stop;
            r.clear();
            // The array is reused from row to row. The four references below point into it, so
            // they must be used before the next row is read.
            for (size_t i = 0; i < amounts.size(); ++i) amounts[i] = number(amount_at[i]);
            const Decimal &goods = amounts[GOODS], &services = amounts[SERVICES], &wages = amounts[WAGES],
                          &expenses = amounts[EXPENSES];
            r.add_number("k1", ordinals.next(number(LP), Month(month)));
            r.add_date("k2", *day);
            r.add_text("k3", saft_number(text_field(t, NUMER)));
            r.add_text("k4", text_field(t, NAZWA));
            r.add_text("k5", text_field(t, ADRES));
            r.add_text("k6", text_field(t, TRESC));
            for (size_t i = 0; i < amounts.size(); ++i) r.add_number(data::kLedgerColumns[i].key, amounts[i]);
            r.add_number("k9", goods + services);
            r.add_number("k15", wages + expenses);
            r.add_text("k17", text_field(t, UWAGI));
            r.add_number("k16w", number(K16WART));
            r.add_text("k16o", alltrim_view(text_field(t, K16OPIS)));
            revenue += goods + services;
            ++count;
            // Count and revenue are kept on both paths. With `packed` given, the hash's "pozycje"
            // is an empty list, while "LiczbaWierszy" still tells how many rows went out.
            if (packed != nullptr) {
                bytes.clear();
                r.pack(bytes);
                packed->push_packed(bytes);
            } else {
                rows.emplace_back(r.record());
            }
            return dbf::Walk::Next;
        },
        prefix + STR(Decimal(q.DataOd.month()), 2)));
    // A position past the last record, as at the end of the table, is not a record to go back to.
    if (here <= t.reccount()) (void)t.go_to(here);

    Record h;
    pkpir_header(h, company, q, created);
    h.set("LiczbaWierszy", Value(Decimal(static_cast<int64_t>(count))));
    h.set("SumaPrzychodow", Value(revenue));
    h.set("pozycje", Value(std::move(rows)));
    return h;
}

std::string saft_file_name(std::string_view prefix, const ledger::RecordCompany& company, std::string_view year,
                           int month) {
    return NORMALIZUJNAZWE(std::string(prefix) + ALLTRIM(company.NAZWA_SKR)) + "_" + std::string(year) + "_" +
           ALLTRIM(MIESIAC(month));
}

// Works on copies of the two lists, since filling adds keys to their rows, and puts them back into
// the hash once the sums are made.
std::optional<Record> vat_summary_data(Record h) {
    List sales = h.get("sprzedaz").list(), purchases = h.get("zakup").list();
    if (sales.empty() && purchases.empty()) return std::nullopt;
    auto fill = [&h](List& rows, int from, int to) {
        // The names made once, not for every row.
        const std::vector<std::string> boxes = box_names("K_", from, to), sums = box_names("SP_", from, to);
        for (Value& v : rows) {
            Record& r = v.record();
            for (size_t i = 0; i < boxes.size(); ++i) {
                if (!r.has(boxes[i])) r.set(boxes[i], Value(Decimal()));
                add(h, sums[i], r.get(boxes[i]).number());
            }
        }
        // Only a list without rows gets here with a sum still unset: in a month with sales but no
        // purchases, "SP_43" ... "SP_50" are added as zeros.
        for (const std::string& sum : sums)
            if (!h.has(sum)) h.set(sum, Value(Decimal()));
    };
    fill(sales, 10, 39);
    fill(purchases, 43, 50);
    h.set("sprzedaz", Value(std::move(sales)));
    h.set("zakup", Value(std::move(purchases)));
    return h;
}

}  // namespace tvx::jpk
