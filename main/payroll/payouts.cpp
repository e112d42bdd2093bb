/*
 * Sets payouts and advances against the pay cards and records new payouts together with the card's
 * PIT-4 month. Rows are found by a key of "+", company padded to 3, person number padded to 5 and
 * month, so the inputs are padded before a search. A write appends the row under a lock, fills it,
 * releases the lock and then touches the card, with both tables inside one as_one_step call. The
 * group payout first collects the persons, then works out and writes each one in turn. The calls
 * move the current record of the tables they are given.
 */
#include "payroll/payouts.h"

#include <algorithm>

#include "base/codec.h"
#include "base/month.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "payroll/errors.h"
#include "payroll/table_rows.h"

namespace tvx::payroll {

namespace {

using detail::each_row;

// A given hook takes over both the locking and the appending. Otherwise only a shared table needs
// the append lock. The lock is still held on return, so the caller releases it once the row is
// filled.
Status append_locked(dbf::Table& t, const AppendLock& append) {
    if (append) return append(t);
    if (!t.exclusive() && !t.lock_append()) return Error(kErrBusy, "Zbiór jest zajęty");
    return t.append_blank();
}

// The sum of the month's rows of a payout table.
Result<Decimal> month_sum(dbf::Table& t, std::string_view tag, const std::string& firma, const std::string& ident,
                          int month) {
    Decimal sum;
    const std::string mc = Month(month).key();
    TRYV(each_row(
        t, tag, "+" + firma + ident + mc,
        [&](const dbf::Table& r) {
            // The fields are compared as stored, without trimming, so firma and ident must arrive
            // already padded.
            return r.get("FIRMA").text() == firma && r.get("IDENT").text() == ident && r.get("MC").text() == mc;
        },
        [&](const dbf::Table& r) { sum += r.number("KWOTA"); }));
    return sum;
}

// The card of the person's month; 0 when there is none.
Result<uint32_t> find_card(dbf::Table& etaty, const std::string& firma, const std::string& ident, int month) {
    uint32_t found = 0;
    const std::string mc = Month(month).key();
    TRYV(each_row(
        etaty, "etaty", "+" + firma + ident + mc,
        [&](const dbf::Table& r) {
            return r.get("FIRMA").text() == firma && r.get("IDENT").text() == ident && r.get("MC").text() == mc;
        },
        [&](const dbf::Table& r) {
            // With duplicate cards for a month the first one met wins, the same choice as in
            // read_year_pay.
            if (found == 0) found = r.recno();
        }));
    return found;
}

Status write_one(dbf::Table& t, uint32_t recno, std::string_view field, const Value& v, const RecordLock& lock) {
    return write_fields(t, recno, Record{{std::string(field), v}}, lock);
}

}  // namespace

Result<YearPay> read_year_pay(dbf::Table& etaty, dbf::Table& wyplaty, dbf::Table& zaliczki, std::string_view company,
                              std::string_view ident_in) {
    YearPay y{};
    const std::string firma = PADL(company, 3), ident = PADL(ident_in, 5);
    auto mine = [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma && r.get("IDENT").text() == ident; };
    auto month_of = [](const dbf::Table& r) { return static_cast<int>(VAL(r.get("MC").text()).to_int()); };
    TRYV(each_row(etaty, "etaty", "+" + firma + ident, mine, [&](const dbf::Table& r) {
        const int m = month_of(r);
        // Months outside 1 to 12 are skipped, which keeps the index inside the array. A second
        // card of the same month is ignored.
        if (m < 1 || m > 12 || y[static_cast<size_t>(m)].card) return;
        MonthPay& p = y[static_cast<size_t>(m)];
        p.card = true;
        p.card_recno = r.recno();
        p.BRUT_RAZEM = r.number("BRUT_RAZEM");
        p.DO_WYPLATY = r.number("DO_WYPLATY");
        p.PODATEK = r.number("PODATEK");
        p.DATA_ZAL = r.date("DATA_ZAL");
        p.DO_PIT4 = ALLTRIM(r.get("DO_PIT4").text());
    }));
    TRYV(each_row(wyplaty, "wyplaty", "+" + firma + ident, mine, [&](const dbf::Table& r) {
        const int m = month_of(r);
        // Payouts count even in a month without a card. With no card and 500 paid out, the
        // remainder of that month is -500.
        if (m >= 1 && m <= 12) y[static_cast<size_t>(m)].payouts += r.number("KWOTA");
    }));
    TRYV(each_row(zaliczki, "zaliczki", "+" + firma + ident, mine, [&](const dbf::Table& r) {
        const int m = month_of(r);
        if (m >= 1 && m <= 12) y[static_cast<size_t>(m)].advances += r.number("KWOTA");
    }));
    return y;
}

// The result is not cut off at zero: 3000 on the card with 1000 paid and 500 advanced gives 1500,
// but an overpaid month gives a negative amount.
Decimal INSWYP(const MonthPay& m) { return m.remainder(); }

// The month is zero-padded so that the text is six characters for a four-digit year: 15 April 2024
// gives "202404". An empty date gives an empty text.
std::string pit4_month(const Date& day) {
    if (day.empty()) return "";
    return std::to_string(day.year()) + STRZERO(Decimal(day.month()), 2);
}

std::string pit4_shown(std::string_view do_pit4) {
    const std::string p = ALLTRIM(do_pit4);
    // A text too short to hold year and month comes back trimmed but otherwise unchanged.
    if (p.size() < 6) return p;
    return p.substr(0, 4) + "." + p.substr(4, 2);
}

Status ZAPISZWYP(dbf::Table& rows, dbf::Table& etaty, uint32_t recno, const PayoutRow& row, const RecordLock& lock,
                 const AppendLock& append) {
    const std::string firma = PADL(row.company, 3), ident = PADL(row.ident, 5);
    // The payout row and the card's PIT-4 month are one step on the disk.
    return detail::as_one_step({&rows, &etaty}, [&]() -> Status {
        if (recno == 0) {
            TRYV(append_locked(rows, append));
            Status st = [&]() -> Status {
                TRYV(rows.put("DEL", Value("+")));
                TRYV(rows.put("FIRMA", Value(firma)));
                TRYV(rows.put("IDENT", Value(ident)));
                TRYV(rows.put("MC", Value(Month(row.month).key())));
                TRYV(rows.put("KWOTA", Value(row.KWOTA)));
                TRYV(rows.put("DATA_WYP", Value(row.DATA_WYP)));
                return rows.commit();
            }();
            // The lock is released before the status is checked, so a failed put does not leave
            // the table locked.
            if (!rows.exclusive()) rows.unlock_all();
            TRYV(st);
        } else {
            // Only the amount and the date of an existing row change; its company, person and
            // month stay as stored.
            TRYV(write_fields(rows, recno, Record{{"KWOTA", Value(row.KWOTA)}, {"DATA_WYP", Value(row.DATA_WYP)}},
                              lock));
        }
        // Only a new row with a date goes on to the card. A missing card is no error either: the
        // payout stands alone.
        if (recno != 0 || row.DATA_WYP.empty()) return {};
        const uint32_t card = TRY(find_card(etaty, firma, ident, row.month));
        if (card == 0) return {};
        TRYV(etaty.go_to(card));
        // A PIT-4 month already on the card is kept: a payout of 10 May leaves a stored "202404"
        // as it is.
        if (!ALLTRIM(etaty.get("DO_PIT4").text()).empty()) return {};
        return write_one(etaty, card, "DO_PIT4", Value(pit4_month(row.DATA_WYP)), lock);
    });
}

Decimal group_amount(const GroupPayout& g, const Decimal& remainder) {
    if (remainder <= Decimal(0)) return 0;
    switch (g.way) {
        case GroupWay::Remainder: return remainder;
        // 30 percent of 3333.33 is 999.999, rounded to 1000.00. The minimum keeps a percentage
        // above 100 from paying more than is left.
        case GroupWay::Percent: return std::min(remainder, (remainder * g.value / Decimal(100)).round(2));
        // A fixed 500 on a remainder of 320 pays 320.
        case GroupWay::Amount: return std::min(remainder, g.value);
    }
    return 0;
}

Result<int> group_payout(const PayoutTables& t, std::string_view company, const GroupPayout& g, const RecordLock& lock,
                         const AppendLock& append) {
    const std::string firma = PADL(company, 3);
    std::vector<std::string> idents;
    TRYV(each_row(
        *t.prac, "prac", "+" + firma, [&](const dbf::Table& r) { return r.get("FIRMA").text() == firma; },
        [&](const dbf::Table& r) {
            // Only the status and the AKTYWNY flag decide here; employment dates are not looked
            // at.
            if (!is_employee(ALLTRIM(r.get("STATUS").text())) || ALLTRIM(r.get("AKTYWNY").text()) == "N") return;
            idents.push_back(person_ident(r.number("REC_NO").to_int()));
        }));
    int paid = 0;
    for (const std::string& ident : idents) {
        const uint32_t card = TRY(find_card(*t.etaty, firma, ident, g.month));
        if (card == 0) continue;
        TRYV(t.etaty->go_to(card));
        const Decimal to_pay = t.etaty->number("DO_WYPLATY");
        // Advances reduce the remainder just as payouts do: 4000 on the card less 1000 and 500
        // leaves 2500, and 50 percent of that pays 1250. Running the same 50 percent again would
        // pay 625 more, while a repeated Remainder payout finds nothing left.
        const Decimal done = TRY(month_sum(*t.wyplaty, "wyplaty", firma, ident, g.month)) +
                             TRY(month_sum(*t.zaliczki, "zaliczki", firma, ident, g.month));
        const Decimal amount = group_amount(g, to_pay - done);
        // Only a positive amount is paid, and only a paid card counts in that PIT-4 month.
        if (amount <= Decimal(0)) continue;
        // Each person's payout row and card one step on the disk.
        TRYV(detail::as_one_step({t.wyplaty, t.etaty}, [&]() -> Status {
            TRYV(append_locked(*t.wyplaty, append));
            Status st = [&]() -> Status {
                TRYV(t.wyplaty->put("DEL", Value("+")));
                TRYV(t.wyplaty->put("FIRMA", Value(firma)));
                TRYV(t.wyplaty->put("IDENT", Value(ident)));
                TRYV(t.wyplaty->put("MC", Value(Month(g.month).key())));
                TRYV(t.wyplaty->put("KWOTA", Value(amount)));
                TRYV(t.wyplaty->put("DATA_WYP", Value(g.day)));
                return t.wyplaty->flush();
            }();
            if (!t.wyplaty->exclusive()) t.wyplaty->unlock_all();
            TRYV(st);
            // Unlike ZAPISZWYP, this replaces a PIT-4 month the card already has.
            return write_one(*t.etaty, card, "DO_PIT4", Value(g.pit4), lock);
        }));
        ++paid;
    }
    TRYV(t.wyplaty->commit());
    TRYV(t.etaty->commit());
    return paid;
}

}  // namespace tvx::payroll
