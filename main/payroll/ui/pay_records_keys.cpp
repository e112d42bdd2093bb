// The keys of the year view beside its list: the income card (K), the
// payouts and advances of a month (W), the group payout (Y), the tax
// payment date (P) and the PIT-4 month (4) with their copy to every
// employee, re-hiring (G), the employment history (H); the extra PIT-4R
// amounts (ETATYTAB) and the income card KARTOT_W itself.
#include <algorithm>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/month.h"
#include "base/xbase.h"
#include "company/company.h"
#include "data/company.h"
#include "dbf/dbf.h"
#include "payroll/income_card.h"
#include "payroll/payouts.h"
#include "payroll/persons.h"
#include "payroll/ui/common.h"
#include "payroll/ui/item_window.h"
#include "payroll/ui/pay_records.h"
#include "payroll/ui/payroll_ui.h"
#include "payroll/ui/printing.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::payroll::ui {

namespace {

using namespace screen;

// A month chosen from a menu of the twelve, each with its value; 0 after Esc.
int choose_month(const std::function<std::string(int)>& value, int start, std::string_view title = {}) {
    std::vector<std::string> items;
    for (int m = 1; m <= 12; ++m) items.push_back(shell::line(shell::Words{MIESIAC(m)}, " ", value(m)));
    if (!title.empty()) hint(title);
    // The clamp keeps the starting item inside the menu: a start of 0 opens on January, 13 on
    // December.
    const int c = shell::MENUEX(5, 30, items, shell::MenuText::stored, std::clamp(start, 1, 12));
    hint("");
    return c;
}

// One date shared by payouts and advances of all employees while the program runs. It starts as
// the day of the first call and then follows the last date entered in payout_list.
Date& last_payout_date() {
    static Date d = Date::today();
    return d;
}

}  // namespace

// ---- payouts and advances -----------------------------------------------------

void PayRecords::payout_list(bool advances, int month) {
    // Both tables have the same fields, so one loop serves payouts and advances; the table, the
    // title and the amount first offered are what differs.
    dbf::Table& rows = *m_tables.get(advances ? "ZALICZKI" : "WYPLATY");
    dbf::Table& etaty = *m_tables.get("ETATY");
    const Person p = read_person(prac());
    const std::string ident = person_ident(p.REC_NO);
    Screen& s = current();
    shell::ScopedRegion saved(5, 20, 21, 60);
    shell::ScopedColour colour(shell::COLSTD());
    int row = 8;
    for (;;) {
        // Collected afresh on each pass, so an entry just added, changed or removed is shown
        // correctly the next time the list is drawn.
        std::vector<uint32_t> recnos;
        for (uint32_t r = 1; r <= rows.reccount(); ++r) {
            // A record counts as live when it is not deleted in the table and its DEL field holds
            // "+"; removal below works through that field.
            if (!rows.go_to(r).ok() || rows.deleted() || rows.text("DEL") != "+") continue;
            if (rows.get("FIRMA").text() == company() && rows.get("IDENT").text() == ident &&
                rows.get("MC").text() == Month(month).key())
                recnos.push_back(r);
        }
        s.box(5, 20, 20, 59, kBoxDouble);
        s.clear(6, 21, 19, 58);
        const std::string title = std::string(advances ? "Zaliczki na " : "Wypłacone za ") +
                                  std::to_string(tax_year()) + "." + STRZERO(Decimal(month), 2);
        shell::say(5, 23, " " + title + " ");
        shell::say(6, 22, "Data wypłaty│       Kwota");
        s.say(7, 21, REPLICATE("─", 38));
        IndexList list(recnos.size(), 8, 21, 19, 58, "27,22,48,77,109,7,46,28", [&](size_t i) {
            if (!rows.go_to(recnos[i]).ok()) return std::string();
            return " " + DTOC(rows.date("DATA_WYP")) + " │" + shell::screen_amount(rows.number("KWOTA"), 12);
        });
        const int k = list.entry_key(row);
        if (k == K_ESC) break;
        // Zero stands for an empty list, and the conditions on recno below then keep modifying and
        // deleting from running.
        const uint32_t recno = recnos.empty() ? 0 : recnos[list.index()];
        // A stored date was taken before; a new one is asked about.
        auto edit = [&](int at, Value& day, Value& amount, bool stored) {
            GetList gets;
            Date accepted = stored ? day.date() : Date();
            gets.add(at, 22, day).valid([&](Get& g) {
                const Date d = g.value().date();
                if (d.empty()) return false;
                // Leaving the field again with a date already accepted in this edit does not
                // repeat the question.
                if (d == accepted) return true;
                // The tax goes to the card's PIT-4 month, or to the payout's
                // month when the card has none yet.
                auto y = year_of_current();
                // If the year cannot be read, the card counts as having no PIT-4 month and the one
                // derived from the payout date is used.
                const std::string card_pit4 = y.ok() ? (*y)[static_cast<size_t>(month)].DO_PIT4 : std::string();
                if (!payout_year_accepted(d, ALLTRIM(card_pit4).empty() ? pit4_month(d) : card_pit4)) return false;
                accepted = d;
                return true;
            });
            gets.add(at, 36, amount, "99999.99");
            return !shell::READ_(gets).escaped;
        };
        // The branches leave their failures here; they are reported after the key is handled, and
        // the list stays open.
        Status result;
        if (k == K_F1) {
            help({"[Ins]...................wpisywanie", "[M].....................modyfikacja",
                  "[Del]...................kasowanie", "[Esc]...................wyjście"});
        } else if (k == K_INS || k == '0') {
            caption(kAdding);
            auto year = year_of_current();
            if (!year.ok()) {
                result = std::move(year).error();
            } else {
                Value day(last_payout_date());
                // A payout starts from the amount INSWYP returns for the month, an advance from
                // zero; either can be overtyped.
                Value amount(advances ? Decimal(0) : INSWYP((*year)[static_cast<size_t>(month)]));
                // The new entry is typed on the last row inside the frame, which a long list may
                // already occupy.
                s.clear(19, 21, 19, 58);
                if (edit(19, day, amount, false)) {
                    last_payout_date() = day.date();
                    // Record number 0 together with the append lock adds an entry; the
                    // modification below passes the entry's own number and no append lock.
                    result = ZAPISZWYP(rows, etaty, 0, {company(), ident, month, amount.number(), day.date()},
                                       record_lock(), append_lock());
                }
            }
            caption("");
        } else if ((k == 'M' || k == 'm') && recno) {
            caption(kChanging);
            (void)rows.go_to(recno);
            // Drawing the list moves the table from record to record, so the chosen one is gone to
            // again before its fields are read.
            Value day = rows.get("DATA_WYP"), amount = rows.get("KWOTA");
            if (edit(row, day, amount, true)) {
                last_payout_date() = day.date();
                result = ZAPISZWYP(rows, etaty, recno, {company(), ident, month, amount.number(), day.date()},
                                   record_lock());
            }
            caption("");
        } else if ((k == K_DEL || k == '.') && recno) {
            if (shell::TNESC("Czy skasować? (T/N)"))
                result = write_fields(rows, recno, Record{{"DEL", Value("-")}}, record_lock());
        }
        if (!result.ok()) report(result.error());
    }
}

void PayRecords::payouts() {
    auto year = year_of_current();
    if (!year.ok()) return report(year.error());
    // The menu shows what has been paid for each month, advances and payouts together, and opens
    // on the last ledger month.
    const int month = choose_month(
        [&](int m) { return shell::screen_amount((*year)[static_cast<size_t>(m)].paid(), 11); }, last_ledger_month());
    if (month == 0) return;
    const MonthPay& mp = (*year)[static_cast<size_t>(month)];
    Screen& s = current();
    shell::ScopedRegion under(9, 20, 15, 62);
    s.box(9, 20, 14, 61, kBoxDouble);
    s.clear(10, 21, 13, 60);
    shell::say(10, 22, "Wprowadzasz Zaliczke/Place (Z/P) !");
    shell::say(11, 22, "Zaliczki");
    s.write(11, 46, shell::screen_amount(mp.advances, 12), bright());
    shell::say(12, 22, "Wypłaty");
    s.write(12, 46, shell::screen_amount(mp.payouts, 12), bright());
    shell::say(13, 22, "Razem");
    s.write(13, 46, shell::screen_amount(mp.paid(), 12), bright());
    int k = 0;
    // Other keys are ignored until P, Z or Esc is pressed.
    for (;;) {
        k = s.inkey(kWaitForever);
        if (k == K_ESC || k == 'P' || k == 'p' || k == 'Z' || k == 'z') break;
    }
    // Taken down before the list opens, because payout_list saves the screen beneath its own
    // window and would bring this one back when it closes.
    under.restore();
    if (k == 'P' || k == 'p') payout_list(false, month);
    else if (k == 'Z' || k == 'z') payout_list(true, month);
}

void PayRecords::group() {
    // The current employee's year supplies just the figures in the month menu; the payout itself
    // goes to the whole company.
    auto year = year_of_current();
    if (!year.ok()) return report(year.error());
    int month = choose_month([&](int m) { return shell::screen_amount((*year)[static_cast<size_t>(m)].advances, 11); },
                             last_ledger_month());
    if (month == 0) return;
    Screen& s = current();
    shell::ScopedRegion under(7, 12, 18, 72);
    s.box(7, 12, 17, 71, kBoxDouble);
    s.clear(8, 13, 16, 70);
    shell::say(7, 15, " Nanieść wypłaty dla wszystkich ");
    shell::say(8, 14, "Wypłaty za miesiąc");
    shell::say(9, 14, "Wypłacono dnia");
    shell::say(10, 14, "Uwzględnić w PIT-4 za");
    shell::say(11, 14, "1 - kwoty pozostałe do wypłaty");
    shell::say(12, 14, "2 - % kwoty pozostałej do wypła.");
    shell::say(13, 14, "3 - określona wskazana kwota");
    shell::say(14, 14, "Sposób");
    shell::say(15, 14, "Procent lub kwota");
    shell::say(16, 14, "ZATWIERDZAM (Tak/Nie)");
    // from_ymd is dereferenced without a test, so the clamp has to keep the month valid. Month 2
    // gives 28 or 29 February, depending on the tax year.
    auto last_day = [this](int m) { return Date::from_ymd(tax_year(), std::clamp(m, 1, 12), 1)->end_of_month(); };
    Value v_month{Decimal(month)}, v_day(last_day(month)), v_pit4(pit4_shown(pit4_month(last_day(month)))),
        v_way(Decimal(1)), v_value(Decimal(0)), v_ok("N");
    GetList gets;
    gets.add(8, 40, v_month, "99").valid([&](Get& g) {
        const Decimal m = g.value().number();
        if (m < Decimal(1) || m > Decimal(12)) return false;
        // Another month resets the day and the PIT-4 month.
        if (m.to_int() != month) {
            // The captured month moves along, so later exits compare with the new one. Leaving the
            // field with the month unchanged keeps a day typed by hand.
            month = static_cast<int>(m.to_int());
            v_day = Value(last_day(month));
            v_pit4 = Value(pit4_shown(pit4_month(v_day.date())));
            gets.display_all();
        }
        return true;
    });
    gets.add(9, 40, v_day).valid([&](Get& g) {
        if (g.value().date().empty()) return false;
        // Derived again at each exit from the day, which replaces a PIT-4 month typed earlier in
        // the field below.
        v_pit4 = Value(pit4_shown(pit4_month(g.value().date())));
        // The callback changed the value of another field, which shows it only once redrawn.
        gets.display_all();
        return true;
    });
    gets.add(10, 40, v_pit4, "9999.99");
    gets.add(14, 40, v_way, "9").valid([](Get& g) {
        const Decimal w = g.value().number();
        return w >= Decimal(1) && w <= Decimal(3);
    });
    gets.add(15, 40, v_value, "99999.99").valid([&](Get& g) {
        const Decimal v = g.value().number();
        // The cap of 100 holds for way 2, a percentage: 150 is refused there but taken as an
        // amount under way 3.
        return v >= Decimal(0) && (v_way.number() != Decimal(2) || v <= Decimal(100));
    });
    gets.add(16, 40, v_ok, "!").valid([](Get& g) {
        const std::string l = ALLTRIM(g.value().text());
        return l == "T" || l == "N";
    });
    const bool done = !shell::READ_(gets).escaped;
    under.restore();
    // Nothing has been written up to here, so Esc or an answer other than T leaves the tables
    // untouched.
    if (!done || ALLTRIM(v_ok.text()) != "T") return;
    // The digit is cast directly, so the values of GroupWay must match the numbers 1 to 3 on the
    // screen; the check on the field keeps it in that range.
    GroupPayout g{month, v_day.date(), std::string(), static_cast<GroupWay>(v_way.number().to_int()), v_value.number()};
    const std::string typed = ALLTRIM(v_pit4.text());
    // "2024.03" has seven characters and becomes "202403". A blank or partly filled month has
    // fewer after trimming and is replaced by the one derived from the day.
    g.pit4 = typed.size() == 7 ? typed.substr(0, 4) + typed.substr(5, 2) : pit4_month(g.day);
    // Zero is refused for the two ways that work from the typed value; way 1 pays what remains and
    // needs none.
    if (g.way == GroupWay::Percent && g.value.is_zero()) return shell::KOMUN("Podano 0%. Nie naniesiono wypłat.");
    if (g.way == GroupWay::Amount && g.value.is_zero()) return shell::KOMUN("Podano kwotę 0zł. Nie naniesiono wypłat.");
    // Asked once for the whole group, before the first record is written.
    if (!payout_year_accepted(g.day, g.pit4)) return;
    const PayoutTables t{&prac(), m_tables.get("ETATY"), m_tables.get("WYPLATY"), m_tables.get("ZALICZKI")};
    if (auto n = group_payout(t, company(), g, record_lock(), append_lock()); !n.ok()) report(n.error());
}

// P and 4: a value of the month's card, then its copy to every employee.
void PayRecords::card_value(bool pit4) {
    auto year = year_of_current();
    if (!year.ok()) return report(year.error());
    const int month = choose_month(
        [&](int m) {
            const MonthPay& mp = (*year)[static_cast<size_t>(m)];
            return pit4 ? PADR(pit4_shown(mp.DO_PIT4), 7) : DTOC(mp.DATA_ZAL);
        },
        1);
    if (month == 0) return;
    const MonthPay& mp = (*year)[static_cast<size_t>(month)];
    // A month without a card has no record to hold the value.
    if (!mp.card) return;
    Screen& s = current();
    shell::ScopedRegion under(11, 24, 13, 56);
    s.box(11, 24, 13, 56, kBoxDouble);
    s.clear(12, 25, 12, 55);
    shell::say(12, 26, pit4 ? "Miesiąc PIT-4" : "Data zapłaty podatku");
    // Padding to seven characters gives an empty PIT-4 month the full width of its picture.
    Value v = pit4 ? Value(PADR(pit4_shown(mp.DO_PIT4), 7)) : Value(mp.DATA_ZAL);
    GetList gets;
    gets.add(12, 46, v, pit4 ? "9999.99" : "");
    const bool done = !shell::READ_(gets).escaped;
    under.restore();
    if (!done) return;
    std::string text = ALLTRIM(v.text());
    // "2024.03" is stored as "202403". Anything shorter becomes empty and so clears the field;
    // unlike in the group payout, no month is derived instead.
    if (pit4) text = text.size() == 7 ? text.substr(0, 4) + text.substr(5, 2) : std::string();
    const std::string field = pit4 ? "DO_PIT4" : "DATA_ZAL";
    const Value stored = pit4 ? Value(text) : v;
    dbf::Table& etaty = *m_tables.get("ETATY");
    // The employee's own card is written first, so answering no to the question below still keeps
    // this change.
    if (Status st = write_fields(etaty, mp.card_recno, Record{{field, stored}}, record_lock()); !st)
        return report(st.error());
    if (!shell::TNESC("Czy wpisać taką samą datę innym pracownikom firmy ? (T/N)")) return;
    // Overwrites the value on the company's live cards of that month, whatever they held. A failed
    // write ends the loop, and the cards already written keep the new value.
    for (uint32_t r = 1; r <= etaty.reccount(); ++r) {
        if (!etaty.go_to(r).ok() || etaty.deleted() || etaty.text("DEL") != "+") continue;
        if (etaty.get("FIRMA").text() != company() || etaty.get("MC").text() != Month(month).key()) continue;
        if (Status st = write_fields(etaty, r, Record{{field, stored}}, record_lock()); !st) return report(st.error());
    }
}

void PayRecords::rehire() {
    dbf::Table& t = prac();
    const Person p = read_person(t);
    // Tested before the window opens, so nothing is typed in vain for someone still employed.
    if (!rehire_allowed(p)) return shell::KOMUN("Pracownik nadal jest zatrudniony");
    Screen& s = current();
    shell::ScopedRegion under(10, 20, 13, 60);
    s.box(10, 20, 13, 60, kBoxDouble);
    s.clear(11, 21, 12, 59);
    shell::say(11, 22, "Nowa data przyjęcia");
    shell::say(12, 22, "Data zwolnienia");
    Value hired(Date::today()), left = Date();
    GetList gets;
    // The hiring date is compulsory: today is offered, and an empty date keeps the cursor in the
    // field.
    gets.add(11, 46, hired).valid([](Get& g) { return !g.value().date().empty(); });
    // hired is captured by reference, so the leaving date is checked against the hiring date as
    // just typed.
    gets.add(12, 46, left).valid([&hired](Get& g) { return employment_dates_taken(hired.date(), g); });
    const bool done = !shell::READ_(gets).escaped;
    under.restore();
    if (!done) return;
    if (Status st = person_rehire(t, *m_tables.get("PRAC_HZ"), p.recno, hired.date(), left.date(), record_lock(),
                                  append_lock());
        !st)
        report(st.error());
}

// ---- the income card ------------------------------------------------------------

void KARTOT_W(dbf::Table& prac, dbf::Table& etaty, dbf::Table& wyplaty, MonthSpan month) {
    // The employee is the record prac stands on, so the caller must have positioned the table.
    const Person p = read_person(prac);
    auto year = read_income_year(etaty, wyplaty, company(), person_ident(p.REC_NO));
    if (!year.ok()) return report(year.error());
    IncomeCardHeader h;
    // Failing to read the company's data does not stop the card; h.company then stays as
    // constructed.
    if (auto row = company::FIRMA_WCZYTAJ({"NAZWA", "MIEJSC", "ULICA", "NR_DOMU", "NR_MIESZK"}); row.ok())
        h.company = *row;
    // The employee's whole record is copied field by field, so the header no longer depends on
    // where the table stands.
    for (const auto& f : prac.structure()) h.person.set(f.name, prac.get(f.name));
    h.year = tax_year();
    h.user = DOS_C(CODE());
    // A result other than 1 or 2 prints nothing.
    const int kind = graphic_or_text("KartotW");
    if (kind == 1) print_graphic("frf/kartotw.frf", KARTOT_W_data(*year, h, month));
    else if (kind == 2) print_text("KARTOT_W", 130, true, KARTOT_W_text(*year, h, month));
}

// ---- the extra PIT-4R amounts ----------------------------------------------------

namespace {

// Index 0 belongs to column C4, so column n is found at n - 4; the order must follow the headings
// that draw_extras writes.
constexpr const char* kExtraFields[] = {"PIT4RC4", "PIT4RC5", "PIT4RC6", "PIT4RC7", "PIT4RC8"};

}  // namespace

void PayRecords::draw_extras() {
    Screen& s = current();
    s.clear(3, 41, 9, kCols - 1);
    s.clear(9, 0, 22, kCols - 1);
    const char* meanings[] = {
        "4-Zal.na pod.których pobór został ogr.Art32ust2", "5-Zal.do pobr.w związku z ogr.zal.w poprz.mies.",
        "6-Dodat.pobrany pod.wynikający z rozl.za rok.ub", "7-Nadpł.z rozl.za rok ubiegły i zwrot nadpłat",
        "8-Pobrany pod.na PFRON i zakładowy FRON"};
    // Cut to 38 characters, the texts end at column 78.
    for (int i = 0; i < 5; ++i) shell::say(3 + i, 41, LEFT(meanings[i], 38));
    shell::say(9, 1, PADR("Miesiąc", 12) + "       C4       C5       C6       C7       C8");
    const Person p = read_person(prac());
    std::array<Decimal, 5> sums{};
    dbf::Table& etaty = *m_tables.get("ETATY");
    auto year = year_of_current();
    if (!year.ok()) return;
    for (int m = 1; m <= 12; ++m) {
        std::string line = PADR(MIESIAC(m), 12);
        const MonthPay& mp = (*year)[static_cast<size_t>(m)];
        for (size_t c = 0; c < 5; ++c) {
            Decimal v;
            // A month without a card leaves v at zero: it is drawn as 0 and adds nothing to the
            // totals.
            if (mp.card && etaty.go_to(mp.card_recno).ok()) v = etaty.number(kExtraFields[c]);
            sums[c] += v;
            // Nine columns per amount after the 12 of the month's name, as in the heading: C4
            // takes screen columns 13 to 21, C5 22 to 30. extras_key relies on the same widths.
            line += STR(v, 9, 0);
        }
        shell::say(9 + m, 1, line);
    }
    std::string total = PADR("RAZEM", 12);
    for (const Decimal& v : sums) total += STR(v, 9, 0);
    shell::show(22, 1, total, bright());
    (void)p;
}

void PayRecords::extras_key(int column) {
    auto year = year_of_current();
    if (!year.ok()) return report(year.error());
    dbf::Table& etaty = *m_tables.get("ETATY");
    // column must lie between 4 and 8, or the index leaves the array.
    const char* field = kExtraFields[column - 4];
    const int month = choose_month(
        [&](int m) {
            const MonthPay& mp = (*year)[static_cast<size_t>(m)];
            // Six blanks tell a month without a card from one whose amount is 0.
            return mp.card && etaty.go_to(mp.card_recno).ok() ? STR(etaty.number(field), 6) : std::string(6, ' ');
        },
        1, "C" + std::to_string(column));
    if (month == 0) return;
    const MonthPay& mp = (*year)[static_cast<size_t>(month)];
    // A month without a card keeps its 0 on the screen; nothing is written.
    if (!mp.card || !etaty.go_to(mp.card_recno).ok()) return;
    // Filling the menu moved the table over the year's cards, hence the return to the chosen
    // month's card just above.
    Value v = etaty.get(field);
    // Places the field over the figure drawn by draw_extras: March in C5 gives row 12 and column
    // 13 + 9 + 3 = 25, within that column's 22 to 30.
    const int row = 9 + month, col = 13 + (column - 4) * 9 + 3;
    GetList gets;
    gets.add(row, col, v, "99999");
    if (shell::READ_(gets).escaped) return;
    // Stored in whole units, matching the picture and the table, which have no decimals.
    if (Status st = write_fields(etaty, mp.card_recno, Record{{field, Value(v.number().round(0))}}, record_lock()); !st)
        report(st.error());
}

void ETATYTAB(MonthSpan month) {
    PayRecords screen(month, PayRecords::Mode::Pit4Extras);
    // run() works on the tables that open() prepares, so it must not start after a failure.
    if (!screen.open()) return;
    screen.run();
}

}  // namespace tvx::payroll::ui
