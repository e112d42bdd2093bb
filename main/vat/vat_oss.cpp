/*
 * Reads one-stop-shop register rows into records, sums them for the sections of the VIU-DO return,
 * and writes or deletes register and correction rows. REJESTROSSDANE produces the list that the
 * section functions take, and OSSKOREKTYVIU_DODANE the corrections; viudo_record joins both into
 * the return. The section functions work on those records and not on the tables, so the rows must
 * be loaded first. Writing goes through write_row, which takes the lock, puts the fields, commits
 * and unlocks.
 */
#include "vat/vat_oss.h"

#include <algorithm>

#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"

namespace tvx::vat {
namespace {

// Fixes the rate at two decimals so that equal rates share one key: 8 gives "8.00" and 5.5 gives
// "5.50". REJESTROSSDANESUMRAP turns the key back into a number with VAL.
std::string rate_key(const Decimal& rate) { return ALLTRIM(STR(rate, 5, 2)); }

// A caller's lock function decides alone how to wait. Without one the lock is tried once, and a
// table opened exclusively needs none.
Status lock_row(dbf::Table& t, const RecordLock& lock) {
    if (lock) return lock(t);
    if (t.exclusive() || t.lock_record(t.recno())) return {};
    return Error(kErrOssTable, "Rekord zbioru " + t.path().filename().string() + " jest zajęty");
}

// Appends when recno is 0, otherwise moves to the row and locks it. Either way the current record
// is the target of the puts, and its number is returned.
Result<uint32_t> write_row(dbf::Table& t, uint32_t recno, const Record& fields, const RecordLock& lock) {
    if (recno == 0) {
        if (!t.exclusive() && !t.lock_append())
            return Error(kErrOssTable, "Zbiór " + t.path().filename().string() + " jest zajęty");
        TRYV(t.append_blank());
    } else {
        TRYV(t.go_to(recno));
        TRYV(lock_row(t, lock));
    }
    const uint32_t at = t.recno();
    Status st;
    for (const auto& [name, value] : fields) {
        // Names the table has no field for are passed over, so a record may carry more than the
        // table stores.
        if (t.field_index(name) < 0) continue;
        st = t.put(name, value);
        if (!st.ok()) break;
    }
    if (st.ok()) st = t.commit();
    // The locks are released before the status is examined; returning on the error first would
    // leave the row locked.
    t.unlock_all();
    TRYV(st);
    return at;
}

// Relies on a key that is not there yet reading as zero, since the sums below start from empty
// records.
void add(Record& r, const char* key, const Value& v) { r[key] = Value(r.get(key).number() + v.number()); }

}  // namespace

Record oss_row_record(const dbf::Table& t, int year) {
    Record r;
    const int month = static_cast<int>(VAL(t.text("MC")).to_int());
    const int day = static_cast<int>(VAL(t.text("DZIEN")).to_int());
    // A day that does not exist, such as 31 in month 2, yields no date; the row is still returned,
    // with an empty one.
    const auto date = Date::from_ymd(year, month, day);
    r.set("data", date ? Value(*date) : Value(Date()));
    r.set("dzien", Value(ALLTRIM(t.text("DZIEN"))));
    for (const char* f : {"NRDOK", "TOWAR", "KRAJ", "STAWKARD"}) r.set(LOWER(f), Value(ALLTRIM(t.text(f))));
    r.set("stawkardp", Value(t.text("STAWKARD") == "O" ? "Obniżona" : "Podstawowa"));
    for (const char* f : {"STAWKA", "NETTOEUR", "VATEUR", "KURS", "NETTOPLN", "KOSZTY"})
        r.set(LOWER(f), Value(t.number(f)));
    const Date paid = t.date("DATAPLAT");
    r.set("dataplat", Value(paid.empty() ? std::string() : DTOC(paid)));
    r.set("zaplata", Value(t.number("ZAPLATA")));
    // Date and amount share one cell on two lines; a row without a payment date gives an empty
    // text even when ZAPLATA holds an amount.
    r.set("datakwotaplat", Value(paid.empty() ? std::string() : DTOC(paid) + "\n" + KWOTA(t.number("ZAPLATA"), 1, 2)));
    r.set("zaliczka", Value(t.number("ZALICZKA")));
    for (const char* f : {"INFO", "NRZAMOW", "NRZWROT"}) r.set(LOWER(f), Value(ALLTRIM(t.text(f))));
    r.set("nettozw", Value(t.number("NETTOZW")));
    r.set("vatzw", Value(t.number("VATZW")));
    for (const char* f : {"WALUTA", "RODZDOST", "KRAJDZ", "NR_IDVAT", "NR_IDPOD", "SEKCJAC"})
        r.set(LOWER(f), Value(ALLTRIM(t.text(f))));
    return r;
}

Result<List> REJESTROSSDANE(dbf::Table& t, std::string_view company_key, int month, bool monthly, int year) {
    // Integer division finds the quarter's first month: month 5 gives 4 / 3 * 3 + 1 = 4, so the
    // range is 4 to 6.
    const int first = monthly ? month : (month - 1) / 3 * 3 + 1;
    const int last = monthly ? month : first + 2;
    const std::string firma = RTRIM(company_key);
    List rows;
    // In key order: company, month, day, number.
    std::vector<std::pair<std::string, uint32_t>> keys;
    // Order 0 walks by record number, so the result does not depend on an index; the sort below
    // restores the key order.
    TRYV(t.set_order(0));
    for (uint32_t r = 1; r <= t.reccount(); ++r) {
        TRYV(t.go_to(r));
        if (t.deleted() || t.text("FIRMA") != firma) continue;
        const int m = static_cast<int>(VAL(t.text("MC")).to_int());
        if (m < first || m > last) continue;
        // Month and day are padded on the left to two characters, because the key is compared as
        // text: " 5" sorts before "10", while a bare "5" would sort after it.
        keys.push_back({STR(Decimal(m), 2) + PADL(ALLTRIM(t.text("DZIEN")), 2) + t.text("NRDOK"), r});
    }
    std::stable_sort(keys.begin(), keys.end());
    for (const auto& [key, r] : keys) {
        // The rows are fetched a second time by number, since the first pass kept just their keys.
        TRYV(t.go_to(r));
        Record row = oss_row_record(t, year);
        row.set("recno", Value(static_cast<long long>(r)));
        rows.push_back(Value(std::move(row)));
    }
    return rows;
}

Record REJESTROSSDANESUM(const List& rows, bool only_c2) {
    Record sums;
    for (const Value& v : rows) {
        const Record& r = v.record();
        if (only_c2 && r.get("sekcjac").text() == "3") continue;
        // Indexing creates the missing level, so country, kind and rate come into being with their
        // first row.
        Record& kinds = sums[r.get("kraj").text()].record();
        Record& rates = kinds[r.get("rodzdost").text()].record();
        Record& s = rates[rate_key(r.get("stawka").number())].record();
        // The kind of rate comes from the first row of the group and must be set before the sums
        // are added, as they make the record non-empty.
        if (s.empty()) {
            s.set("stawkard", r.get("stawkard"));
            s.set("stawkardp", r.get("stawkardp"));
        }
        for (const char* k : {"nettoeur", "vateur", "nettopln", "nettozw", "vatzw"}) add(s, k, r.get(k));
    }
    return sums;
}

List REJESTROSSDANESUMRAP(const Record& sums) {
    List out;
    for (const auto& [country, kinds] : sums)
        for (const auto& [kind, rates] : kinds.record())
            for (const auto& [rate, s] : rates.record()) {
                Record r{
                    {"kraj", country}, {"krajnazwa", KRAJUENAZWA(country)}, {"rodzdost", kind}, {"stawka", VAL(rate)}};
                // The sums and the rate marks are laid over the four group fields, giving one flat
                // record per country, kind and rate.
                for (const auto& [k, v] : s.record()) r.set(k, v);
                out.push_back(Value(std::move(r)));
            }
    return out;
}

Record OSSSEKCJAC3DANE(const List& rows) {
    Record c3;
    for (const Value& v : rows) {
        const Record& r = v.record();
        if (r.get("sekcjac").text() != "3") continue;
        Record row;
        for (const char* k : {"krajdz", "nr_idvat", "nr_idpod", "rodzdost", "stawkard", "stawka", "nettoeur", "vateur"})
            row.set(k, r.get(k));
        // The country of taxation becomes the key and is therefore not among the copied fields;
        // krajdz, the place of establishment, stays in the row.
        c3[r.get("kraj").text()].list().push_back(Value(std::move(row)));
    }
    return c3;
}

Result<Record> OSSKOREKTYVIU_DODANE(dbf::Table& t, std::string_view company_key, int quarter) {
    Record c5;
    TRYV(t.set_order(0));
    for (uint32_t r = 1; r <= t.reccount(); ++r) {
        TRYV(t.go_to(r));
        if (t.deleted() || t.text("FIRMA") != RTRIM(company_key) || VAL(t.text("KWARTAL")).to_int() != quarter)
            continue;
        // ROKKOR and KWARTKOR name the period being corrected, whereas KWARTAL, tested above, is
        // the quarter whose return carries the correction.
        c5[ALLTRIM(t.text("KRAJ"))].list().push_back(Value(Record{
            {"rok", ALLTRIM(t.text("ROKKOR"))}, {"kwartal", VAL(t.text("KWARTKOR"))}, {"kwota", t.number("KWOTA")}}));
    }
    return c5;
}

Record OSSSEKCJAC6DANE(const List& rows, const Record& corrections, Decimal& total) {
    Record c6;
    for (const Value& v : rows) {
        const Record& r = v.record();
        add(c6, r.get("kraj").text().c_str(), r.get("vateur"));
    }
    for (const auto& [country, list] : corrections) {
        // A country with corrections but no sales this quarter still needs a balance, which starts
        // at zero.
        if (!c6.has(country)) c6.set(country, Value(Decimal()));
        for (const Value& c : list.list()) add(c6, country.c_str(), c.record().get("kwota"));
    }
    total = Decimal();
    // Balances of 100 and -30 give a total of 100, not 70.
    for (const auto& [country, balance] : c6)
        if (balance.number().sign() > 0) total += balance.number();
    return c6;
}

Record viudo_record(const List& rows, const Record& corrections, const Record& firma, const ViudoDialog& d,
                    std::string_view year, int quarter, std::string_view office) {
    Record r;
    r.set("data_wypelnienia", Value(d.filled));
    r.set("rok", Value(std::string(year)));
    r.set("kwartal", Value(quarter));
    r.set("kod_urzedu", Value(std::string(office)));
    r.set("firma", Value(firma));
    r.set("cel", Value(d.cel));
    r.set("okres_od", Value(d.from));
    r.set("okres_do", Value(d.to));
    // Sections C2 and C3 part the same rows by sekcjac: "3" goes to C3, anything else to C2, so no
    // row is in both.
    r.set("sekcja_c2", Value(REJESTROSSDANESUM(rows, true)));
    r.set("sekcja_c3", Value(OSSSEKCJAC3DANE(rows)));
    r.set("sekcja_c5", Value(corrections));
    Decimal total;
    // This call fills total as a side effect, so it has to come before suma_vat is set.
    r.set("sekcja_c6", Value(OSSSEKCJAC6DANE(rows, corrections, total)));
    r.set("suma_vat", Value(total));
    return r;
}

std::string viudo_file_base(std::string_view year, int quarter) {
    return NORMALIZUJNAZWE("VIUDO_" + ALLTRIM(year) + "_" + std::to_string(quarter) + "KW");
}

bool oss_day_valid(int day, int month, int year) {
    const auto first = Date::from_ymd(year, month, 1);
    // An impossible month gives no first day and the answer is false before LASTDAYOM is asked.
    // Day 29 of month 2 passes in 2024 and fails in 2023.
    return first && day >= 1 && day <= LASTDAYOM(*first);
}

RateProposal oss_rate_proposal(const Record& rates, std::string_view kind) {
    RateProposal p;
    if (kind == "P") {
        p.rate = rates.get("a").number();
        return p;
    }
    for (char c : {'b', 'c', 'd'}) {
        const Decimal v = rates.get(std::string(1, c)).number();
        // The record's lower-case key becomes the upper-case letter offered to the user, 'b'
        // giving 'B'.
        if (!v.is_zero()) p.choices.push_back({static_cast<char>(c - 'a' + 'A'), v});
    }
    // A single candidate is proposed outright. With several the rate stays unset and choices holds
    // them; with none both stay empty.
    if (p.choices.size() == 1) {
        p.rate = p.choices.front().second;
        p.choices.clear();
    }
    return p;
}

// Net 100.10 at rate 21 gives 21.021, rounded to 21.02.
Decimal oss_tax(const Decimal& net, const Decimal& rate) {
    return _ROUND(Decimal::divide(net * rate, Decimal(100), 6), 2);
}
Decimal oss_pln(const Decimal& net, const Decimal& kurs) { return _ROUND(net * kurs, 2); }

std::optional<std::string> oss_establishment_check(std::string_view section, std::string_view country) {
    const std::string c = ALLTRIM(country);
    if (section == "3" && !KRAJUE(c)) return std::string("Wpisz kod kraju Unii Europejskiej");
    if (section != "3" && !c.empty()) return std::string("Państwo prowadzenia działalności tylko dla sekcji C.3");
    return std::nullopt;
}

Result<uint32_t> oss_write_row(dbf::Table& t, uint32_t recno, const Record& fields, std::string_view company_key,
                               int month, const RecordLock& lock) {
    // Works on a copy, in which the company and month given here replace whatever the caller put
    // under FIRMA and MC.
    Record all = fields;
    all.set("FIRMA", Value(std::string(company_key)));
    all.set("MC", Value(STR(Decimal(month), 2)));
    // A new row must be marked live; an existing one keeps the mark it has unless fields brings
    // its own.
    if (recno == 0) all.set("DEL", Value("+"));
    return write_row(t, recno, all, lock);
}

Status oss_delete_row(dbf::Table& t, uint32_t recno, const RecordLock& lock) {
    TRYV(t.go_to(recno));
    TRYV(lock_row(t, lock));
    Status st = t.delete_record();
    // The deletion is committed while the lock is still held, and the unlock runs whether or not
    // it succeeded.
    if (st.ok()) st = t.commit();
    t.unlock_all();
    return st;
}

Result<uint32_t> viudokor_write_row(dbf::Table& t, uint32_t recno, const Record& fields, std::string_view company_key,
                                    int quarter, const RecordLock& lock) {
    Record all = fields;
    all.set("FIRMA", Value(std::string(company_key)));
    all.set("KWARTAL", Value(std::to_string(quarter)));
    return write_row(t, recno, all, lock);
}

}  // namespace tvx::vat
