/*
 * Recounts a month's totals, checks and performs its closing, and looks up document numbers in the
 * books, all through tables opened for the length of one call. Lookups build the same kind of key:
 * "+" for a live row, the company, then the month. Closing takes two calls: month_closing runs the
 * checks and hands back the open SUMA_MC with the row's number, and close_month then marks that
 * row. The recount only returns its sums and writes nothing to SUMA_MC.
 */
#include "ledger/months.h"

#include "base/date.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/settings_vars.h"
#include "ledger/ledger.h"
#include "ledger/month_totals.h"
#include "tables/month_tables.h"

namespace tvx::ledger {

namespace {

bool flat_rate() { return data::ZRYCZALT.get() == "T"; }

}  // namespace

tables::OpenTable open_month_sums() { return tables::open_table("SUMA_MC", "suma_mc"); }

// Moves the table's current row, so a caller that needs its earlier position must keep recno()
// beforehand, as month_closing does.
bool seek_month_sums(dbf::Table& sums, Month month) {
    const std::string key = "+" + data::IDENT_FIR.get() + month.key();
    // A row that cannot be read is not a month without totals: the user is told.
    if (Status s = sums.seek(key); !s.ok()) {
        tables::report_failure(dbf::unreadable(sums, 0, s.error()));
        return false;
    }
    return sums.found();
}

// The eof test comes first, so the fields are compared only while the table stands on a row.
bool company_sums_row(const dbf::Table& sums) {
    return !sums.eof() && sums.get("DEL").text() == "+" && sums.get("FIRMA").text() == data::IDENT_FIR.get();
}

Result<Record> OBLICZSUMMIES(Month month) {
    const bool flat = flat_rate();
    Record r;
    std::vector<std::pair<std::string, std::string_view>> columns;  // key, field of the rows
    // The keys are the lower-case SUMA_MC names; the sums below run parallel to this list by
    // index, so both must keep the same order and length.
    for (const MonthTotalField& f : month_total_fields(flat)) columns.emplace_back(LOWER(f.field), f.row);
    std::vector<Decimal> sums(columns.size(), Decimal::from_cents(0));
    int64_t count = 0;
    const std::string table = flat ? "EWID" : "OPER";
    tables::OpenTable rows = tables::open_table(table, flat ? "ewid3" : "oper3", table + "_SUM");
    // A book that cannot be opened has not shown the month to be empty.
    if (!rows) return Error(dbf::kErrNotOpen, "Nie można otworzyć zbioru " + table);
    TRYV(dbf::for_each_row(*rows, "+" + data::IDENT_FIR.get() + month.key(), [&](dbf::Table&) {
        // A stock-taking row counts as a document, as its posting
        // counts it, but its amounts stay out of the totals.
        ++count;
        // Leaves the callback for this row only and the walk goes on: three rows with one
        // stock-taking among them give "pozycje" 3 and the amounts of two.
        if (has_sort_character(rows->text("NUMER"))) return;
        for (size_t i = 0; i < columns.size(); ++i) sums[i] += rows->number(columns[i].second);
    }));
    for (size_t i = 0; i < columns.size(); ++i) r.set(columns[i].first, sums[i]);
    r.set("pozycje", Decimal(static_cast<long long>(count)));
    return r;
}

// A turnover exactly equal to PARAM_VAT already counts as reached.
bool vat_limit_reached(const Decimal& turnover) {
    return turnover >= data::PARAM_VAT.get() && data::ZVAT.get() != "T" && data::FSYGNALVAT.get() == "T";
}

// A month without a SUMA_MC row counts as open.
bool month_closed(Month month) {
    tables::OpenTable sums = open_month_sums();
    return sums && seek_month_sums(*sums, month) && sums->logical("ZAMEK");
}

// Each refusal is set before the check it belongs to, so an early return carries the right reason;
// None is set only after the last check. A new check must keep this pattern.
Result<MonthClosing> month_closing(Month month, Month first) {
    using Refusal = MonthClosing::Refusal;
    const int working = month.number();
    MonthClosing c;
    c.sums = open_month_sums();
    if (!c.sums) return c;
    dbf::Table& sums = *c.sums;

    // Stays 0 when the company has no closed month, which can never exceed the working month. With
    // May the first closed month, March is refused as BeforeStart with first_closed 5, while June
    // goes on to the next checks.
    int first_closed = 0;
    TRYV(dbf::for_each_row(sums, "+" + data::IDENT_FIR.get(), [&](dbf::Table&) {
        if (!company_sums_row(sums)) return dbf::Walk::Stop;
        if (!sums.logical("ZAMEK")) return dbf::Walk::Next;
        first_closed = Month::from_key(sums.text("MC")).number();
        return dbf::Walk::Stop;
    }));
    if (first_closed > working) {
        c.refusal = Refusal::BeforeStart;
        c.first_closed = first_closed;
        return c;
    }
    c.refusal = Refusal::NoRow;
    if (!seek_month_sums(sums, month)) return c;
    // Kept now because the look at the previous month below moves the table to another row.
    c.row = sums.recno();
    c.refusal = Refusal::Closed;
    if (sums.logical("ZAMEK")) return c;
    // The company's first month has no earlier one to wait for: with first and working both 4,
    // March is not looked at.
    if (first.number() < working) {
        c.refusal = Refusal::PreviousOpen;
        if (!seek_month_sums(sums, Month(working - 1)) || !sums.logical("ZAMEK")) return c;
    }
    c.refusal = Refusal::None;
    return c;
}

Result<bool> close_month(MonthClosing& closing) {
    if (closing.refusal != MonthClosing::Refusal::None || !closing.sums) return false;
    dbf::Table& sums = *closing.sums;
    // The table may still stand on the previous month's row after the checks, so it goes back to
    // the kept one before locking.
    if (!sums.go_to(closing.row).ok()) return false;
    Status st = tables::lock_record(closing.sums);
    if (st.ok()) st = sums.put("ZAMEK", Value(true));
    if (st.ok()) st = sums.flush();
    // Unlocks whether or not the write succeeded; the status is passed on only afterwards, so an
    // error leaves no lock behind.
    sums.unlock_all();
    TRYV(st);
    return true;
}

Result<std::vector<NumberUse>> number_uses(std::string_view table, std::string_view company, Month month,
                                           std::string_view number, uint32_t own_record) {
    std::vector<NumberUse> uses;
    const std::string mode = data::PARAM_KSND.get();
    if ((mode != "T" && mode != "R") || ALLTRIM(number).empty()) return uses;
    const std::string name = UPPER(table);
    tables::OpenTable rows = tables::open_table(name, LOWER(name) + "2", name + "_NRDOK");
    if (!rows) return uses;
    // The books differ in their fields; a negative index means the book lacks the field, and its
    // text is then left empty.
    const bool has_nip = rows->field_index("NR_IDENT") >= 0, has_name = rows->field_index("NAZWA") >= 0;
    const std::string wanted = ALLTRIM(number);
    const int last = month.number();
    // For March, "R" walks months 1, 2 and 3, while "T" walks only 3.
    for (int m = mode == "R" ? 1 : last; m <= last; ++m) {
        TRYV(dbf::for_each_row(*rows, "+" + std::string(company) + Month(m).key(), [&](dbf::Table&) {
            if (rows->recno() == own_record || ALLTRIM(rows->text("NUMER")) != wanted) return;
            const auto day = static_cast<int>(VAL(rows->text("DZIEN")).to_int());
            const auto date = Date::from_ymd(static_cast<int>(VAL(data::PARAM_ROK.get()).to_int()), m, day);
            // A day that makes no date in that month, such as 31 in April, gives ten blanks, and
            // the row is still listed.
            uses.push_back({date ? DTOC(*date) : std::string(10, ' '), has_nip ? ALLTRIM(rows->text("NR_IDENT")) : "",
                            has_name ? LEFT(ALLTRIM(rows->text("NAZWA")), 30) : ""});
        }));
    }
    return uses;
}

bool EWIDSPRAWDZNRDOKREC(std::string_view table, std::string_view company, Month month, std::string_view number,
                         Record& found) {
    const std::string name = UPPER(table);
    // The name also forms the index name, so anything but these four books is turned away before a
    // table is opened.
    if (name != "REJS" && name != "REJZ" && name != "OPER" && name != "EWID") return false;
    tables::OpenTable rows = tables::open_table(name, LOWER(name) + "2", name + "_NRDOK");
    if (!rows) return false;
    // Padding the number to its full width keeps "12" from matching "123".
    if (!rows->seek("+" + std::string(company) + month.key() + PADR(number, 20)).ok() || !rows->found()) return false;
    // Cleared only once a row is found, so on false the caller's record stays as it was.
    found.clear();
    for (const dbf::FieldDef& f : rows->structure()) found.set(LOWER(f.name), rows->get(f.name));
    return true;
}

}  // namespace tvx::ledger
