// OPER_KSIEGUJ and the other changes of ledger rows.
#include <array>
#include <optional>

#include "base/codec.h"
#include "base/xbase.h"
#include "data/book_columns.h"
#include "ledger/ledger.h"
#include "ledger/register_common.h"
#include "ledger/settlements.h"

namespace tvx::ledger {
namespace {

using data::kLedgerColumns;
using Amounts = std::array<Decimal, kLedgerColumns.size()>;

// The amounts a ledger row carries into the month totals, in the order of
// data::kLedgerColumns.
Amounts amounts_of(const OperEntry& e) {
    return {e.ZWYR_TOW, e.ZUSLUGI, e.ZZAKUP, e.ZUBOCZNE, e.ZWYNAGR_G, e.ZWYDATKI, e.ZPUSTA};
}

Amounts amounts_of(const dbf::Table& oper) {
    Amounts a;
    for (size_t i = 0; i < kLedgerColumns.size(); ++i) a[i] = oper.number(kLedgerColumns[i].field);
    return a;
}

Status add_amounts(Posting& p, const Amounts& a, int sign) {
    for (size_t i = 0; i < kLedgerColumns.size(); ++i)
        TRYV(add_total(p, kLedgerColumns[i].total, sign < 0 ? -a[i] : a[i]));
    return {};
}

}  // namespace

Result<bool> find_description(Books& books, std::string_view description) {
    const std::string t = ALLTRIM(description);
    if (t.empty()) return false;
    dbf::Table& tr = *TRY(books.tresc());
    const int width = tr.structure()[static_cast<size_t>(tr.field_index("TRESC"))].width;
    const std::string company = books.context().IDENT_FIR;
    TRYV(tr.set_order("tresc"));
    // The whole padded key first: the description equal to the text.
    TRYV(tr.seek("+" + company + PADR(t, width)));
    if (tr.found()) return true;
    // A document keeps 30 characters of a longer catalogue description: the
    // first row whose first 30 characters are the text.  Rows beginning
    // with the text are together in the catalogue's order.
    TRYV(tr.seek("+" + company + t, true));
    while (!tr.eof()) {
        const std::string row = tr.text("TRESC");
        if (tr.text("DEL") != "+" || tr.text("FIRMA") != RTRIM(company) || row.compare(0, t.size(), t) != 0) break;
        if (ALLTRIM(LEFT(row, kDescriptionShown)) == t) return true;
        TRYV(tr.skip(1));
    }
    return false;
}

Status move_running_amount(Posting& p, std::string_view text, const Decimal& delta) {
    if (delta.is_zero()) return {};
    if (!TRY(find_description(p.books(), text))) return {};
    dbf::Table& tr = *TRY(p.books().tresc());
    TRYV(p.lock_record(tr));
    return p.put(tr, "STAN", Value(tr.number("STAN") + delta));
}

Status KONTRAPP(Posting& p, const Contractor& c) {
    const Context& ctx = p.books().context();
    if (ctx.PARAM_AUT != "T" || ALLTRIM(c.NAZWA).empty()) return {};
    dbf::Table& k = *TRY(p.books().kontr());
    TRYV(k.set_order("kontr"));
    const std::string key = "+" + ctx.IDENT_FIR + PADR(c.NAZWA, 15) + PADR(c.ADRES, 15);
    TRYV(k.seek(key));
    if (k.found()) return {};
    TRY(p.app(k));
    TRYV(p.put(k, "FIRMA", Value(ctx.IDENT_FIR)));
    TRYV(p.put(k, "NAZWA", Value(c.NAZWA)));
    TRYV(p.put(k, "ADRES", Value(c.ADRES)));
    TRYV(p.put(k, "NR_IDENT", Value(c.NR_IDENT)));
    TRYV(p.put(k, "EXPORT", Value(c.EXPORT)));
    TRYV(p.put(k, "UE", Value(c.UE)));
    TRYV(p.put(k, "KRAJ", Value(c.KRAJ)));
    return k.set_order(1);
}

Result<Decimal> next_rec_no(Posting& p, dbf::Table& oper) {
    TRYV(p.lock_table(oper));
    const int order = oper.order();
    TRYV(oper.set_order("oper1"));
    TRYV(oper.go_bottom());
    const Decimal n = (oper.eof() ? Decimal(0) : oper.number("REC_NO")) + 1;
    TRYV(oper.set_order(order));
    return n;
}

Result<uint32_t> IFINS(Posting& p, dbf::Table& t, Month month, const Decimal& rec_no) {
    const uint32_t r = TRY(p.app(t));
    TRYV(p.put(t, "FIRMA", Value(p.books().context().IDENT_FIR)));
    TRYV(p.put(t, "MC", Value(month.key())));
    if (rec_no > Decimal(0)) TRYV(p.put(t, "REC_NO", Value(rec_no)));
    return r;
}

namespace {

Status move_description(Posting& p, std::string_view text, const Decimal& delta) {
    return move_running_amount(p, text, delta);
}

Status KONTRAPP(Posting& p, const OperEntry& e) {
    return ledger::KONTRAPP(p, Contractor{e.ZNAZWA, e.ZADRES, e.ZNR_IDENT, e.ZEXPORT, e.ZUE, e.ZKRAJ});
}

// The entry record as the posting stores it: number left-aligned, day two
// characters right-aligned; values the document cannot hold are refused.
Result<OperEntry> normalised(const OperEntry& in, const Context& ctx, Month month) {
    OperEntry e = in;
    e.ZNUMER = LTRIM(e.ZNUMER);
    const Decimal day = VAL(ALLTRIM(e.ZDZIEN));
    const int year = static_cast<int>(VAL(ctx.PARAM_ROK).to_int());
    const int last = year > 0 && !month.empty() ? Date::days_in_month(year, month.number()) : 31;
    if (day != day.trunc(0) || day < Decimal(1) || day > Decimal(last))
        return error(kErrInvalid, "Dzień " + ALLTRIM(e.ZDZIEN) + " nie należy do miesiąca");
    e.ZDZIEN = STR(day, 2);
    if (is_stock_taking(e.ZNUMER)) e.ZROZRZAPK = "N";
    if (e.ZROZRZAPK != "T") e.ZROZRZAPK = "N";
    if (e.ZZAP_WART > signed_amount(e).abs()) return error(kErrInvalid, "Kwota zapłacona przekracza wartość dokumentu");
    return e;
}

Date document_date(const Context& ctx, Month month, std::string_view day) {
    const auto d = Date::from_ymd(static_cast<int>(VAL(ctx.PARAM_ROK).to_int()), month.number(),
                                  static_cast<int>(VAL(day).to_int()));
    return d ? *d : Date();
}

// The settlements rows of a document with payment control (source "K").
Status write_settlements(Posting& p, const OperEntry& e, const Decimal& rec_no, Month month) {
    const Context& ctx = p.books().context();
    const Date date = document_date(ctx, month, e.ZDZIEN);
    SettlementRow r;
    r.ZRODLO = "K";
    r.NIP = e.ZNR_IDENT;
    r.NRDOK = e.ZNUMER;
    r.DATAKS = r.DATADOK = date;
    r.TERMIN = e.ZZAP_DAT;
    r.DNIPLAT = e.ZZAP_TER;
    r.RECNOZROD = rec_no;
    r.UWAGI = e.ZTRESC;
    const Decimal revenue = e.ZWYR_TOW + e.ZUSLUGI;
    const Decimal costs = e.ZZAKUP + e.ZUBOCZNE + e.ZWYNAGR_G + e.ZWYDATKI + e.ZPUSTA;
    if (!revenue.is_zero()) {
        r.RODZDOK = "FS";
        r.KWOTA = revenue;
        TRYV(ROZRAPP(p, r));
    }
    if (!costs.is_zero()) {
        r.RODZDOK = "FZ";
        r.KWOTA = costs;
        TRYV(ROZRAPP(p, r));
    }
    if (e.ZZAP_WART > Decimal(0)) {
        r.RODZDOK = signed_amount(e) > Decimal(0) ? "ZZ" : "ZS";
        r.KWOTA = e.ZZAP_WART;
        TRYV(ROZRAPP(p, r));
    }
    return {};
}

// The live row of the company the screen stands on, for a change or a
// deletion.
Status current_row(Books& books) {
    const dbf::Table& o = *TRY(books.oper());
    if (o.eof() || o.bof() || o.deleted() || o.text("DEL") != "+" || o.get("FIRMA").text() != books.context().IDENT_FIR)
        return error(kErrNoRow, "Brak dokumentu do zmiany");
    return {};
}

// The record that follows the current one in the ordinal walk, or 0.
Result<uint32_t> next_in_walk(Books& books) { return LP_next_in_walk(books, *TRY(books.oper()), "OPER"); }

}  // namespace

namespace {

// What a change or a deletion reads of the row before it writes.  It is
// read before the locks (which follow the posting's lock order) and checked
// again under them; a row another workstation changed in between makes the
// posting start over.
struct OldRow {
    uint32_t recno = 0;
    Month month;
    std::string company, tresc, number;
    Decimal signed_amount, lp, rec_no;
    Amounts amounts{};

    static OldRow of(const dbf::Table& oper) {
        OldRow r;
        r.recno = oper.recno();
        r.month = Month::from_key(oper.get("MC").text());
        r.company = oper.get("FIRMA").text();
        r.tresc = oper.get("TRESC").text();
        r.number = oper.get("NUMER").text();
        r.signed_amount = ledger::signed_amount(oper);
        r.amounts = amounts_of(oper);
        r.lp = oper.number("LP");
        r.rec_no = oper.number("REC_NO");
        return r;
    }
    friend bool operator==(const OldRow& a, const OldRow& b) {
        return a.recno == b.recno && a.month == b.month && a.company == b.company && a.tresc == b.tresc &&
               a.number == b.number && a.amounts == b.amounts && a.lp == b.lp && a.rec_no == b.rec_no;
    }
};

constexpr int kAttempts = 5;
// The marker of a row that changed under a posting's feet.
constexpr int kStale = -1;

// Takes the OPER table lock and checks the changed row is still as read.
Status lock_oper_row(Posting& p, const std::optional<OldRow>& old) {
    dbf::Table& oper = *TRY(p.books().oper());
    TRYV(p.lock_table(oper));
    if (!old) return {};
    TRYV(oper.go_to(old->recno));
    TRYV(current_row(p.books()));
    if (!(OldRow::of(oper) == *old)) return Error(kStale, "");
    return {};
}

Result<uint32_t> post_once(Books& books, const OperEntry& e, const std::optional<OldRow>& old) {
    const Context& ctx = books.context();
    dbf::Table& oper = *TRY(books.oper());
    const Month month = old ? old->month : ctx.MIESIAC;
    Posting p(books);

    TRYV(KONTRAPP(p, e));
    // WROCSTAN, then the new description.
    if (old) TRYV(move_description(p, old->tresc, -old->signed_amount));
    TRYV(move_description(p, e.ZTRESC, signed_amount(e)));

    // Month totals under the month row's lock; a closed month refuses all.
    TRYV(open_month_totals(p, month));
    if (old && !has_sort_character(old->number)) TRYV(add_amounts(p, old->amounts, -1));
    if (!is_stock_taking(e.ZNUMER)) TRYV(add_amounts(p, amounts_of(e), +1));
    if (!old) TRYV(add_total(p, "POZYCJE", Decimal(1)));

    // The row: a new one takes the next REC_NO under the table lock.
    TRYV(lock_oper_row(p, old));
    uint32_t recno = 0;
    Decimal rec_no;
    std::optional<PlannedLp> plan;
    bool reused = false;
    if (!old) {
        rec_no = TRY(next_rec_no(p, oper));
        const int order = oper.order();
        plan = TRY(LP_plan_new(p, oper, ctx.IDENT_FIR, month, e.ZDZIEN, stored_number(e.ZNUMER)));
        TRYV(oper.set_order(order));
        const uint32_t count = oper.reccount();
        recno = TRY(IFINS(p, oper, month, rec_no));
        // A reused record sorts among its equals by its lower number, which
        // the plan did not foresee.
        reused = recno <= count;
        if (plan) TRYV(p.put(oper, "LP", Value(plan->lp)));
    } else {
        recno = old->recno;
        rec_no = old->rec_no;
    }
    TRYV(p.put(oper, "DZIEN", Value(e.ZDZIEN)));
    TRYV(p.put(oper, "NUMER", Value(stored_number(e.ZNUMER))));
    TRYV(p.put(oper, "NAZWA", Value(e.ZNAZWA)));
    TRYV(p.put(oper, "ADRES", Value(e.ZADRES)));
    TRYV(p.put(oper, "NR_IDENT", Value(e.ZNR_IDENT)));
    TRYV(p.put(oper, "TRESC", Value(e.ZTRESC)));
    const auto amounts = amounts_of(e);
    for (size_t i = 0; i < kLedgerColumns.size(); ++i) TRYV(p.put(oper, kLedgerColumns[i].field, Value(amounts[i])));
    TRYV(p.put(oper, "UWAGI", Value(e.ZUWAGI)));
    TRYV(p.put(oper, "ROZRZAPK", Value(e.ZROZRZAPK)));
    TRYV(p.put(oper, "ZAP_TER", Value(e.ZZAP_TER)));
    TRYV(p.put(oper, "ZAP_DAT", Value(e.ZZAP_DAT)));
    TRYV(p.put(oper, "ZAP_WART", Value(e.ZZAP_WART)));
    TRYV(p.put(oper, "K16WART", Value(e.ZK16WART)));
    TRYV(p.put(oper, "K16OPIS", Value(e.ZK16OPIS)));

    if (!old) {
        if (!plan || plan->followers || reused) TRYV(LP_after_add(p, oper, recno));
    } else {
        TRYV(LP_after_change(p, oper, recno, old->lp));
    }

    // Settlements: a changed document never keeps stale rows.
    if (old) TRYV(ROZRDEL(p, "K", rec_no));
    if (e.ZROZRZAPK == "T") TRYV(write_settlements(p, e, rec_no, month));

    if (oper.recno() != recno || oper.eof()) TRYV(oper.go_to(recno));
    TRYV(p.commit());
    return recno;
}

}  // namespace

Result<uint32_t> OPER_KSIEGUJ(Books& books, const OperEntry& entry) {
    dbf::Table& oper = *TRY(books.oper());
    const uint32_t here = oper.recno();
    // A changed row is read when each attempt starts: its ordinal may have
    // moved meanwhile (another workstation's insert), and the posting
    // keeps the one the book has then.
    auto once = [&]() -> Result<uint32_t> {
        std::optional<OldRow> old;
        if (!entry.INS) {
            TRYV(oper.go_to(here));
            TRYV(current_row(books));
            old = OldRow::of(oper);
        }
        const OperEntry e = TRY(normalised(entry, books.context(), old ? old->month : books.context().MIESIAC));
        return post_once(books, e, old);
    };
    for (int attempt = 1;; ++attempt) {
        auto r = again_after_conflict(books.context(), once);
        if (r.ok() || r.error().code != kStale || attempt == kAttempts) {
            books.workspace().select(std::string_view("OPER"));
            if (!r.ok() && r.error().code == kStale)
                return error(kErrBusy, "Dokument zmieniany jednocześnie na innym stanowisku");
            return r;
        }
    }
}

namespace {

// The deletion both Del and Ctrl+Del end in.
Status remove_once(Books& books, const OldRow& old) {
    dbf::Table& oper = *TRY(books.oper());
    Posting p(books);
    TRYV(move_description(p, old.tresc, -old.signed_amount));
    TRYV(open_month_totals(p, old.month));
    if (!has_sort_character(old.number)) TRYV(add_amounts(p, old.amounts, -1));
    TRYV(add_total(p, "POZYCJE", Decimal(-1)));
    TRYV(lock_oper_row(p, old));
    // The row after it is read under the book's lock: another
    // workstation's insert may have put one between them meanwhile.
    const uint32_t next = TRY(next_in_walk(books));
    TRYV(oper.go_to(old.recno));
    TRYV(ROZRDEL(p, "K", old.rec_no));
    TRYV(oper.go_to(old.recno));
    TRYV(p.remove(oper));
    TRYV(LP_after_remove(p, oper, next, old.company, old.month));
    TRYV(p.commit());
    // The screen stands on the row that took the removed one's place.
    if (next) return oper.go_to(next);
    return oper.seek("+" + old.company + old.month.key(), true);
}

Status remove_row(Books& books) {
    dbf::Table& oper = *TRY(books.oper());
    const uint32_t here = oper.recno();
    for (int attempt = 1;; ++attempt) {
        Status s = again_after_conflict(books.context(), [&]() -> Status {
            TRYV(oper.go_to(here));
            TRYV(current_row(books));
            return remove_once(books, OldRow::of(oper));
        });
        if (s.ok() || s.error().code != kStale) return s;
        if (attempt == kAttempts) return error(kErrBusy, "Dokument zmieniany jednocześnie na innym stanowisku");
    }
}

}  // namespace

Status deletion_refusal(Books& books, Deletion kind) {
    TRYV(current_row(books));
    dbf::Table& oper = *TRY(books.oper());
    const std::string number = oper.get("NUMER").text();
    const std::string_view prefix = reserved_prefix(number);
    {
        const std::string key = "+" + books.context().IDENT_FIR + oper.get("MC").text();
        dbf::Table& sm = *TRY(books.suma_mc());
        TRYV(sm.seek(key));
        if (sm.found() && sm.logical("ZAMEK")) return closed_month();
    }
    if (kind == Deletion::CtrlDel) {
        const Decimal rejzid = oper.number("REJZID");
        if (prefix != "RZ-" || rejzid <= Decimal(0))
            return error(kErrCannotDelete, " Nie można usunąć tego dokumentu ");
        dbf::Table* rejz = TRY(books.table("REJZ"));
        const uint32_t r = static_cast<uint32_t>(rejzid.to_int());
        if (r <= rejz->reccount()) {
            TRYV(rejz->go_to(r));
            const bool live = !rejz->deleted() && rejz->text("DEL") == "+";
            const std::string own = ALLTRIM(LTRIM(number).substr(3));
            if (live && ALLTRIM(rejz->get("NUMER").text()) == own)
                return error(kErrReserved, " Na dokumenty o symbolu RZ- można wpływać tylko poprzez rejestr zakupu ");
        }
    } else {
        if (prefix == "S-" || prefix == "R-" || prefix == "F-" || prefix == "KF-" || prefix == "KR-")
            return error(kErrReserved, " Symbole S-,F-,R-,KF- i KR- można wykasować tylko w opcji FAKTUROWANIE ");
        if (prefix == "RS-" && (!oper.number("WYR_TOW").is_zero() || !oper.number("USLUGI").is_zero()))
            return error(kErrReserved,
                         " Na dokumenty o symbolu RS- <> 0 można wpływać tylko poprzez rejestr sprzedaży ");
        if (prefix == "RZ-")
            return error(kErrReserved, " Na dokumenty o symbolu RZ- można wpływać tylko poprzez rejestr zakupu ");
    }
    return {};
}

Status OPER_KASUJ(Books& books) {
    TRYV(deletion_refusal(books, Deletion::Del));
    return remove_row(books);
}

Status OPER_KASUJRZ(Books& books) {
    TRYV(deletion_refusal(books, Deletion::CtrlDel));
    return remove_row(books);
}

Status OPER_ZMIENSUME(Books& books, const Decimal& value, std::string_view k16opis) {
    TRYV(current_row(books));
    dbf::Table& oper = *TRY(books.oper());
    const std::string number = ALLTRIM(oper.get("NUMER").text());
    const std::string_view prefix = reserved_prefix(number);
    if (prefix != "RS-" && prefix != "RZ-")
        return error(kErrReserved, "Sumę można zmienić tylko w dokumentach RS- i RZ-");
    const uint32_t recno = oper.recno();
    return again_after_conflict(books.context(), [&]() -> Status {
        Posting p(books);
        TRYV(oper.go_to(recno));
        TRYV(open_month_totals(p, Month::from_key(oper.get("MC").text())));
        TRYV(oper.go_to(recno));
        TRYV(p.lock_record(oper));
        if (prefix == "RS-") {
            // The month totals follow the summary row, so they stay equal to
            // the sums of the ledger rows.
            const std::string_view field = number == "RS-7" ? "WYR_TOW" : "USLUGI";
            const Decimal delta = value - oper.number(field);
            TRYV(p.put(oper, field, Value(value)));
            TRYV(add_total(p, field, delta));
        } else {
            // Column 16 is no month total: the row alone changes.
            TRYV(p.put(oper, "K16OPIS", Value(std::string(k16opis))));
            TRYV(p.put(oper, "K16WART", Value(value)));
        }
        TRYV(oper.go_to(recno));
        return p.commit();
    });
}

Status OPER_PRZESUN(Books& books, int direction) {
    TRYV(current_row(books));
    dbf::Table& oper = *TRY(books.oper());
    const uint32_t recno = oper.recno();
    return again_after_conflict(books.context(), [&]() -> Status {
        TRYV(oper.go_to(recno));
        Posting p(books);
        TRYV(LP_swap(p, oper, direction));
        return p.commit();
    });
}

namespace {

Status write_current(Books& books, const std::vector<std::pair<std::string_view, Value>>& fields) {
    TRYV(current_row(books));
    dbf::Table& oper = *TRY(books.oper());
    const uint32_t recno = oper.recno();
    return again_after_conflict(books.context(), [&]() -> Status {
        TRYV(oper.go_to(recno));
        Posting p(books);
        TRYV(p.lock_record(oper));
        if (TRY(p.month_closed(Month::from_key(oper.get("MC").text())))) return closed_month();
        TRYV(oper.go_to(recno));
        for (const auto& [name, v] : fields) TRYV(p.put(oper, name, v));
        return p.commit();
    });
}

}  // namespace

Status OPER_ZAPISZIFT2(Books& books, bool shown, int kind, const Decimal& amount) {
    if (shown && (kind < 1 || kind > 9)) return error(kErrInvalid, "Rodzaj przychodu musi być cyfrą od 1 do 9");
    return write_current(books, {{"IFT2", Value(shown ? "T" : "N")},
                                 {"IFT2SEK", Value(kind >= 1 && kind <= 9 ? STR(Decimal(kind), 3) : std::string())},
                                 {"IFT2KWOT", Value(amount.round(0))}});
}

Status OPER_ZAPISZWARTZUS(Books& books, const Decimal& amount) {
    return write_current(books, {{"WARTZUS", Value(amount)}});
}

}  // namespace tvx::ledger
