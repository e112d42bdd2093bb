// RYCZ_KSIEGUJ and the other changes of flat-rate record rows.
#include "ledger/record.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "base/xbase.h"
#include "ledger/errors.h"
#include "ledger/register_common.h"

namespace tvx::ledger {

using data::kRecordColumns;

// An unknown column number gives an empty name here, while field_slot below throws on an unknown
// name.
std::string_view record_field(int column) {
    const data::RecordColumn* c = data::record_column(column);
    return c ? c->field : std::string_view();
}

namespace {

size_t field_slot(std::string_view field) {
    for (size_t i = 0; i < kRecordColumns.size(); ++i)
        if (kRecordColumns[i].field == field) return i;
    // A field name of this room's own table, never from outside: a caller's
    // slip reaches the program's error handler rather than ending it.
    throw std::out_of_range("Nieznane pole ewidencji przychodów: " + std::string(field));
}

using Amounts = std::array<Decimal, data::kRecordColumnCount>;

// Index i follows kRecordColumns, the same order RyczEntry::amounts and add_amounts use, so the
// arrays can be passed around without field names.
Amounts amounts_of(const dbf::Table& ewid) {
    Amounts a;
    for (size_t i = 0; i < kRecordColumns.size(); ++i) a[i] = ewid.number(kRecordColumns[i].field);
    return a;
}

Decimal sum_of(const Amounts& a) {
    Decimal s;
    for (const Decimal& d : a) s += d;
    return s;
}

// Only whether sign is negative matters, not its size. Callers run open_month_totals first, so
// that the sums land in the right month.
Status add_amounts(Posting& p, const Amounts& a, int sign) {
    for (size_t i = 0; i < kRecordColumns.size(); ++i)
        TRYV(add_total(p, kRecordColumns[i].total, sign < 0 ? -a[i] : a[i]));
    return {};
}

}  // namespace

Decimal& RyczEntry::amount(std::string_view field) { return amounts[field_slot(field)]; }
const Decimal& RyczEntry::amount(std::string_view field) const { return amounts[field_slot(field)]; }

Decimal revenue_sum(const RyczEntry& e) { return sum_of(e.amounts); }
Decimal revenue_sum(const dbf::Table& ewid) { return sum_of(amounts_of(ewid)); }

// Gives an empty string for an acceptable number, a single space for one with a space inside, and
// otherwise the message to show. Outer spaces are trimmed first, so " 12 " passes while "1 2"
// gives " ". normalised relies on that one-space marker to choose its error.
std::string record_number_refusal(std::string_view number) {
    const std::string n = ALLTRIM(number);
    if (n.find(' ') != std::string::npos) return " ";
    const std::string_view p = reserved_prefix(n);
    if (p == "S-") return " Symbol dowodu (S-) jest zastrzezony dla faktur ";
    if (p == "F-") return " Symbol dowodu (F-) jest zastrzezony dla faktur VAT";
    if (p == "R-") return " Symbol dowodu (R-) jest zastrzezony dla rachunków uproszczonych ";
    if (p == "KF-") return " Symbol dowodu (KF-) jest zastrzezony dla faktur VAT korygujących ";
    if (p == "KR-") return " Symbol dowodu (KR-) jest zastrzezony dla rachunków uproszcz.koryg. ";
    if (p == "RS-") return " Symbol dowodu (RS-) jest zastrzezony dla sum z rejestru sprzedaży ";
    if (p == "RZ-") return " Symbol dowodu (RZ-) jest zastrzezony dla dokumentów z rejestru zakupu ";
    return {};
}

// A nonempty result means the row belongs to another register or to invoicing, and RYCZ_KSIEGUJ
// then refuses to change it. Any reserved prefix other than RS- and RZ- gets the invoice message.
std::string_view RYCZSYMBOLSYS(const dbf::Table& ewid) {
    if (ewid.eof()) return {};
    const std::string_view p = reserved_prefix(ewid.get("NUMER").text());
    if (p.empty()) return {};
    if (p == "RS-") return " Symbole RS- można modyfikować tylko w modyfikacji rejestru sprzedaży ";
    if (p == "RZ-") return " Symbole RZ- można modyfikować tylko w modyfikacji rejestru zakupu ";
    return " Symbole S-,F-,R-,KR- i KF- można modyfikować tylko w modyfikacji faktury ";
}

namespace {

Result<dbf::Table*> ewid_of(Books& books) { return books.table("EWID"); }

// What a change or a deletion reads of the row before it writes, checked
// again under the locks (another workstation may have changed it).
struct OldRow {
    uint32_t recno = 0;
    Month month;
    std::string company, tresc, number;
    Amounts amounts{};
    Decimal lp;

    // Reads whichever row the table stands on, so the caller must position it first.
    static OldRow of(const dbf::Table& ewid) {
        return {ewid.recno(),
                Month::from_key(ewid.get("MC").text()),
                ewid.get("FIRMA").text(),
                ewid.get("TRESC").text(),
                ewid.get("NUMER").text(),
                amounts_of(ewid),
                ewid.number("LP")};
    }
    // Compares every field, LP included: a row that was merely renumbered meanwhile counts as
    // changed too, because LP_after_change needs the ordinal the row really had before the change.
    friend bool operator==(const OldRow&, const OldRow&) = default;
};

constexpr int kAttempts = 5;
// Internal signal from lock_row that the row differs from what was read. The retry loops catch it
// and, after kAttempts tries, report kErrBusy instead.
constexpr int kStale = -1;

// Accepts the current row only if it is live, both by the table's deletion mark and by DEL, and
// belongs to the company in the context.
Status current_row(Books& books) {
    const dbf::Table& t = *TRY(ewid_of(books));
    if (t.eof() || t.bof() || t.deleted() || t.text("DEL") != "+" || t.get("FIRMA").text() != books.context().IDENT_FIR)
        return error(kErrNoRow, "Brak pozycji do zmiany");
    return {};
}

// Locks the table for new rows as well, since their ordinals depend on the neighbours. For an
// existing row it goes back to the record and compares it with the earlier reading; a difference
// ends the attempt before the caller reaches commit.
Status lock_row(Posting& p, const std::optional<OldRow>& old) {
    dbf::Table& t = *TRY(ewid_of(p.books()));
    TRYV(p.lock_table(t));
    if (!old) return {};
    TRYV(t.go_to(old->recno));
    TRYV(current_row(p.books()));
    if (!(OldRow::of(t) == *old)) return Error(kStale, "");
    return {};
}

Result<RyczEntry> normalised(const RyczEntry& in, const Context& ctx, Month month) {
    RyczEntry e = in;
    e.ZNUMER = LTRIM(e.ZNUMER);
    const int year = static_cast<int>(VAL(ctx.PARAM_ROK).to_int());
    const Decimal day = VAL(ALLTRIM(e.ZDZIEN));
    // Without a usable year or month the limit falls back to 31.
    const int last = year > 0 && !month.empty() ? Date::days_in_month(year, month.number()) : 31;
    // In a 30-day month "31" is refused, and so is "5.5", as it differs from its truncated value.
    if (day != day.trunc(0) || day < Decimal(1) || day > Decimal(last))
        return error(kErrInvalid, "Dzień " + ALLTRIM(e.ZDZIEN) + " nie należy do miesiąca");
    // Padding to two characters keeps text order equal to day order: " 5" sorts before "12".
    e.ZDZIEN = STR(day, 2);
    if (const std::string refused = record_number_refusal(e.ZNUMER); !refused.empty())
        return error(refused == " " ? kErrInvalid : kErrReserved,
                     refused == " " ? std::string("Numer dowodu nie może zawierać spacji") : refused);
    // A missing date becomes the posting day in the row's month; if those parts form no valid
    // date, it stays empty.
    if (e.ZDATAPRZY.empty()) {
        if (auto d = Date::from_ymd(year, month.number(), static_cast<int>(day.to_int()))) e.ZDATAPRZY = *d;
    }
    // The order matters: stock-taking is forced to "1" first, unknown codes then fall back to "1",
    // and last the partial sum is cleared unless the code is "2".
    if (is_stock_taking(e.ZNUMER)) e.ZZAPLATA = "1";
    if (e.ZZAPLATA != "1" && e.ZZAPLATA != "2" && e.ZZAPLATA != "3") e.ZZAPLATA = "1";
    if (e.ZZAPLATA != "2") e.ZKWOTA = Decimal();
    return e;
}

// One attempt at adding or changing a row, all within a single Posting. Description amounts and
// month totals are altered before the row is locked and checked, so a stale row must return before
// commit. A change keeps the old row's month, whatever month the context is on.
Result<uint32_t> post_once(Books& books, const RyczEntry& e, const std::optional<OldRow>& old) {
    const Context& ctx = books.context();
    dbf::Table& ewid = *TRY(ewid_of(books));
    const Month month = old ? old->month : ctx.MIESIAC;
    Posting p(books);

    // The description: the old row's revenue back, the new one's taken off.
    if (old) TRYV(move_running_amount(p, old->tresc, sum_of(old->amounts)));
    // Changing 100 to 150 under the same description moves its running amount by +100 and then
    // -150, a net -50.
    TRYV(move_running_amount(p, e.ZTRESC, -revenue_sum(e)));

    TRYV(open_month_totals(p, month));
    // The old number is in its stored form and the new one as entered, hence two different tests.
    // Rows caught by them stay out of the column totals, but a new one still counts in POZYCJE.
    if (old && !has_sort_character(old->number)) TRYV(add_amounts(p, old->amounts, -1));
    if (!is_stock_taking(e.ZNUMER)) TRYV(add_amounts(p, e.amounts, +1));
    if (!old) TRYV(add_total(p, "POZYCJE", Decimal(1)));

    TRYV(lock_row(p, old));
    uint32_t recno = 0;
    std::optional<PlannedLp> plan;
    bool reused = false;
    if (!old) {
        const int order = ewid.order();
        // Planned before the insert, because the plan looks for the new row's place among the rows
        // already there.
        plan = TRY(LP_plan_new(p, ewid, ctx.IDENT_FIR, month, e.ZDZIEN, stored_number(e.ZNUMER)));
        TRYV(ewid.set_order(order));
        const uint32_t count = ewid.reccount();
        recno = TRY(IFINS(p, ewid, month, Decimal()));
        // With 40 records before the insert, record 41 is appended but record 17 is a reused one.
        // The plan assumes the highest record number among equal keys, so it can't be relied on
        // for a reused record.
        reused = recno <= count;
        if (plan) TRYV(p.put(ewid, "LP", Value(plan->lp)));
    } else {
        recno = old->recno;
    }
    // The day and number go in before any renumbering, as the walk order may be built from them
    // and the walk starts from the row's new place.
    TRYV(p.put(ewid, "DZIEN", Value(e.ZDZIEN)));
    TRYV(p.put(ewid, "DATAPRZY", Value(e.ZDATAPRZY)));
    TRYV(p.put(ewid, "NUMER", Value(stored_number(e.ZNUMER))));
    TRYV(p.put(ewid, "TRESC", Value(e.ZTRESC)));
    for (size_t i = 0; i < kRecordColumns.size(); ++i) TRYV(p.put(ewid, kRecordColumns[i].field, Value(e.amounts[i])));
    TRYV(p.put(ewid, "UWAGI", Value(e.ZUWAGI)));
    TRYV(p.put(ewid, "ZAPLATA", Value(e.ZZAPLATA)));
    TRYV(p.put(ewid, "KWOTA", Value(e.ZKWOTA)));

    if (!old) {
        // The planned ordinal is final only for an appended row with nothing after it in scope;
        // otherwise the walk renumbers from the row onwards.
        if (!plan || plan->followers || reused) TRYV(LP_after_add(p, ewid, recno));
    } else {
        // The old ordinal shows which way the row moved. If row 2 now follows row 5, it takes 5
        // and the former 5, 4 and 3 become 4, 3 and 2.
        TRYV(LP_after_change(p, ewid, recno, old->lp));
    }
    // Renumbering moves the table's position, and callers expect it to end on the posted row.
    if (ewid.recno() != recno || ewid.eof()) TRYV(ewid.go_to(recno));
    TRYV(p.commit());
    return recno;
}

// The record that follows the current one in the ordinal walk, or 0.
Result<uint32_t> next_in_walk(Books& books) { return LP_next_in_walk(books, *TRY(ewid_of(books)), "EWID"); }

// Mirrors post_once for a deletion: totals first, then the lock and check, then the row itself.
// The following row has to be found before the removal, while the old one still marks the place.
Status remove_once(Books& books, const OldRow& old) {
    dbf::Table& ewid = *TRY(ewid_of(books));
    Posting p(books);
    TRYV(move_running_amount(p, old.tresc, sum_of(old.amounts)));
    TRYV(open_month_totals(p, old.month));
    if (!has_sort_character(old.number)) TRYV(add_amounts(p, old.amounts, -1));
    TRYV(add_total(p, "POZYCJE", Decimal(-1)));
    TRYV(lock_row(p, old));
    // The row after it is read under the book's lock: another
    // workstation's insert may have put one between them meanwhile.
    TRYV(ewid.go_to(old.recno));
    const uint32_t next = TRY(next_in_walk(books));
    TRYV(ewid.go_to(old.recno));
    TRYV(p.remove(ewid));
    // Removing 3 from 1 to 5 turns 4 into 3 and 5 into 4. A next of 0 changes nothing, and a next
    // outside the company's scope stops the walk at once.
    TRYV(LP_after_remove(p, ewid, next, old.company, old.month));
    TRYV(p.commit());
    if (next) return ewid.go_to(next);
    return ewid.seek("+" + old.company + old.month.key(), true);
}

}  // namespace

// Adds a row when entry.INS is set, otherwise changes the row the table stands on at the call, and
// returns its record number. Each attempt returns to that record and reads it afresh, so a retry
// works from current values.
Result<uint32_t> RYCZ_KSIEGUJ(Books& books, const RyczEntry& entry) {
    dbf::Table& ewid = *TRY(ewid_of(books));
    const uint32_t here = ewid.recno();
    auto once = [&]() -> Result<uint32_t> {
        std::optional<OldRow> old;
        if (!entry.INS) {
            TRYV(ewid.go_to(here));
            TRYV(current_row(books));
            if (RYCZSYMBOLSYS(ewid).size()) return error(kErrReserved, std::string(RYCZSYMBOLSYS(ewid)));
            old = OldRow::of(ewid);
        }
        const RyczEntry e = TRY(normalised(entry, books.context(), old ? old->month : books.context().MIESIAC));
        return post_once(books, e, old);
    };
    for (int attempt = 1;; ++attempt) {
        auto r = again_after_conflict(books.context(), once);
        if (r.ok() || r.error().code != kStale || attempt == kAttempts) {
            // EWID is made the selected area again on success and on failure alike.
            books.workspace().select(std::string_view("EWID"));
            if (!r.ok() && r.error().code == kStale)
                return error(kErrBusy, "Pozycja zmieniana jednocześnie na innym stanowisku");
            return r;
        }
    }
}

Status record_deletion_refusal(Books& books, Deletion kind) {
    TRYV(current_row(books));
    dbf::Table& ewid = *TRY(ewid_of(books));
    const std::string number = ewid.get("NUMER").text();
    const std::string_view prefix = reserved_prefix(number);
    if (TRY(month_closed(books, Month::from_key(ewid.get("MC").text())))) return closed_month();
    static constexpr std::string_view kSales =
        " Na dokumenty o symbolu RS- można wpływać tylko poprzez rejestr sprzedaży ";
    // This kind of deletion is just for RS- rows left without their source: it is refused while
    // the REJS record named by REJZID is live and its number matches, such as "15" for "RS-15". A
    // REJZID beyond the end of REJS counts as no source.
    if (kind == Deletion::CtrlDel) {
        const Decimal rejzid = ewid.number("REJZID");
        if (prefix != "RS-" || rejzid <= Decimal(0))
            return error(kErrCannotDelete, " Nie można usunąć tego dokumentu ");
        dbf::Table* rejs = TRY(books.table("REJS"));
        const auto r = static_cast<uint32_t>(rejzid.to_int());
        if (r <= rejs->reccount()) {
            TRYV(rejs->go_to(r));
            const bool live = !rejs->deleted() && rejs->text("DEL") == "+";
            if (live && ALLTRIM(rejs->get("NUMER").text()) == ALLTRIM(LTRIM(number).substr(3)))
                return error(kErrReserved, std::string(kSales));
        }
        return {};
    }
    if (prefix == "S-" || prefix == "R-" || prefix == "F-" || prefix == "KF-" || prefix == "KR-")
        return error(kErrReserved, " Symbole S-,F-,R-,KF- i KR- można wykasować tylko w opcji FAKTUROWANIE ");
    if (prefix == "RS-") return error(kErrReserved, std::string(kSales));
    if (prefix == "RZ-")
        return error(kErrReserved, " Na dokumenty o symbolu RZ- można wpływać tylko poprzez rejestr zakupu ");
    return {};
}

// The refusal check runs again in every attempt, since the row or its month may have changed
// between tries. lock_row then compares the row once more under the lock.
Status RYCZ_KASUJ(Books& books, Deletion kind) {
    dbf::Table& ewid = *TRY(ewid_of(books));
    const uint32_t here = ewid.recno();
    for (int attempt = 1;; ++attempt) {
        Status s = again_after_conflict(books.context(), [&]() -> Status {
            TRYV(ewid.go_to(here));
            TRYV(record_deletion_refusal(books, kind));
            TRYV(ewid.go_to(here));
            return remove_once(books, OldRow::of(ewid));
        });
        if (s.ok() || s.error().code != kStale) return s;
        if (attempt == kAttempts) return error(kErrBusy, "Pozycja zmieniana jednocześnie na innym stanowisku");
    }
}

Status RYCZ_PRZESUN(Books& books, int direction) {
    TRYV(current_row(books));
    dbf::Table& ewid = *TRY(ewid_of(books));
    const uint32_t recno = ewid.recno();
    return again_after_conflict(books.context(), [&]() -> Status {
        // An earlier attempt may have left the table on the neighbouring row, so each one starts
        // again from the remembered record, with a new Posting.
        TRYV(ewid.go_to(recno));
        Posting p(books);
        TRYV(LP_swap(p, ewid, direction));
        return p.commit();
    });
}

Record RYCZ_POBIERZDOK(const dbf::Table& ewid) {
    Record r;
    r.set("ID", ewid.get("ID"));
    r.set("DZIEN", ewid.get("DZIEN"));
    r.set("DATAPRZY", ewid.get("DATAPRZY"));
    r.set("NUMER", Value(shown_number(ewid.get("NUMER").text())));
    // rycz_entry_from_record reads amounts by the field names in kRecordColumns, so a column added
    // there has to be listed here as well.
    for (std::string_view f : {"TRESC", "HANDEL", "USLUGI", "PRODUKCJA", "RY20", "RY17", "RY10", "RYK07", "RYK08",
                               "RYK09", "RYK10", "UWAGI", "ZAPLATA", "KWOTA"})
        r.set(std::string(f), ewid.get(f));
    return r;
}

// Leaves INS at its default, so the caller decides between adding and changing. A blank payment
// code becomes "1", the same fallback normalised uses.
RyczEntry rycz_entry_from_record(const Record& d) {
    RyczEntry e;
    e.ZDZIEN = d.get("DZIEN").text();
    e.ZDATAPRZY = d.get("DATAPRZY").date();
    e.ZNUMER = RTRIM(shown_number(d.get("NUMER").text()));
    e.ZTRESC = RTRIM(d.get("TRESC").text());
    for (size_t i = 0; i < kRecordColumns.size(); ++i) e.amounts[i] = d.get(kRecordColumns[i].field).number();
    e.ZUWAGI = RTRIM(d.get("UWAGI").text());
    e.ZZAPLATA = RTRIM(d.get("ZAPLATA").text()).empty() ? "1" : RTRIM(d.get("ZAPLATA").text());
    e.ZKWOTA = d.get("KWOTA").number();
    return e;
}

}  // namespace tvx::ledger
