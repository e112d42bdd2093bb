/*
 * Draws the company panel and the month totals panel at the right of the screen and runs the
 * dialogs about one month: choosing it, editing its stored totals, closing it and warning of a
 * repeated document number. The company, its form of taxation and the working month are read from
 * program-wide variables, so these must be set before a call. The panels read their tables again
 * at each call. The chooser's callback redraws the totals for the highlighted month and opens the
 * editor on Ctrl+F10, then redraws to show what was saved. Failures are shown on the spot, and the
 * caller gets at most a bool or a chooser answer.
 */
#include "ledger/errors.h"
#include "ledger/ui/month_screens.h"

#include <array>
#include <span>
#include <string>
#include <vector>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "ledger/month_totals.h"
#include "ledger/months.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"
#include "tables/month_tables.h"

namespace tvx::ledger::ui {

using namespace screen;
using namespace shell;

namespace {

// The cumulative column's display picture (program-wide, set at start-up).
const TextVar RPICE{"RPICE"};
// The variable may not exist yet when a panel is drawn, hence the built-in picture to fall back
// on.
std::string pic_total() { return RPICE.exists() ? RPICE.get() : "@ZE 999 999 999.99"; }

// The panel's 37 columns run from 43 to 79; texts below are cut so that label and value stay
// within them.
constexpr int kPanelLeft = 43;
constexpr int kPanelWidth = 37;

bool flat_rate() { return data::ZRYCZALT.get() == "T"; }

// The label is cut to 9 characters and filled with dots to 10, so at least one dot parts it from
// the amount. The setting's name is passed on as a bare pointer without its length, so the view
// must cover a whole zero-terminated string.
std::string group_label(std::string_view setting) { return PADR(LEFT(TextVar(setting.data()).get(), 9), 10, U'.'); }

// Trimmed, because the name is joined into the middle of notices and box titles.
std::string month_name(int n) { return RTRIM(tvx::MIESIAC(n)); }

// The month's column is grouped as the cumulative one beside it, and blank
// for a zero as that one is.
void say_amount_line(int row, std::string_view label, const Decimal& month, const Decimal& total) {
    // Twelve blanks stand in for a zero to keep the next column in place: 43 + 10 for the label +
    // 12 + 1 puts the cumulative amount at column 66.
    const std::string in_month = month.is_zero() ? SPACE(12) : shell::screen_amount(month, 12);
    shell::say(row, kPanelLeft, PADR(label, 10) + in_month + " " + TRANSFORM(total, pic_total()));
}

}  // namespace

// The early returns all come before the panel is cleared, so a missing table or company leaves the
// old panel standing.
void INFOFIRMA() {
    Screen& s = current();
    OpenTable firms = tables::open_table("FIRMA", "firma", "FIRMA_");
    if (!firms) return;
    // The company's identifier is its record number in FIRMA written as text; text without a
    // number gives 0, which is refused before the table is moved.
    const auto recno = static_cast<uint32_t>(VAL(data::IDENT_FIR.get()).to_int());
    if (recno == 0 || !firms->go_to(recno).ok() || firms->eof()) return;
    std::string office;
    // The tax office is optional: with no number, no table or no such record the name stays empty
    // and the rest of the panel is still drawn.
    if (const auto skarb = static_cast<uint32_t>(firms->number("SKARB").to_int()); skarb > 0) {
        if (OpenTable offices = tables::open_table("URZEDY", "urzedy", "URZEDY_");
            offices && offices->go_to(skarb).ok() && !offices->eof())
            office = ALLTRIM(offices->text("MIEJSC_US")) + "-" + ALLTRIM(offices->text("URZAD"));
    }
    const Attr bright(kWhite, s.standard().bg());
    s.clear(3, kPanelLeft, 9, kCols - 1);
    // The value starts where the cursor stands after the label, so labels of different lengths
    // need no column of their own.
    auto line = [&](int row, int col, std::string_view label, const std::string& value) {
        shell::say(row, col, label);
        s.write(row, s.col(), value, bright);
    };
    line(3, kPanelLeft, "Tel.:", firms->text("TEL"));
    line(3, kPanelLeft + 18, "Fax :", firms->text("FAX"));
    // Label and value must share 37 columns: 8 for this label plus 29 for the name, and 5 plus 31
    // for the office two rows below.
    line(4, kPanelLeft, "Kontakt:", LEFT(firms->text("NAZWISKO"), 29));
    line(5, kPanelLeft, "NIP :", firms->text("NIP"));
    line(6, kPanelLeft, "U.S.:", LEFT(office, 31));
    line(7, kPanelLeft, "Bieżący nr faktury VAT..........", STR(firms->number("NR_FAKT"), 5));
    line(8, kPanelLeft, "Bieżący nr rachunku.............", STR(firms->number("NR_RACH"), 5));
    s.say(9, kPanelLeft, REPLICATE("─", kPanelWidth));
}

// Adds up the stored month rows from the company's first month to `month`, keeping the last one
// apart for the left column. The panel is cleared first, so after a failed read it stays blank.
void INFOOBR(Month month) {
    Screen& s = current();
    s.clear(10, kPanelLeft, 22, kCols - 1);
    OpenTable sums = open_month_sums();
    const Month start = working_month().first;
    // The company's first month is sought, not the requested one: without that row there is no
    // start for the cumulative column.
    if (!sums || !seek_month_sums(*sums, start)) {
        shell::say(10, kPanelLeft, "************ BRAK DANYCH ************");
        return;
    }
    const bool flat = flat_rate();
    // The order of this list fixes the indexes of `mon` and `total` for the rest of the function.
    const std::span<const MonthTotalField> shown = month_total_fields(flat);
    std::vector<std::string_view> fields;
    for (const MonthTotalField& f : shown) fields.push_back(f.field);
    std::vector<Decimal> mon(fields.size()), total(fields.size());
    Decimal count;
    const int last = month.number();
    const std::string company = "+" + data::IDENT_FIR.get();
    const Status walked = dbf::for_each_row(
        *sums, company,
        [&](dbf::Table&) {
            // Stopping at the first later month relies on the rows coming in month order. For
            // March the rows of months 1, 2 and 3 are added and the row of month 4 ends the walk.
            if (!company_sums_row(*sums) || Month::from_key(sums->text("MC")).number() > last) return dbf::Walk::Stop;
            const bool is_month = Month::from_key(sums->text("MC")).number() == last;
            for (size_t i = 0; i < fields.size(); ++i) {
                const Decimal v = sums->number(fields[i]);
                total[i] += v;
                // Assigned, not added: the left column is the month's own row, while `total` has
                // just taken the same value into the running sum.
                if (is_month) mon[i] = v;
            }
            if (is_month) count = sums->number("POZYCJE");
            return dbf::Walk::Next;
        },
        company + start.key());
    if (!walked.ok()) {
        tables::report_failure(walked.error());
        return;
    }
    shell::say(10, kPanelLeft, "          ZA MIESIĄC     NARASTAJĄCO ");
    int row = 11;
    if (flat) {
        Decimal mon_sum, total_sum;
        // The income line takes in each field of the list, also one without a caption, which gets
        // no line of its own below.
        for (size_t i = 0; i < fields.size(); ++i) {
            mon_sum += mon[i];
            total_sum += total[i];
        }
        for (size_t i = 0; i < fields.size(); ++i)
            if (!shown[i].caption_setting.empty())
                say_amount_line(row++, group_label(shown[i].caption_setting), mon[i], total[i]);
        say_amount_line(row++, "PRZYCHÓD..", mon_sum, total_sum);
        shell::say(row, kPanelLeft, LEFT("Ilość dokumentów w miesiącu..........", 32) + STR(count, 5));
        // The turnover held against the VAT limit is cumulative and made of these three fields,
        // not of the whole income above.
        Decimal turnover;
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i] == "USLUGI" || fields[i] == "WYR_TOW" || fields[i] == "HANDEL") turnover += total[i];
        CZYOBRVAT(turnover);
    } else {
        // The fixed indexes depend on the order month_total_fields gives for the ledger: sales,
        // other income, two purchase fields, two cost fields. Reordering that list would put
        // amounts under the wrong labels here.
        const Decimal in_m = mon[0] + mon[1], in_t = total[0] + total[1];
        const Decimal buy_m = mon[2] + mon[3], buy_t = total[2] + total[3];
        const Decimal cost_m = mon[4] + mon[5], cost_t = total[4] + total[5];
        say_amount_line(row++, "Sprzedaż..", mon[0], total[0]);
        say_amount_line(row++, "Pozostałe.", mon[1], total[1]);
        say_amount_line(row++, "PRZYCHODY", in_m, in_t);
        say_amount_line(row++, "Zakupy....", buy_m, buy_t);
        say_amount_line(row++, "Koszty....", cost_m, cost_t);
        say_amount_line(row++, "ROZCHODY", buy_m + cost_m, buy_t + cost_t);
        // With income 1000, purchases 300 and costs 200 the balance is 500.
        say_amount_line(row++, "SALDO...", in_m - buy_m - cost_m, in_t - buy_t - cost_t);
        shell::say(row, kPanelLeft, LEFT("Ilość dokumentów w miesiącu..........", 32) + STR(count, 5));
        CZYOBRVAT(total[0]);
    }
}

// Idle redraws the panel for the highlighted month; in the other mode Enter and Esc end the
// choice, and a key not known here goes back to the chooser as Jump.
ChooserAnswer INFOMIES(ChooserMode mode, int item, int, int key) {
    if (mode == ChooserMode::Idle) {
        INFOOBR(Month(item));
        return ChooserAnswer::Continue;
    }
    if (key == K_ENTER) return ChooserAnswer::Select;
    if (key == K_ESC) return ChooserAnswer::Abandon;
    if (key == K_CTRL_F10) {
        AKTSUMIES(Month(item));
        INFOOBR(Month(item));
        return ChooserAnswer::Continue;
    }
    return ChooserAnswer::Jump;
}

// Loads the month's totals, stored or freshly counted, into a form and writes them back when it is
// left without Esc. The table is written after the form closes, so giving up leaves the row as it
// was.
void AKTSUMIES(Month month) {
    Screen& s = current();
    // Asked before the row is locked, so the lock is not held while the question waits.
    const bool recompute = TNESC("Czy ponownie przeliczyć wartości? (T/N)");
    OpenTable sums = open_month_sums();
    if (!sums || !seek_month_sums(*sums, month)) return;
    // The month's row stays locked while it is edited; it is read again once locked.
    EditLock lock(*sums);
    if (!lock.held()) return;
    const bool flat = flat_rate();

    // The fields in screen order: SUMA_MC field, label, key of the recomputation.
    struct Field {
        std::string sum, label, key;
    };
    std::vector<Field> fields;
    // Saving walks this same list, so a flat-rate field without a caption is neither shown nor
    // written through it.
    for (const MonthTotalField& f : month_total_fields(flat)) {
        if (!flat) {
            fields.push_back({std::string(f.field), std::string(f.caption), LOWER(f.field)});
        } else if (!f.caption_setting.empty()) {
            fields.push_back({std::string(f.field), group_label(f.caption_setting), LOWER(f.field)});
        }
    }
    Record fresh;
    if (recompute) {
        auto counted = OBLICZSUMMIES(month);
        // A failed recount ends the editing before the form opens, with the stored totals
        // untouched.
        if (!counted.ok()) return tables::report_failure(counted.error());
        fresh = std::move(counted).value();
    }
    auto value_of = [&](const std::string& field, const std::string& key) {
        return recompute ? fresh.get(key).number() : sums->number(field);
    };
    std::vector<Value> values;
    // The form edits these elements in place, so the vector must be complete before the first
    // field is added: growing it later would move them.
    for (const Field& f : fields) values.emplace_back(value_of(f.sum, f.key));
    Value count(recompute ? fresh.get("pozycje").number() : sums->number("POZYCJE"));
    // The logical flag is edited as the letter T or N and turned back into a logical when saved.
    Value closed(std::string(sums->logical("ZAMEK") ? "T" : "N"));
    const Decimal ryk08 = flat ? value_of("RYK08", "ryk08") : sums->number("RYK08");

    auto saved = ScopedRegion::whole_screen();
    ScopedColour old(COLSTD());
    const int top = 10, left = kPanelLeft;
    // Three rows are added for the count, the closed flag and the lower border: six fields stand
    // on rows 11 to 16, the count on 17, the flag on 18 and the border on 19.
    const int bottom = top + static_cast<int>(fields.size()) + 3;
    s.box(top, left, bottom, kCols - 1, std::string(kBoxDouble) + " ");
    shell::say(top, left + 2, " Sumy miesiąca: " + month_name(month.number()) + " ");
    GetList gets;
    int row = top + 1;
    for (size_t i = 0; i < fields.size(); ++i, ++row) {
        shell::say(row, left + 2, PADR(fields[i].label, 14));
        gets.add(row, left + 18, values[i], "999999999.99");
    }
    shell::say(row, left + 2, "Ilość pozycji");
    gets.add(row, left + 25, count, "99999");
    ++row;
    shell::say(row, left + 2, "Miesiąc zamknięty");
    const int flag_row = row, flag_col = left + 25;
    gets.add(flag_row, flag_col, closed, "!").valid([flag_row, flag_col](Get& g) {
        return VALIDTAKNIE(g.value().text(), flag_row, flag_col);
    });
    const ReadResult rr = read(gets);
    // Given back here and not at the end of the function, so that a failure notice of the save
    // appears over the ordinary screen.
    old.restore();
    saved.restore();
    if (rr.escaped) return;

    Status st = tables::lock_record(sums);
    // The inner function gathers the writes into one status: the first that fails ends it, and the
    // flush is then not reached.
    if (st.ok())
        st = [&]() -> Status {
            for (size_t i = 0; i < fields.size(); ++i) TRYV(sums->put(fields[i].sum, values[i].number().round(2)));
            TRYV(sums->put("POZYCJE", count.number().round(0)));
            TRYV(sums->put("RYK08", ryk08.round(2)));
            TRYV(sums->put("ZAMEK", Value(closed.text() == "T")));
            return sums->flush();
        }();
    // Unlocked after success and failure alike, and before the notice, which would otherwise hold
    // the row while it is read.
    sums->unlock_all();
    if (!st.ok()) tables::report_failure(st.error());
}

bool CZYOBRVAT(const Decimal& turnover) {
    if (!vat_limit_reached(turnover)) return false;
    KOMUN("Firma przekroczyła obroty " + ALLTRIM(STR(data::PARAM_VAT.get(), 12, 2)) +
          ". Musisz przejść na VAT (Parametry Firmy).");
    return true;
}

bool ZAMEK() {
    using Refusal = MonthClosing::Refusal;
    Screen& s = current();
    const Month month = working_month().month;
    // The answer of this check is kept and handed to close_month after the questions.
    auto checked = month_closing(month, working_month().first);
    if (!checked.ok()) {
        tables::report_failure(checked.error());
        return false;
    }
    MonthClosing closing = std::move(checked).value();
    switch (closing.refusal) {
        case Refusal::None: break;
        case Refusal::Unavailable: return false;
        case Refusal::BeforeStart:
            KOM(3, 0, " Firma rozpoczęła działalność w miesiącu " + month_name(closing.first_closed) + " ");
            return false;
        case Refusal::NoRow:
            KOMUN(" Brak zapisu sum miesiąca " + month_name(month.number()) + " - nie można zamknąć miesiąca ");
            return false;
        case Refusal::Closed: KOMUN(kMsgClosedMonth); return false;
        case Refusal::PreviousOpen: KOMUN(" Poprzedni miesiąc nie jest zamknięty "); return false;
    }

    ScopedRegion saved(10, kPanelLeft, 22, kCols - 1);
    s.clear(10, kPanelLeft, 22, kCols - 1);
    // The high bit of a text attribute is the blink bit of the PC text screen.
    const Attr blink(Attr(kWhite, s.standard().bg()).value | 0x80);
    const std::array<std::string_view, 4> warning = {"U W A G A ! ! !", "Zamknięcie miesiąca", "uniemożliwi zmiany",
                                                     "księgowań z tego miesiąca."};
    for (size_t i = 0; i < warning.size(); ++i) {
        const int width = static_cast<int>(utf8::length(warning[i]));
        // Centred by characters, not bytes, because of the Polish letters: the first line has 15,
        // so (37 - 15) / 2 = 11 places it at column 54. The lines stand on rows 13, 15, 17 and 19.
        shell::show(13 + static_cast<int>(i) * 2, kPanelLeft + (kPanelWidth - width) / 2, warning[i], blink);
    }
    // The second question is asked only after a yes to the first.
    const bool sure = TNESC(" Czy wykonać zamknięcie ? (T/N) ") && TNESC(" Jesteś pewny ? (T/N) ");
    saved.restore();
    if (!sure) return false;

    auto closed = close_month(closing);
    if (!closed.ok()) {
        tables::report_failure(closed.error());
        return false;
    }
    // No error but a false answer means that the month was not closed; the caller gets the same
    // false as after a refusal.
    if (!*closed) return false;
    s.tone(200, 1);
    return true;
}

// False means no warning was shown, which covers a failed read too, reported separately. All the
// rows found are listed in a single notice.
bool EWIDSPRAWDZNRDOK(std::string_view table, std::string_view company, Month month, std::string_view number,
                      uint32_t own_record) {
    auto uses = number_uses(table, company, month, number, own_record);
    if (!uses.ok()) {
        tables::report_failure(uses.error());
        return false;
    }
    if (uses->empty()) return false;
    std::string hits;
    for (const NumberUse& u : *uses) hits += ";Data: " + u.date + ", NIP: " + u.nip + ", Kontrahent: " + u.name;
    KOMUNIKAT("Dokument o podanym numerze już istnieje w bazie;" + hits, CCOLINF.get());
    return true;
}

}  // namespace tvx::ledger::ui
