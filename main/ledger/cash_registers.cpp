/*
 * Keeps a company's cash registers (KASAFISK) and the returned receipts booked on them (EWIDZWR),
 * and builds the text summary of those returns. Reads walk index order 1 by a key prefix of
 * company, register and month, skip deleted rows and hand screens plain records. Each save or
 * removal runs in its own Posting, so an error before commit drops the whole change. Amounts
 * travel as four parallel rate slots plus BRUTE, which has no VAT; a slot's index must mean the
 * same rate in the table fields, in ReturnRow and in the `rates` array.
 */
#include "ledger/cash_registers.h"

#include <algorithm>
#include <map>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "ledger/errors.h"

namespace tvx::ledger {
namespace {

// Slot order is the contract: kBrut[i] and kVat[i] fill BRUT[i] and VAT[i], which are printed
// beside rates[i]. Reordering one array alone would put amounts under another rate.
constexpr const char* kBrut[] = {"BRUTA", "BRUTB", "BRUTC", "BRUTD"};
constexpr const char* kVat[] = {"VATA", "VATB", "VATC", "VATD"};

// Sums the rows per rate slot and lays them out as a table with net as gross minus VAT. Used both
// for the whole month and for each purchase month, so the two always have the same layout.
std::string amounts_block(const std::vector<const ReturnRow*>& rows, const std::array<int, 4>& rates) {
    std::array<Decimal, 4> gross, vat;
    Decimal zero;
    for (const ReturnRow* r : rows) {
        for (size_t i = 0; i < 4; ++i) {
            gross[i] += r->BRUT[i];
            vat[i] += r->VAT[i];
        }
        zero += r->BRUTE;
    }
    std::string s = "  Stawka            Brutto            VAT             Netto\n";
    // The grand total starts from the BRUTE sum, because the loop below adds only the four taxed
    // slots.
    Decimal all_gross = zero, all_vat;
    const RatesShown shown = rates_shown(rates, [&](size_t i) { return !gross[i].is_zero() || !vat[i].is_zero(); });
    for (size_t i = 0; i < 4; ++i) {
        // Added before the `shown` test, so a rate left out of the table still counts in the
        // total.
        all_gross += gross[i];
        all_vat += vat[i];
        if (!shown[i]) continue;
        s += "  " + STR(Decimal(rates[i]), 2) + "%..........." + fpic(gross[i]) + "     " + fpic(vat[i]) + "     " +
             fpic(gross[i] - vat[i]) + "\n";
    }
    s += "   0%..........." + fpic(zero) + "\n";
    s += "                ----------------------------------------\n";
    s += "   razem........" + fpic(all_gross) + "     " + fpic(all_vat) + "\n";
    return s;
}

}  // namespace

// The picture comes from the global variable FPIC; when that is not text or is empty, the built-in
// picture is used.
std::string fpic(const Decimal& d) {
    const Value& p = VarStore::global().get("FPIC");
    return TRANSFORM(d, p.is_text() && !p.text().empty() ? p.text() : std::string("@ZE  99999999.99"));
}

// VAT contained in a gross amount, rounded to 2 places: 100.00 at rate 8 gives 800 / 108 =
// 7.407..., so 7.41.
Decimal return_vat(const Decimal& gross, const Decimal& rate) {
    if (rate.is_zero()) return Decimal();
    return (gross * rate / (Decimal(100) + rate)).round(2);
}

Result<List> KASYFISKALNEPOBIERZLISTE(Books& books) {
    dbf::Table* t = TRY(books.table("KASAFISK"));
    TRYV(t->set_order(1));
    const std::string company = books.context().IDENT_FIR;
    List out;
    TRYV(dbf::for_each_row(*t, company, [&](dbf::Table&) {
        if (!t->deleted() && t->text("AKTYWNY") == "T")
            out.push_back(Value(Record{{"id", Value(t->number("ID"))},
                                       {"nazwa", Value(RTRIM(t->text("NAZWA")))},
                                       {"opis", Value(RTRIM(t->text("OPIS")))},
                                       {"numer", Value(RTRIM(t->text("NUMER")))}}));
    }));
    return out;
}

// A recno of 0 appends a row and stamps the company on it; any other number edits that row and
// leaves its FIRMA alone. Returns the record number of the row written.
Result<uint32_t> save_register(Books& books, const CashRegister& r, uint32_t recno) {
    dbf::Table& t = *TRY(books.table("KASAFISK"));
    Posting p(books);
    if (recno == 0) {
        (void)TRY(p.append(t));
        TRYV(p.put(t, "FIRMA", Value(books.context().IDENT_FIR)));
    } else {
        TRYV(t.go_to(recno));
        // lock_record takes whatever record is current, so go_to has to come first.
        TRYV(p.lock_record(t));
    }
    TRYV(p.put(t, "NAZWA", Value(r.NAZWA)));
    TRYV(p.put(t, "NUMER", Value(r.NUMER)));
    TRYV(p.put(t, "AKTYWNY", Value(r.AKTYWNY)));
    TRYV(p.put(t, "OPIS", Value(r.OPIS)));
    const uint32_t at = t.recno();
    TRYV(p.commit());
    return at;
}

Result<bool> register_has_returns(Books& books, int32_t id) {
    dbf::Table* z = TRY(books.table("EWIDZWR"));
    TRYV(z->set_order(1));
    // The key stops before the month, so returns of every month count. The number is padded to 11
    // characters, which keeps register 1 from matching register 12.
    const std::string prefix = books.context().IDENT_FIR + STR(Decimal(id), 11);
    bool any = false;
    TRYV(dbf::for_each_row(*z, prefix, [&](dbf::Table&) {
        // Deleted rows do not count, and the walk ends at the first live one.
        any = !z->deleted();
        return any ? dbf::Walk::Stop : dbf::Walk::Next;
    }));
    return any;
}

Status remove_register(Books& books, uint32_t recno) {
    dbf::Table& t = *TRY(books.table("KASAFISK"));
    TRYV(t.go_to(recno));
    const int32_t id = static_cast<int32_t>(t.number("ID").to_int());
    // Refused before a Posting exists, so there is nothing to roll back on this path.
    if (TRY(register_has_returns(books, id))) return error(kErrCannotDelete, std::string(kRegisterHasReturns));
    TRYV(t.go_to(recno));
    Posting p(books);
    TRYV(p.lock_record(t));
    TRYV(p.remove(t));
    return p.commit();
}

// Start of the EWIDZWR key for one register and month: company "  0" and register 12 give "  0",
// nine spaces, "12", then the month key. The fixed width must match the index, or the walks find
// no rows.
std::string returns_prefix(std::string_view company, int32_t register_id, Month month) {
    return std::string(company) + STR(Decimal(register_id), 11) + month.key();
}

// Reads the current record of `z`, so the caller positions it first. DZIEN and CALOSC keep their
// padding, while the other texts lose trailing spaces.
ReturnRow return_row(const dbf::Table& z) {
    ReturnRow r;
    r.DZIEN = z.text("DZIEN");
    r.DATASP = z.date("DATASP");
    r.NRDOK = RTRIM(z.text("NRDOK"));
    r.TOWAR = RTRIM(z.text("TOWAR"));
    r.CALOSC = z.text("CALOSC");
    r.UWAGI = RTRIM(z.text("UWAGI"));
    for (size_t i = 0; i < 4; ++i) {
        r.BRUT[i] = z.number(kBrut[i]);
        r.VAT[i] = z.number(kVat[i]);
    }
    r.BRUTE = z.number("BRUTE");
    return r;
}

// `register_id` and the working month are written only to a new row (recno 0); an edited return
// stays in the register and month it was booked in.
Result<uint32_t> save_return(Books& books, int32_t register_id, const ReturnRow& r, uint32_t recno) {
    dbf::Table& z = *TRY(books.table("EWIDZWR"));
    Posting p(books);
    if (recno == 0) {
        (void)TRY(p.append(z));
        TRYV(p.put(z, "FIRMA", Value(books.context().IDENT_FIR)));
        TRYV(p.put(z, "KASAFID", Value(Decimal(register_id))));
        TRYV(p.put(z, "MC", Value(books.context().MIESIAC.key())));
    } else {
        TRYV(z.go_to(recno));
        TRYV(p.lock_record(z));
    }
    TRYV(p.put(z, "DZIEN", Value(r.DZIEN)));
    TRYV(p.put(z, "DATASP", Value(r.DATASP)));
    TRYV(p.put(z, "NRDOK", Value(r.NRDOK)));
    TRYV(p.put(z, "TOWAR", Value(r.TOWAR)));
    TRYV(p.put(z, "UWAGI", Value(r.UWAGI)));
    for (size_t i = 0; i < 4; ++i) {
        TRYV(p.put(z, kBrut[i], Value(r.BRUT[i])));
        TRYV(p.put(z, kVat[i], Value(r.VAT[i])));
    }
    TRYV(p.put(z, "BRUTE", Value(r.BRUTE)));
    const uint32_t at = z.recno();
    TRYV(p.commit());
    return at;
}

// A return removed.
Status remove_return(Books& books, uint32_t recno) {
    dbf::Table& z = *TRY(books.table("EWIDZWR"));
    TRYV(z.go_to(recno));
    Posting p(books);
    TRYV(p.lock_record(z));
    TRYV(p.remove(z));
    return p.commit();
}

// Returns of one register in the working month, as records for the screen. The index order stays
// at 1 afterwards; only the row position is given back.
Result<List> EWIDENCJAZWROTOWPARAGONOWDANE(Books& books, int32_t register_id) {
    dbf::Table* z = TRY(books.table("EWIDZWR"));
    const uint32_t here = z->recno();
    TRYV(z->set_order(1));
    const std::string prefix = returns_prefix(books.context().IDENT_FIR, register_id, books.context().MIESIAC);
    const int year = static_cast<int>(VAL(books.context().PARAM_ROK).to_int());
    List out;
    TRYV(dbf::for_each_row(*z, prefix, [&](dbf::Table&) {
        if (z->deleted()) return;
        const ReturnRow r = return_row(*z);
        Record x;
        x.set("dzien", Value(VAL(r.DZIEN)));
        x.set("nrdok", Value(r.NRDOK));
        x.set("datasp", Value(r.DATASP));
        x.set("towar", Value(r.TOWAR));
        x.set("calosc", Value(r.CALOSC));
        static const char* kKeys[] = {"a", "b", "c", "d"};
        for (size_t i = 0; i < 4; ++i) {
            // Makes the keys "bruta" to "brutd" and "vata" to "vatd", which returns_rates_shown
            // looks up by name; change them in both places.
            x.set(std::string("brut") + kKeys[i], Value(r.BRUT[i]));
            x.set(std::string("vat") + kKeys[i], Value(r.VAT[i]));
        }
        x.set("brute", Value(r.BRUTE));
        x.set("uwagi", Value(r.UWAGI));
        // The row stores only month and day of the return, so the year comes from PARAM_ROK:
        // "2024", month 3, day 15 give 2024-03-15. Parts that make no date yield an empty one.
        auto d = Date::from_ymd(year, static_cast<int>(VAL(z->text("MC")).to_int()),
                                static_cast<int>(VAL(r.DZIEN).to_int()));
        x.set("datazwr", d ? Value(*d) : Value(Date{}));
        out.push_back(Value(std::move(x)));
    }));
    // The screen's current row stays where it was.
    if (here > 0) TRYV(z->go_to(here));
    return out;
}

// A rate counts as used when at least one row has a nonzero amount in it. Rows are tested singly,
// so +100 and -100 still count, whereas amounts_block tests the sums.
RatesShown returns_rates_shown(const List& rows, const std::array<int, 4>& rates) {
    static const char* kGross[] = {"bruta", "brutb", "brutc", "brutd"};
    // Hides the file-level kVat inside this function: these are lower-case record keys, not table
    // fields.
    static const char* kVat[] = {"vata", "vatb", "vatc", "vatd"};
    return rates_shown(rates, [&](size_t i) {
        return std::any_of(rows.begin(), rows.end(), [&](const Value& v) {
            const Record& r = v.record();
            return !r.get(kGross[i]).number().is_zero() || !r.get(kVat[i]).number().is_zero();
        });
    });
}

RatesShown returns_rates_shown(const ReturnRow& row, const std::array<int, 4>& rates) {
    return rates_shown(rates, [&](size_t i) { return !row.BRUT[i].is_zero() || !row.VAT[i].is_zero(); });
}

// Prints the totals of all rows, then one block per month of purchase (DATASP), which can differ
// from the month of return in the heading.
std::string EWIDENCJAZWROTOWPARAGONOWINFO(const std::vector<ReturnRow>& rows, const CashRegister& cash, Month month,
                                          std::string_view year, const std::array<int, 4>& rates) {
    std::string s = "Miesiąc: " + ALLTRIM(month.name()) + "    " + std::string(year) + "\n";
    s += "Kasa fiskalna: " + cash.NAZWA + "\n";
    s += "Numer seryjny: " + cash.NUMER + "\n\n";
    std::vector<const ReturnRow*> all;
    std::map<std::pair<int, int>, std::vector<const ReturnRow*>> by_month;
    for (const ReturnRow& r : rows) {
        all.push_back(&r);
        // The map sorts by year, then month, so 2023-12 comes before 2024-01. Rows without a
        // purchase date gather under (0, 0), come first and get a heading with no month or year.
        by_month[{r.DATASP.empty() ? 0 : r.DATASP.year(), r.DATASP.empty() ? 0 : r.DATASP.month()}].push_back(&r);
    }
    s += amounts_block(all, rates);
    for (const auto& [ym, list] : by_month) {
        s += "\n\n------------------------------------\n";
        s += "ZAKUPY DOKONANE W MIESIĄCU " + (ym.second ? ALLTRIM(MIESIAC(ym.second)) : std::string()) + " " +
             (ym.first ? std::to_string(ym.first) : std::string()) + "\n\n";
        s += amounts_block(list, rates);
    }
    return s;
}

}  // namespace tvx::ledger
