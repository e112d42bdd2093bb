// The asset tables, the card operations and the filter.
#include <algorithm>

#include "assets/assets.h"
#include "assets/errors.h"
#include "assets/tables.h"
#include "base/xbase.h"
#include "dbf/dbf.h"

namespace tvx::assets {
namespace detail {

namespace {

constexpr const char* kMonthFields[12] = {"MC01", "MC02", "MC03", "MC04", "MC05", "MC06",
                                          "MC07", "MC08", "MC09", "MC10", "MC11", "MC12"};

// Walks the live rows of an asset in the table's first order ("+" + ident
// leads its key).
template <class Fn>
Status each_row_of(dbf::Table& t, std::string_view ident, Fn&& fn) {
    const std::string prefix = "+" + std::string(ident);
    TRYV(t.set_order(1));
    TRYV(dbf::for_each_row(t, prefix, [&](dbf::Table&) { fn(t); }));
    return {};
}

}  // namespace

Result<dbf::Table*> table(ledger::Books& books, std::string_view alias) { return books.table(alias); }

// Copies the plan rows out with their record numbers, so a caller can go_to and rewrite or remove
// them after the walk over the index has ended.
Result<std::vector<StoredRow>> stored_rows(dbf::Table& amort, std::string_view ident) {
    std::vector<StoredRow> out;
    TRYV(each_row_of(amort, ident, [&](dbf::Table& t) { out.push_back({t.recno(), PlanRow::of(t)}); }));
    return out;
}

Result<std::vector<ValueChange>> stored_changes(dbf::Table& kartstmo, std::string_view ident) {
    std::vector<ValueChange> out;
    TRYV(each_row_of(kartstmo, ident, [&](dbf::Table& t) {
        out.push_back({t.recno(), t.date("DATA_MOD"), t.number("WART_MOD"), t.text("OPIS_MOD")});
    }));
    return out;
}

// Writes the plan figures into the row the table stands on and leaves DEL, FIRMA and IDENT alone,
// so it serves a freshly appended row as well as one that card_change rewrites. The caller has to
// position the table first.
Status put_row(ledger::Posting& p, dbf::Table& t, const PlanRow& r) {
    TRYV(p.put(t, "ROK", Value(STR(Decimal(r.ROK), 4))));
    TRYV(p.put(t, "WART_POCZ", Value(r.WART_POCZ)));
    TRYV(p.put(t, "PRZEL", Value(r.PRZEL)));
    TRYV(p.put(t, "WART_MOD", Value(r.WART_MOD)));
    TRYV(p.put(t, "WART_AKT", Value(r.WART_AKT)));
    TRYV(p.put(t, "UMORZ_AKT", Value(r.UMORZ_AKT)));
    TRYV(p.put(t, "STAWKA", Value(r.STAWKA)));
    TRYV(p.put(t, "WSPDEG", Value(r.WSPDEG)));
    TRYV(p.put(t, "LINIOWO", Value(r.LINIOWO)));
    TRYV(p.put(t, "DEGRES", Value(r.DEGRES)));
    for (size_t i = 0; i < 12; ++i) TRYV(p.put(t, kMonthFields[i], Value(r.MC[i])));
    TRYV(p.put(t, "ODPIS_ROK", Value(r.ODPIS_ROK)));
    return p.put(t, "ODPIS_SUM", Value(r.ODPIS_SUM));
}

Status append_rows(ledger::Posting& p, dbf::Table& t, std::string_view ident, const std::vector<PlanRow>& rows,
                   size_t from, std::string_view line, const Progress& progress) {
    const std::string company = p.books().context().IDENT_FIR;
    for (size_t i = from; i < rows.size(); ++i) {
        if (progress) progress(std::string(line) + std::to_string(rows[i].ROK));
        TRY(p.append(t));
        // "+" and the ident are what each_row_of searches by, so a row stored without them would
        // not be found as part of the plan.
        TRYV(p.put(t, "DEL", Value("+")));
        TRYV(p.put(t, "FIRMA", Value(company)));
        TRYV(p.put(t, "IDENT", Value(std::string(ident))));
        TRYV(put_row(p, t, rows[i]));
    }
    return {};
}

// Keeps the row of `year` itself and drops the later ones: with rows 2023 to 2027 and year 2025,
// 2026 and 2027 go. The rows are read into a list first because the loop moves the table and
// removes records.
Status remove_rows_after(ledger::Posting& p, dbf::Table& t, std::string_view ident, int year) {
    const auto rows = TRY(stored_rows(t, ident));
    bool locked = false;
    for (const StoredRow& r : rows) {
        if (r.row.ROK <= year) continue;
        // The table lock is taken at the first row to go, so a plan with nothing after `year`
        // needs no lock.
        if (!locked) {
            TRYV(p.lock_table(t));
            locked = true;
        }
        TRYV(t.go_to(r.recno));
        TRYV(p.remove(t));
    }
    return {};
}

}  // namespace detail

using detail::table;

// Opens the three tables up front, so a table that cannot be opened stops the operation before its
// posting has begun.
Status open_asset_tables(ledger::Books& books) {
    for (std::string_view alias : {"KARTSTMO", "AMORT", "KARTST"}) TRY(books.table(alias));
    return {};
}

Result<std::vector<uint32_t>> card_list(ledger::Books& books, const Record* filter) {
    dbf::Table* t = TRY(table(books, "KARTST"));
    const std::string prefix = "+" + books.context().IDENT_FIR;
    std::vector<uint32_t> out;
    TRYV(t->set_order(1));
    TRYV(dbf::for_each_row(*t, prefix, [&](dbf::Table&) {
        if (filter == nullptr || filter_passes(*filter, Card::of(*t))) out.push_back(t->recno());
    }));
    return out;
}

// Turns a remembered record number back into a card. The row may have been removed since the
// number was listed, so range, end of file, deletion, mark and company are tested, and failing one
// of them gives kErrNoCard.
Result<Card> read_card(ledger::Books& books, uint32_t recno) {
    dbf::Table* t = TRY(table(books, "KARTST"));
    if (recno == 0 || recno > t->reccount()) return error(kErrNoCard, "Brak karty środka trwałego");
    TRYV(t->go_to(recno));
    if (t->eof() || t->deleted() || t->text("DEL") != "+" || t->get("FIRMA").text() != books.context().IDENT_FIR)
        return error(kErrNoCard, "Brak karty środka trwałego");
    return Card::of(*t);
}

// Finds a card by its number and returns 0 when there is none. The order that was active is put
// back after the seek. Company and mark are not looked at here; read_card checks them.
Result<uint32_t> card_recno(ledger::Books& books, int rec_no) {
    dbf::Table* t = TRY(table(books, "KARTST"));
    const int order = t->order();
    TRYV(t->set_order("kartst1"));
    // The key is the number right-aligned to five places, the same text that Card::IDENT gives.
    TRYV(t->seek(STR(Decimal(rec_no), 5)));
    const uint32_t found = t->found() ? t->recno() : 0;
    TRYV(t->set_order(order));
    return found;
}

Result<std::vector<PlanRow>> plan_rows(ledger::Books& books, std::string_view ident) {
    dbf::Table* amort = TRY(table(books, "AMORT"));
    const auto stored = TRY(detail::stored_rows(*amort, ident));
    std::vector<PlanRow> out;
    out.reserve(stored.size());
    for (const auto& s : stored) out.push_back(s.row);
    return out;
}

Result<std::vector<ValueChange>> value_changes(ledger::Books& books, std::string_view ident) {
    dbf::Table* t = TRY(table(books, "KARTSTMO"));
    return detail::stored_changes(*t, ident);
}

namespace {

// The fields both the new and the changed card write.
Status put_common(ledger::Posting& p, dbf::Table& t, const Card& c) {
    TRYV(p.put(t, "NREWID", Value(UPPER(c.NREWID))));
    TRYV(p.put(t, "NAZWA", Value(UPPER(c.NAZWA))));
    TRYV(p.put(t, "KRST", Value(UPPER(c.KRST))));
    TRYV(p.put(t, "OPIS", Value(c.OPIS)));
    TRYV(p.put(t, "NR_OT", Value(c.NR_OT)));
    TRYV(p.put(t, "DOWOD_ZAK", Value(c.DOWOD_ZAK)));
    TRYV(p.put(t, "ZRODLO", Value(c.ZRODLO)));
    TRYV(p.put(t, "WLASNOSC", Value(ALLTRIM(c.WLASNOSC))));
    TRYV(p.put(t, "PRZEZNACZ", Value(ALLTRIM(c.PRZEZNACZ))));
    TRYV(p.put(t, "VATZAKUP", Value(c.VATZAKUP)));
    TRYV(p.put(t, "VATODLI", Value(c.VATODLI)));
    return p.put(t, "VATKOROKR", Value(Decimal(c.VATKOROKR)));
}

}  // namespace

// Stores a new card and its plan in one posting. REC_NO is assigned here and written back into the
// caller's card. The ident that ties the plan rows to the card is built from it, so the number has
// to be set before append_rows runs.
Result<uint32_t> card_add(ledger::Books& books, Card& c, const Progress& progress) {
    TRYV(check_card(c, true));
    TRYV(open_asset_tables(books));
    dbf::Table& kartst = *TRY(books.table("KARTST"));
    dbf::Table& amort = *TRY(books.table("AMORT"));
    // The plan first: a card whose plan cannot end is refused before
    // anything is written.
    std::vector<PlanRow> rows;
    // A rate of zero means no plan: rows stays empty and append_rows adds nothing.
    if (c.STAWKA > Decimal(0)) rows = TRY(plan(new_card_plan(c)));
    ledger::Posting p(books);
    // The lock comes before the highest number is read, since otherwise two stations could read
    // the same number and give it to two cards.
    TRYV(p.lock_table(kartst));
    const int order = kartst.order();
    TRYV(kartst.set_order("kartst1"));
    TRYV(kartst.go_bottom());
    // The last row in number order holds the highest number: 41 there gives 42, and an empty table
    // gives 1.
    c.REC_NO = static_cast<int>((kartst.eof() ? Decimal(0) : kartst.number("REC_NO")).to_int()) + 1;
    TRYV(kartst.set_order(order));
    const uint32_t recno = TRY(p.append(kartst));
    TRYV(p.put(kartst, "DEL", Value("+")));
    TRYV(p.put(kartst, "FIRMA", Value(books.context().IDENT_FIR)));
    TRYV(p.put(kartst, "REC_NO", Value(Decimal(c.REC_NO))));
    TRYV(detail::append_rows(p, amort, c.IDENT(), rows, 0, "Dopisuję rok ", progress));
    TRYV(kartst.go_to(recno));
    TRYV(put_common(p, kartst, c));
    TRYV(p.put(kartst, "DATA_ZAK", Value(c.DATA_ZAK)));
    TRYV(p.put(kartst, "WARTOSC", Value(c.WARTOSC)));
    // Method J writes the whole value off at once, so its relief is stored as zero; new_card_plan
    // leaves the relief out for J as well.
    TRYV(p.put(kartst, "WART_ULG", Value(ALLTRIM(c.SPOSOB) == "J" ? Decimal(0) : c.WART_ULG)));
    TRYV(p.put(kartst, "SPOSOB", Value(ALLTRIM(c.SPOSOB))));
    TRYV(p.put(kartst, "STAWKA", Value(c.STAWKA)));
    TRYV(p.put(kartst, "WSPDEG", Value(c.WSPDEG)));
    TRYV(p.commit());
    return recno;
}

// Changes the descriptive fields and the disposal of a card. The purchase date, value, relief,
// method and rate in `entry` are not written, so the plan is not calculated anew but merely cut
// short at a disposal.
Status card_change(ledger::Books& books, uint32_t recno, const Card& entry) {
    TRYV(open_asset_tables(books));
    const Card stored = TRY(read_card(books, recno));
    if (stored.disposed()) return error(kErrDisposed, std::string(kMsgDisposed));
    Card c = entry;
    // A sale date replaces the liquidation date, so the plan cut below needs to look at DATA_LIK
    // alone.
    if (!c.DATA_SPRZ.empty()) c.DATA_LIK = c.DATA_SPRZ;
    else c.VATSPRZ = " ";
    TRYV(check_card(c, false));
    dbf::Table& kartst = *TRY(books.table("KARTST"));
    dbf::Table& amort = *TRY(books.table("AMORT"));
    ledger::Posting p(books);
    if (stored.STAWKA > Decimal(0) && !c.DATA_LIK.empty()) {
        const int year = c.DATA_LIK.year();
        const auto rows = TRY(detail::stored_rows(amort, stored.IDENT()));
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.row.ROK == year; });
        if (it != rows.end()) {
            PlanRow row = it->row;
            // The disposal month keeps its amount and the later ones become zero. For a disposal
            // on 15 June, July to December are cleared; with 100.00 a month from January the year
            // sums to 600.00, and with UMORZ_AKT at 2000.00 ODPIS_SUM becomes 2600.00. In December
            // the loop does not run.
            for (int m = c.DATA_LIK.month() + 1; m <= 12; ++m) row.MC[static_cast<size_t>(m - 1)] = Decimal(0);
            row.ODPIS_ROK = Decimal(0);
            for (const Decimal& m : row.MC) row.ODPIS_ROK += m;
            row.ODPIS_SUM = row.UMORZ_AKT + row.ODPIS_ROK;
            TRYV(amort.go_to(it->recno));
            TRYV(detail::put_row(p, amort, row));
            TRYV(detail::remove_rows_after(p, amort, stored.IDENT(), year));
        }
    }
    TRYV(kartst.go_to(recno));
    TRYV(put_common(p, kartst, c));
    TRYV(p.put(kartst, "DATA_SPRZ", Value(c.DATA_SPRZ)));
    TRYV(p.put(kartst, "VATSPRZ", Value(c.VATSPRZ)));
    TRYV(p.put(kartst, "DATA_LIK", Value(c.DATA_LIK)));
    TRYV(p.put(kartst, "NR_LT", Value(c.DATA_LIK.empty() ? std::string() : c.NR_LT)));
    return p.commit();
}

Status card_delete(ledger::Books& books, uint32_t recno) {
    TRYV(open_asset_tables(books));
    const Card card = TRY(read_card(books, recno));
    dbf::Table& kartst = *TRY(books.table("KARTST"));
    dbf::Table& amort = *TRY(books.table("AMORT"));
    dbf::Table& kartstmo = *TRY(books.table("KARTSTMO"));
    ledger::Posting p(books);
    // Plan rows and value changes go in the same posting as the card, found by the ident of the
    // stored card, so that they do not stay behind under a card number that is gone.
    for (const auto& r : TRY(detail::stored_rows(amort, card.IDENT()))) {
        TRYV(amort.go_to(r.recno));
        TRYV(p.remove(amort));
    }
    for (const auto& ch : TRY(detail::stored_changes(kartstmo, card.IDENT()))) {
        TRYV(kartstmo.go_to(ch.recno));
        TRYV(p.remove(kartstmo));
    }
    TRYV(kartst.go_to(recno));
    TRYV(p.remove(kartst));
    return p.commit();
}

// ---- the filter -------------------------------------------------------------

Record KARTST_FILTR_CZYSTY() {
    // Blank dates and blank texts switch their tests off in filter_passes, and "W" matches neither
    // "A" nor "Z" there, so this filter lets cards of both kinds through.
    return Record{{"DataPrzyOd", Date()}, {"DataPrzyDo", Date()}, {"NrEwid", SPACE(10)}, {"Nazwa", SPACE(40)},
                  {"KST", SPACE(8)},      {"Rodzaj", "W"},        {"DataLikOd", Date()}, {"DataLikDo", Date()}};
}

// The tests are joined by AND: the first one that fails rejects the card, and a blank criterion is
// skipped. Both ends of a date range are included.
bool filter_passes(const Record& f, const Card& c) {
    const Date from = f.get("DataPrzyOd").date(), to = f.get("DataPrzyDo").date();
    if (!from.empty() && c.DATA_ZAK < from) return false;
    if (!to.empty() && c.DATA_ZAK > to) return false;
    const std::string nrewid = ALLTRIM(f.get("NrEwid").text()), nazwa = ALLTRIM(f.get("Nazwa").text());
    const std::string kst = ALLTRIM(f.get("KST").text());
    // NrEwid and Nazwa match anywhere in the field, KST just at its start: "49" accepts "491" but
    // not "149".
    if (!nrewid.empty() && AT(nrewid, c.NREWID) == 0) return false;
    if (!nazwa.empty() && AT(nazwa, c.NAZWA) == 0) return false;
    if (!kst.empty() && c.KRST.compare(0, kst.size(), kst) != 0) return false;
    const std::string kind = ALLTRIM(f.get("Rodzaj").text());
    if (kind == "A" && c.disposed()) return false;
    if (kind == "Z" && !c.disposed()) return false;
    const Date lik_from = f.get("DataLikOd").date(), lik_to = f.get("DataLikDo").date();
    // Either date may satisfy the bound, the liquidation or the sale. A card with both dates empty
    // fails as soon as a bound is set.
    if (!lik_from.empty() &&
        !((!c.DATA_LIK.empty() && c.DATA_LIK >= lik_from) || (!c.DATA_SPRZ.empty() && c.DATA_SPRZ >= lik_from)))
        return false;
    if (!lik_to.empty() &&
        !((!c.DATA_LIK.empty() && c.DATA_LIK <= lik_to) || (!c.DATA_SPRZ.empty() && c.DATA_SPRZ <= lik_to)))
        return false;
    return true;
}

}  // namespace tvx::assets
