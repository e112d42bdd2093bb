// ETATY: the year view of the employees' pay: the employees of the company
// with the twelve months of the highlighted one; Enter opens the month's
// pay card.
#include <algorithm>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "payroll/payouts.h"
#include "payroll/persons.h"
#include "payroll/ui/common.h"
#include "payroll/ui/item_window.h"
#include "payroll/ui/pay_records.h"
#include "payroll/ui/payroll_ui.h"
#include "payroll/ui/person_entry.h"
#include "payroll/ui/person_tables.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/list_browser.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::payroll::ui {

namespace {

using namespace screen;

// Lists the company's active employees four at a time and shows beside and below the list the data
// and monthly pay of the highlighted one. open() has to succeed before run(), which collects
// record numbers through load(), lets the list browse them and passes the key that ended the
// browse to key(). The current row of PRAC is the shared state: the list moves it, and the drawing
// and the key actions read the person from it. After an action the rows are loaded and the screen
// is drawn anew. A second mode replaces the pay with the extra PIT-4R amounts.
constexpr std::string_view kTitle = "K A R T O T E K I   W Y N A G R O D Z E Ń   P R A C O W N I K Ó W";
constexpr std::string_view kExtrasTitle = "D O D A T K O W E   D A N E   D O   P I T - 4 R";
constexpr int kListTop = 4, kListBottom = 7, kMonthTop = 11;

// Only "T" and "E" have texts of their own; another code, a blank one included, is shown as no
// relief. The three texts are equally wide, eight characters.
std::string relief_text(std::string_view code) {
    const std::string c = ALLTRIM(code);
    if (c == "T") return "T-do 26l";
    if (c == "E") return "E-emeryt";
    return "N-brak  ";
}

}  // namespace

// The widths are relied on elsewhere: draw_frame() heads these columns, and draw_current()
// rewrites the amount to pay in place and lines its totals up with them. They have to change
// together.
std::string month_line(int m, const MonthPay& p) {
    return PADR(MIESIAC(m), 12) + shell::screen_amount(p.BRUT_RAZEM, 11) + " " +
           shell::screen_amount(p.DO_WYPLATY, 11) + " " + shell::screen_amount(p.paid(), 11) + "  " + DTOC(p.DATA_ZAL) +
           "  " + PADR(pit4_shown(p.DO_PIT4), 7);
}

PayRecords::PayRecords(MonthSpan month, Mode mode) : m_month(month), m_mode(mode) {}

bool PayRecords::open() {
    // year_of_current() and key() dereference tables by name without a check, so a table they use
    // has to stay in this list.
    if (!m_tables.open({"PRAC", "ETATY", "NIEOBEC", "WYPLATY", "ZALICZKI", "PRAC_HZ", "UMOWY"})) return false;
    return true;
}

dbf::Table& PayRecords::prac() const { return *m_tables.get("PRAC"); }

// Keeps record numbers, not list positions, so run() can find the same person again after a
// reload. The scan leaves PRAC behind the last row taken, so a caller must position the table
// before reading a person from it.
Status PayRecords::load() {
    m_rows.clear();
    dbf::Table& t = prac();
    TRYV(t.set_order(1));
    TRYV(t.seek("+" + company()));
    // Relies on order 1 keeping the "+" rows of a company together: the first row with another
    // mark or company ends the scan, which also covers a company without rows.
    while (!t.eof() && t.text("DEL") == "+" && t.get("FIRMA").text() == company()) {
        // Only an explicit "N" hides an employee; a blank AKTYWNY counts as active.
        if (is_employee(ALLTRIM(t.get("STATUS").text())) && ALLTRIM(t.get("AKTYWNY").text()) != "N")
            m_rows.push_back(t.recno());
        TRYV(t.skip(1));
    }
    return {};
}

Result<YearPay> PayRecords::year_of_current() {
    const Person p = read_person(prac());
    return read_year_pay(*m_tables.get("ETATY"), *m_tables.get("WYPLATY"), *m_tables.get("ZALICZKI"), company(),
                         person_ident(p.REC_NO));
}

void PayRecords::draw_frame() {
    Screen& s = current();
    s.clear(2, 0, 22, kCols - 1);
    shell::CENTER(2, m_mode == Mode::Records ? kTitle : kExtrasTitle);
    s.box(3, 0, kListBottom + 1, 39, kBoxSingle);
    if (m_mode == Mode::Records)
        shell::say(10, 0, PADR(" Miesiąc", 12) + "     Brutto  Do wypłaty   Wypłacono  Zapł.pod.   PIT-4");
    shell::say(1, 47, "[F1]-pomoc");
    caption("");
}

void PayRecords::draw_current() {
    if (m_mode == Mode::Pit4Extras) return draw_extras();
    Screen& s = current();
    s.clear(3, 41, 8, kCols - 1);
    // Row 9 is cleared in full, rows 3 to 8 only to the right of the list box, and row 10 is left
    // out because draw_frame() has put the column headings there.
    s.clear(9, 0, 9, kCols - 1);
    s.clear(kMonthTop, 0, 22, kCols - 1);
    const dbf::Table& t = prac();
    const Person p = read_person(t);
    labelled(3, 41, "Przyjęty: ", DTOC(p.DATA_PRZY));
    labelled(3, 62, "Zwolniony: ", DTOC(p.DATA_ZWOL));
    labelled(4, 41, "Odliczenie: ", yes_no(p.ODLICZENIE));
    labelled(4, 58, "Ulga: ", shell::line(shell::Words{relief_text(p.OSWIAD26R)}));
    labelled(5, 41, "PPK: ", yes_no(p.PPK));
    labelled(5, 52, "Przedł. terminu: ", yes_no(p.WNIOSTERM));
    labelled(6, 41, "Wykształcenie: ", LEFT(ALLTRIM(t.get("WYKSZTALC").text()), 23));
    labelled(7, 41, "Zawód: ", LEFT(ALLTRIM(t.get("ZAWOD_WYU").text()), 18));
    labelled(7, 67, "Wiek: ", shell::line(std::to_string(age_years(p.DATA_UR, Date::today())), shell::Words{" lat"}));
    labelled(8, 41, "Uwagi: ", LEFT(ALLTRIM(t.get("UWAGI").text()), 31));
    auto year = year_of_current();
    // The month rows are cleared by now, so a failed read leaves them blank instead of showing the
    // previous person's figures.
    if (!year.ok()) return;
    Decimal gross, to_pay, paid;
    for (int m = 1; m <= 12; ++m) {
        // The year is indexed by month number from 1, while the rows count from kMonthTop:
        // December lands on 11 + 12 - 1 = 22, the last row cleared above.
        const MonthPay& mp = (*year)[static_cast<size_t>(m)];
        const std::string line = month_line(m, mp);
        shell::say(kMonthTop + m - 1, 1, line);
        // The amount to pay in the error colour while it differs from what was paid.
        s.write(kMonthTop + m - 1, 25, shell::screen_amount(mp.DO_WYPLATY, 11),
                mp.DO_WYPLATY == mp.paid() ? s.standard() : error_attr());
        gross += mp.BRUT_RAZEM;
        to_pay += mp.DO_WYPLATY;
        paid += mp.paid();
    }
    shell::show(9, 1,
                PADR("RAZEM", 12) + shell::screen_amount(gross, 11) + " " + shell::screen_amount(to_pay, 11) + " " +
                    shell::screen_amount(paid, 11),
                bright());
}

// Refuses a person without a hiring date and asks first about one who left before the tax year.
// With tax year 2024 a leaving date of 31 December 2023 brings the question, 1 January 2024 does
// not.
void PayRecords::open_card() {
    dbf::Table& t = prac();
    const Person p = read_person(t);
    if (p.DATA_PRZY.empty()) {
        shell::KOMUN(" Brak daty przyjęcia do pracy ");
        return;
    }
    const Date new_year = *Date::from_ymd(tax_year(), 1, 1);
    if (!p.DATA_ZWOL.empty() && p.DATA_ZWOL < new_year &&
        !shell::TNESC("Pracownik został zwolniony. Czy kontynuować?  (T/N)"))
        return;
    ETATY1(t);
}

// M: the employment data of the person.
void PayRecords::employment() {
    dbf::Table& t = prac();
    // Taken before the fields are copied, and without it nothing is edited. The gets work on the
    // copy v, so the table stays unchanged until person_change().
    shell::EditLock lock(t);
    if (!lock.held()) return;
    const uint32_t recno = t.recno();
    Record v;
    for (const char* f : {"DATA_PRZY", "DATA_ZWOL", "ODLICZENIE", "OSWIAD26R", "PPK", "WYKSZTALC", "ZAWOD_WYU",
                          "WNIOSTERM", "UWAGI", "PPKZS1", "PPKZS2", "PPKPS2", "PPKIDKADR", "PPKIDEPPK", "PPKIDPZIF"})
        v.set(f, t.get(f));
    // A switch never set reads as "N".
    for (const char* f : {"ODLICZENIE", "OSWIAD26R", "PPK", "WNIOSTERM"})
        if (ALLTRIM(v.get(f).text()).empty()) v.set(f, Value("N"));
    // Remembered before the gets can change the letter, because ppk_window() is told whether the
    // person took part when the edit began.
    const bool was_participant = ALLTRIM(v.get("PPK").text()) == "T";
    Screen& s = current();
    shell::ScopedRegion under(10, 0, 22, kCols - 1);
    s.box(10, 0, 21, kCols - 1, kBoxDouble);
    s.clear(11, 1, 20, kCols - 2);
    const char* labels[] = {"Data przyjęcia", "Data zwolnienia", "Odliczenie (T/N)", "Rodzaj ulgi (N/T/E)",
                            "PPK (T/N)",      "Wykształcenie",   "Zawód wyuczony",   "Przedł. terminu (T/N)",
                            "Uwagi"};
    for (int i = 0; i < 9; ++i) shell::say(11 + i, 2, labels[i]);
    // Makes a check for a one-letter field. Arrow up passes unchecked, so the user can go back
    // from an unfinished field; otherwise exactly one allowed letter is needed, which is why blank
    // switches were set to "N" above. The check keeps only a view of the letters, so they must
    // outlive the gets, as literals do.
    auto letters = [](std::string_view allowed) {
        return [allowed](Get& g) {
            if (current().last_key() == K_UP) return true;
            const std::string l = ALLTRIM(g.value().text());
            return l.size() == 1 && allowed.find(l[0]) != std::string_view::npos;
        };
    };
    GetList gets;
    gets.add(11, 25, v["DATA_PRZY"]).valid([](Get& g) { return !g.value().date().empty(); });
    // The hiring date is read from v when the check runs, so a date typed just before is the one
    // compared.
    gets.add(12, 25, v["DATA_ZWOL"]).valid([&v](Get& g) {
        return employment_dates_taken(v.get("DATA_PRZY").date(), g);
    });
    gets.add(13, 25, v["ODLICZENIE"], "!").valid(letters("TN"));
    gets.add(14, 25, v["OSWIAD26R"], "!").valid(letters("NTE"));
    // The accepted "T" is put into v first, so that ppk_window() sees it in the record. The window
    // opens whenever the field is left with "T", except by arrow up, also for someone who took
    // part before.
    gets.add(15, 25, v["PPK"], "!").valid([&, ok = letters("TN")](Get& g) {
        if (!ok(g)) return false;
        if (ALLTRIM(g.value().text()) == "T" && current().last_key() != K_UP) {
            v.set("PPK", Value("T"));
            ppk_window(v, was_participant, recno);
        }
        return true;
    });
    gets.add(16, 25, v["WYKSZTALC"], "@S40");
    gets.add(17, 25, v["ZAWOD_WYU"], "@S40");
    gets.add(18, 25, v["WNIOSTERM"], "!").valid(letters("TN"));
    gets.add(19, 25, v["UWAGI"], "@S52");
    bool done = false;
    // Esc skips the date check and ends the loop with done false. Refused dates bring the message
    // and the same gets again, with what was typed still in v.
    for (;;) {
        done = !shell::READ_(gets).escaped;
        // A hiring date moved past the leaving date is refused too.
        auto refusal = done ? employment_refusal(v.get("DATA_PRZY").date(), v.get("DATA_ZWOL").date()) : std::nullopt;
        if (!refusal) break;
        shell::KOMUN(refusal->message);
    }
    under.restore();
    if (!done) return;
    Record out;
    // All fields of v are passed on, also those without a get here, such as PPKZS1. Text loses its
    // trailing blanks; dates and other values go as they are.
    for (const auto& [name, value] : v) out.set(name, value.is_text() ? Value(RTRIM(value.text())) : value);
    if (Status st = person_change(t, recno, out, record_lock()); !st) report(st.error());
}

// Answers whether the key was used. Codes outside 1 to 127 give letter 0 and so match no letter;
// "K" is tested before the modes part because both offer it.
bool PayRecords::key(int k) {
    const auto letter = static_cast<char>(k > 0 && k < 128 ? UPPER(std::string(1, static_cast<char>(k)))[0] : 0);
    if (letter == 'K') {
        KARTOT_W(prac(), *m_tables.get("ETATY"), *m_tables.get("WYPLATY"), m_month);
        return true;
    }
    if (m_mode == Mode::Pit4Extras) {
        // The digit is the section number itself: '6' - '0' gives 6 for C6.
        if (k >= '4' && k <= '8') {
            extras_key(k - '0');
            return true;
        }
        if (k == K_F1) {
            help({"[↑/↓]...................poprzedni/następny pracownik", "[4..8]..................kolumna C4 ... C8",
                  "[K].....................karta przychodów", "[Esc]...................wyjście"});
            return true;
        }
        return false;
    }
    switch (k) {
        case K_ENTER:
        case K_LDBLCLK: open_card(); return true;
        case K_F1:
            help({"[↑/↓]...................poprzedni/następny pracownik", "[Enter].................karta płacowa",
                  "[M].....................dane o zatrudnieniu", "[K].....................karta przychodów",
                  "[W].....................wypłaty i zaliczki", "[Y].....................wypłaty dla wszystkich",
                  "[P].....................data zapłaty podatku", "[4].....................miesiąc PIT-4",
                  "[G].....................ponowne zatrudnienie", "[H].....................historia zatrudnienia",
                  "[Esc]...................wyjście"});
            return true;
        case '4': card_value(true); return true;
        default: break;
    }
    switch (letter) {
        case 'M': employment(); return true;
        case 'W': payouts(); return true;
        case 'Y': group(); return true;
        case 'P': card_value(false); return true;
        case 'G': rehire(); return true;
        case 'H': PRAC_HZ_POKAZ(prac()); return true;
        default: return false;
    }
}

void PayRecords::run() {
    if (Status st = load(); !st) return report(st.error());
    if (m_rows.empty()) {
        shell::KOMUN("Brak pracowników etatowych");
        return;
    }
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    int row = kListTop;
    // Record number to return to after a reload; 0 on the first pass, when there is none.
    uint32_t stay = 0;
    for (;;) {
        draw_frame();
        dbf::Table& t = prac();
        IndexList list(m_rows.size(), kListTop, 1, kListBottom, 38, std::string(list_keys()), [&](size_t i) {
            if (!t.go_to(m_rows[i]).ok()) return std::string();
            return ALLTRIM(t.get("NAZWISKO").text()) + " " + ALLTRIM(t.get("IMIE1").text()) + " " +
                   ALLTRIM(t.get("IMIE2").text());
        });
        // Fetching the names for the list moves PRAC from row to row, so the table has to be put
        // back on the highlighted employee before anything reads a person from it.
        auto on_row = [&] { return !list.empty() && t.go_to(m_rows[list.index()]).ok(); };
        list.list().PROC_SPE = [&] {
            if (on_row()) draw_current();
        };
        if (stay) {
            const auto at = std::find(m_rows.begin(), m_rows.end(), stay);
            // An employee who no longer qualifies, for instance after AKTYWNY became "N", is not
            // found, and the list starts from the first row.
            list.go_to(at == m_rows.end() ? 0 : static_cast<size_t>(at - m_rows.begin()));
        }
        row = list.browse(row);
        const int k = s.last_key();
        if (row < 0 || k == K_ESC) break;
        (void)on_row();
        // Noted before key() runs, since an action may leave PRAC on another row.
        stay = t.recno();
        (void)key(k);
        // An action may have changed who belongs in the list, and m_rows must match before the
        // list is built again.
        if (Status st = load(); !st) {
            report(st.error());
            break;
        }
        if (m_rows.empty()) break;
    }
}

std::string_view PayRecords::list_keys() const {
    // Letters are listed in both cases, as 75 and 107 for K and k, to match key(), which
    // upper-cases what it gets.
    if (m_mode == Mode::Pit4Extras) return "27,28,75,107,52,53,54,55,56";
    return "27,13,1006,28,77,109,75,107,87,119,89,121,80,112,52,71,103,72,104";
}

void ETATY(MonthSpan month) {
    PayRecords screen(month);
    // run() uses the tables without checking them, so it is reached only when all were opened.
    if (!screen.open()) return;
    screen.run();
}

}  // namespace tvx::payroll::ui
