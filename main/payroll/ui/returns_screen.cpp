// The payer's returns on screen: PIT_4R and PIT_8AR (the monthly information,
// the e-declaration and the printed form), their correction editors
// PIT4RTAB and PIT8RTAB, the COVID-19 deferral flags PIT48_COVID, and
// PIT_811, the PIT-11 of the person at the PRAC row.  The computations are
// main/payroll's; here the tables are opened, the questions asked and the
// working values handed to the writers, the store and the form printer.
#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/company.h"
#include "dbf/dbf.h"
#include "edecl/declarations.h"
#include "edecl/ui/store_screens.h"
#include "incometax/ui/common.h"
#include "payroll/payer_returns.h"
#include "payroll/pit11.h"
#include "payroll/ui/common.h"
#include "payroll/ui/payroll_ui.h"
#include "print/payment_forms.h"
#include "print/profile_screens.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::payroll::ui {
namespace {

using namespace screen;

// Gives the month as two digits, 3 becoming "03". The value records name their monthly entries
// this way, so "Z13" for March is found under "Z1303".
std::string two(int m) { return STRZERO(Decimal(m), 2); }
std::string amount(const Decimal& v) { return TRANSFORM(v, "99999999.99"); }

// The tables of a run, each in a work area of its own (or the caller's
// area already holding it); a table that cannot be opened is named.
class RunTables {
public:
    // A table the workspace already holds is borrowed: it enters m_tables but not m_open, so the
    // destructor leaves it to its owner. The read_only wish counts only for a table opened here.
    bool open(std::string_view name, bool read_only = true) {
        if (dbf::Table* held = shell::workspace().table(name)) {
            m_tables.emplace_back(UPPER(name), held);
            return true;
        }
        auto t = shell::open_in_new_area(name, name, {}, name, read_only);
        if (!t.ok()) {
            report(t.error());
            return false;
        }
        // The call can succeed and still bring no table, so this case has its own message, and the
        // caller gets the same false as for an error.
        if (!*t) {
            shell::KOMUN(" Zbiór " + std::string(name) + " nie został otwarty ");
            return false;
        }
        // The pointer is taken before the handle moves into m_open on the next line, because
        // afterwards *t can no longer be relied on to hold it.
        m_tables.emplace_back(UPPER(name), t->get());
        m_open.push_back(std::move(*t));
        return true;
    }
    dbf::Table& operator[](std::string_view alias) const {
        for (const auto& [name, table] : m_tables)
            if (name == UPPER(alias)) return *table;
        return *m_tables.front().second;
    }
    // Closes what was opened here in reverse order. The explicit loop matters because a vector
    // does not promise the order in which it destroys its elements.
    ~RunTables() {
        while (!m_open.empty()) m_open.pop_back();
    }

private:
    // Every usable table, borrowed or opened here, under its capitalised name.
    std::vector<std::pair<std::string, dbf::Table*>> m_tables;
    // Only the tables opened here. It keeps alive what the pointers in m_tables refer to.
    std::vector<shell::OpenTable> m_open;
};

enum class Form { Pit4R, Pit8AR };

// The state of one run of either return. The order is fixed: open() first, then firma, year and
// identity are filled in by run(), then gather(), and only then values(), which needs the year and
// the gathered data.
struct ReturnRun {
    Form form;
    RunTables t;
    Record firma, identity;
    ReturnData data;
    int year = 0;

    bool open() {
        for (const char* name : {"PRAC", "PRAC_HZ", "ETATY", "UMOWY", "SPOLKA", "URZEDY"})
            if (!t.open(name)) return false;
        // SUMA_MC alone is opened for writing, since the correction editor stores into it.
        return t.open("SUMA_MC", false);
    }
    bool gather() {
        auto d = gather_return_data({&t["PRAC"], &t["PRAC_HZ"], &t["ETATY"], &t["UMOWY"], &t["SUMA_MC"]}, company());
        if (!d.ok()) return report(d.error()), false;
        data = std::move(*d);
        return true;
    }
    // Computed afresh from data at each call, so it must be called after the editor for the
    // corrections to be included.
    Record values() const {
        Record v =
            form == Form::Pit4R ? PIT4R_values(PIT4R_months(data, year)) : PIT8AR_values(PIT8AR_months(data, year));
        // Set last, so on an equal name the identity's entry replaces the computed one.
        for (const auto& [name, value] : identity) v.set(name, value);
        return v;
    }
};

// ---- the correction editors --------------------------------------------------------------

struct Column {
    // Compared with a key already raised to capitals in editor(), so a letter here must be a
    // capital.
    char key;                       // the key of the section
    const char* caption;            // its column heading
    const char* field;              // the SUMA_MC correction
    // Says which member of the month to show beside the correction. A column fills at most one of
    // the two pointers; with neither, the computed half stays blank and only the correction is
    // shown.
    Decimal Pit4Month::*computed;   // PIT-4R: the computed column (nullptr: none)
    Decimal Pit8Month::*computed8;  // PIT-8AR
    // More than an entry mask, since it also tells the kind of column: "999" is a count shown
    // without decimals, and "9.99" is a percentage, shown with two decimals, not summed, and
    // stored together with its amount.
    const char* picture;
    // For example, 4 on P4DODZAL stops the month marker at April.
    int last_month = 12;  // editable up to this month
};

// The title serves twice, as the heading of the section's screen and as its line in the editor's
// menu.
struct Section {
    const char* title;
    std::vector<Column> columns;
    const char* keys;
};

// The order here is the order of the menu: choice 1 opens the first element. The field names must
// be known to correction_of, otherwise the column shows zeros.
const std::vector<Section>& pit4_sections() {
    static const std::vector<Section> s = {
        {" Sekcja C.1 do C.2 - ilość podatników, należne zaliczki",
         {{'I', "Podatnicy", "P4IL_POD", &Pit4Month::ILPOD, nullptr, "999"},
          {'Z', "Zaliczki", "P4SUM_ZAL", &Pit4Month::NALZAL, nullptr, "99999"},
          {'2', "Sekcja C.2", "P4NALZAL33", &Pit4Month::NALZAL33, nullptr, "99999"}},
         "[I]-podatnicy  [Z]-zaliczki  [2]-sekcja C.2  [Esc]-wyjście"},
        {" Sekcja C.3 do C.5 - działalność z art.13, aktywizacja i suma",
         {{'3', "Art.13", "P4ZAL13", &Pit4Month::ZAL13, nullptr, "99999"},
          {'4', "Aktywizacja", "P4AKTYW", &Pit4Month::AKTYW, nullptr, "99999"}},
         "[3]-art.13  [4]-aktywizacja  [Esc]-wyjście"},
        {" Sekcje C.6 do C.8 - ograniczenia, dodatkowe pobrania",
         {{'6', "Ograniczone", "P4OGRZAL", &Pit4Month::OGRZAL, nullptr, "99999"},
          {'7', "Do pobrania", "P4OGRZAL33", &Pit4Month::OGRZAL32, nullptr, "99999"},
          {'8', "Dodatkowe", "P4DODZAL", &Pit4Month::DODZAL, nullptr, "99999", 4}},
         "[6]-ograniczone  [7]-do pobrania  [8]-dodatkowo pobrane  [Esc]-wyjście"},
        {" Sekcje C.9 i C.10 - PFRON i suma",
         {{'9', "PFRON", "P4PFRON", &Pit4Month::PFRON, nullptr, "99999"}},
         "[9]-PFRON  [Esc]-wyjście"},
        {" Sekcje C.11 i C.12 - wynagrodzenie za terminową wpłatę i kwota do wpłaty",
         {{'5', "Procent", "P4POTRAC", nullptr, nullptr, "9.99"}},
         "[%,5]-procent wynagrodzenia  [Esc]-wyjście"},
    };
    return s;
}

// With a single section the editor skips its menu, and Esc in the section ends the editing.
const std::vector<Section>& pit8_sections() {
    static const std::vector<Section> s = {
        {" Sekcje C.1 do C.16 - kwoty pobranego podatku, wynagrodzenie za wpłaty",
         {{'1', "Sekcje 1-12", "P8ZLECRY", nullptr, nullptr, "99999"},
          {'3', "Sekcja C.13", "P8ZLECIN", nullptr, &Pit8Month::ZLECRYCZ, "99999"},
          {'5', "Procent", "P8POTRAC", nullptr, nullptr, "9.99"}},
         "[1]-sekcje 1-12  [3]-sekcja C.13  [%,5]-procent wynagrodzenia  [Esc]-wyjście"},
    };
    return s;
}

// Finds a correction by its SUMA_MC field name, the same name that edit_column gives to
// store_correction. A name outside the table yields zero without any message, so a new correction
// column needs its entry here too.
Decimal correction_of(const Corrections& k, std::string_view field) {
    static const std::pair<const char*, Decimal Corrections::*> fields[] = {
        {"P4IL_POD", &Corrections::P4IL_POD},     {"P4SUM_ZAL", &Corrections::P4SUM_ZAL},
        {"P4NALZAL33", &Corrections::P4NALZAL33}, {"P4OGRZAL", &Corrections::P4OGRZAL},
        {"P4OGRZAL33", &Corrections::P4OGRZAL33}, {"P4DODZAL", &Corrections::P4DODZAL},
        {"P4PFRON", &Corrections::P4PFRON},       {"P4AKTYW", &Corrections::P4AKTYW},
        {"P4ZAL13", &Corrections::P4ZAL13},       {"P4POTRAC", &Corrections::P4POTRAC},
        {"P8ZLECRY", &Corrections::P8ZLECRY},     {"P8ZLECIN", &Corrections::P8ZLECIN},
        {"P8POTRAC", &Corrections::P8POTRAC}};
    for (const auto& [name, member] : fields)
        if (field == name) return k.*member;
    return Decimal(0);
}

// The remuneration amount stored beside a percentage.
Decimal remuneration(const ReturnRun& r, int m, const Decimal& percent) {
    // The month arrays are indexed by the month's number itself, with no shift. The percentage is
    // passed in because r.data still holds the previous one when edit_column asks.
    if (r.form == Form::Pit4R) return PIT4R_remuneration(PIT4R_months(r.data, r.year)[static_cast<size_t>(m)], percent);
    return PIT8AR_remuneration(PIT8AR_months(r.data, r.year)[static_cast<size_t>(m)], percent);
}

void show_section(const ReturnRun& r, const Section& sec, const char* heading) {
    Screen& s = current();
    s.clear(0, 0, kRows - 1, kCols - 1);
    shell::say(1, 0, PADC(heading, kCols));
    shell::say(3, 0, sec.title);
    std::string head = " Mc ";
    for (const Column& c : sec.columns) head += "│" + PADC(c.caption, 23);
    shell::say(5, 0, head);
    // Both years are computed whatever the form is, because each column chooses its source by the
    // pointer it carries.
    const Pit4Year y4 = PIT4R_months(r.data, r.year);
    const Pit8Year y8 = PIT8AR_months(r.data, r.year);
    // Two sums for each column, side by side: column i keeps the computed total at 2*i and the
    // corrections at 2*i+1, so the second column uses 2 and 3.
    std::vector<Decimal> sums(sec.columns.size() * 2);
    for (int m = 1; m <= 12; ++m) {
        std::string line = " " + two(m) + " ";
        for (size_t i = 0; i < sec.columns.size(); ++i) {
            const Column& c = sec.columns[i];
            const Decimal computed = c.computed    ? y4[static_cast<size_t>(m)].*c.computed
                                     : c.computed8 ? y8[static_cast<size_t>(m)].*c.computed8
                                                   : Decimal(0);
            const Decimal corr = correction_of(r.data.corrections[static_cast<size_t>(m)], c.field);
            sums[2 * i] += computed;
            sums[2 * i + 1] += corr;
            const bool count = std::string_view(c.picture) == "999";
            // Each half is 11 characters with a space between, 23 in all, the width the caption is
            // centred in. Changing one means changing the other, or the headings drift from the
            // figures.
            line += "│" +
                    (c.computed || c.computed8 ? count ? STR(computed, 11) : amount(computed) : std::string(11, ' ')) +
                    " " + STR(corr, 11, std::string_view(c.picture) == "9.99" ? 2 : 0);
        }
        // January falls on row 6 and December on row 17, so the totals on row 18 follow directly.
        // The marker in edit_column relies on the same 5 + m.
        s.say(5 + m, 0, line);
    }
    std::string total = " Su ";
    // Percentages get blanks in place of a sum, as adding the rates of twelve months would say
    // nothing.
    for (size_t i = 0; i < sec.columns.size(); ++i)
        total +=
            "│" + (std::string_view(sec.columns[i].picture) == "999" ? STR(sums[2 * i], 11) : amount(sums[2 * i])) +
            " " +
            (std::string_view(sec.columns[i].picture) == "9.99" ? std::string(11, ' ') : STR(sums[2 * i + 1], 11, 0));
    s.say(18, 0, total);
    shell::say(22, 0, sec.keys);
}

// The month list of one correction: Enter edits the month and writes it at once.
void edit_column(ReturnRun& r, const Column& c) {
    // One visit changes at most one month. After a stored value the function returns and editor()
    // redraws the section, which is how the new figures and totals reach the screen.
    Screen& s = current();
    int m = 1;
    const bool percent = std::string_view(c.picture) == "9.99";
    for (;;) {
        // The marker is drawn, the key awaited, and the marker wiped before the key is acted on,
        // so no trace stays on the old row when m moves.
        shell::say(5 + m, 0, ">");
        const int key = s.inkey(kWaitForever);
        shell::say(5 + m, 0, " ");
        if (key == K_ESC) return;
        // The marker stays between 1 and the column's last month; arrows beyond either end do
        // nothing.
        if (key == K_UP && m > 1) --m;
        else if (key == K_DOWN && m < c.last_month) ++m;
        else if (key == K_ENTER) {
            Value v(correction_of(r.data.corrections[static_cast<size_t>(m)], c.field));
            GetList gets;
            gets.add(20, 2, v, c.picture);
            shell::say(20, 0, "  ");
            // Esc in the entry field gives up the value only. The month list goes on with the same
            // month, and a second Esc leaves it.
            if (shell::READ_(gets).escaped) {
                s.clear(20, 0, 20, kCols - 1);
                continue;
            }
            s.clear(20, 0, 20, kCols - 1);
            Status st =
                store_correction(r.t["SUMA_MC"], company(), m, c.field, v.number(), record_lock(), append_lock());
            // A percentage carries a second field, the amount it gives for that month. It is
            // computed and stored only when the percentage itself was written, so a failed first
            // write does not leave a new amount beside the old rate.
            if (st.ok() && percent) {
                const std::string pay = r.form == Form::Pit4R ? "P4WYNAGR" : "P8WYNAGR";
                st = store_correction(r.t["SUMA_MC"], company(), m, pay, remuneration(r, m, v.number()), record_lock(),
                                      append_lock());
            }
            if (!st.ok()) report(st.error());
            // Read back even after a failed write, so the screen shows what the table holds rather
            // than what was typed. If the reading fails too, the earlier corrections stay in use.
            auto k = read_corrections(r.t["SUMA_MC"], company());
            if (k.ok()) r.data.corrections = *k;
            return;
        }
    }
}

void editor(ReturnRun& r) {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    const bool pit4 = r.form == Form::Pit4R;
    const char* heading = pit4 ? "E D Y C J A   P Ó L   P I T - 4 R" : "E D Y C J A   P Ó L   P I T - 8 AR";
    const std::vector<Section>& sections = pit4 ? pit4_sections() : pit8_sections();
    int choice = 1;
    // The outer loop is the menu of sections and the inner one the chosen section. The last choice
    // is passed back to the menu, so it opens on the section just left.
    for (;;) {
        const Section* sec = &sections.front();
        if (sections.size() > 1) {
            s.clear(0, 0, kRows - 1, kCols - 1);
            shell::say(1, 0, PADC(heading, kCols));
            std::vector<std::string> items;
            for (const Section& x : sections) items.push_back(x.title);
            choice = shell::MENUEX(6, 2, items, choice);
            if (choice == 0) break;
            // Menu answers count from 1, with 0 meaning the user left, hence the check before the
            // shift by one.
            sec = &sections[static_cast<size_t>(choice - 1)];
        }
        for (;;) {
            show_section(r, *sec, heading);
            int key = UPPER(std::string(1, static_cast<char>(s.inkey(kWaitForever))))[0];
            if (key == K_ESC) break;
            // The percent sign is a second name for the column keyed 5, as the key line on screen
            // promises.
            if (key == '%') key = '5';
            for (const Column& c : sec->columns)
                if (key == c.key) edit_column(r, c);
        }
        // Without a menu there is nothing to go back to, so leaving the only section leaves the
        // editor.
        if (sections.size() == 1) break;
    }
}

// ---- the information screens ----------------------------------------------------------------

print::PaymentForm payment(const ReturnRun& r, const Decimal& to_pay, std::string_view symbol) {
    print::PaymentForm p;
    const Record& v = r.identity;
    // The flat number is trimmed first, so a field of blanks counts as none: "Polna", "5" and "2"
    // give "Polna 5/2", and without the last, "Polna 5".
    const std::string flat = ALLTRIM(v.get("P22").text());
    p.payer_name = v.get("P8N").text();
    p.payer_street =
        ALLTRIM(v.get("P20").text()) + " " + ALLTRIM(v.get("P21").text()) + (flat.empty() ? "" : "/" + flat);
    p.payer_town = ALLTRIM(v.get("P24").text()) + " " + ALLTRIM(v.get("P23").text());
    p.payer_bank = RTRIM(r.firma.get("BANK").text());
    p.payer_account = RTRIM(r.firma.get("NR_KONTA").text());
    // The US_ entries are put into the identity by add_office, which must have run before a
    // payment form is built.
    p.payee_name = "URZĄD SKARBOWY " + v.get("US_NAZWA").text();
    p.payee_street = v.get("US_ULICA").text();
    p.payee_town = v.get("US_MIEJSC").text();
    p.payee_bank = v.get("US_BANK").text();
    p.payee_account = v.get("US_KONTO").text();
    p.amount = to_pay;
    p.title = payer_payment_title(r.firma.get("NIP").text(), r.year, shell::working_month_number(), symbol);
    return p;
}

void information(const ReturnRun& r, const Record& v) {
    // Shows the working month of the values in v, then waits for keys. The amount on the last
    // line, Z13 for PIT-4R or Z5 for PIT-8AR, is also the amount the payment forms get, so the
    // paper matches the screen.
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    const int m = shell::working_month_number();
    const std::string mm = two(m);
    // Joins the prefix to the two-digit month: for May, z("Z3") reads "Z305".
    auto z = [&](const char* prefix) { return v.get(std::string(prefix) + mm).number(); };
    s.clear(3, 0, 22, kCols - 1);
    shell::say(3, 0, "[B,W]-wplata gotowkowa   [L,N]-przelew   [P]-wplata pocztowa   [D]-wydruk ekranu");
    s.say(4, 0, shell::line(shell::Words{" Płatnik - "}, v.get("P8N").text()));
    const bool pit4 = r.form == Form::Pit4R;
    shell::say(6, 0,
               PADC(pit4 ? "INFORMACJA O PODATKU DOCHODOWYM OD ŁĄCZNEJ KWOTY WYPŁAT DOKONANYCH"
                         : "INFORMACJA O ZRYCZALTOWANYM PODATKU DOCHODOWYM",
                    kCols));
    shell::say(7, 0, PADC("Za okres " + std::to_string(r.year) + "." + mm, kCols));
    int row = 9;
    // Moves to the next row at each call, so inserting a line shifts those below it without
    // renumbering.
    auto line = [&](std::string_view caption, const Decimal& value) {
        shell::say(row++, 0, PADR(caption, 66) + amount(value));
    };
    Decimal to_pay;
    if (pit4) {
        shell::say(
            row++, 0,
            PADR("C.1  - liczba podatników / należne zaliczki", 50) + STR(z("Z1A"), 5) + "     " + amount(z("Z1B")));
        line("C.2  - zaliczki od należności z art. 33-35", z("Z2"));
        line("C.3  - suma należnych zaliczek", z("Z3"));
        line("C.4  - zaliczki, których pobór ograniczono", z("Z4"));
        line("C.5  - zaliczki pobrane z powodu wcześniejszego ograniczenia", z("Z5"));
        line("C.6  - podatek pobrany dodatkowo z rozliczenia rocznego", z("Z6"));
        line("C.7  - nadpłaty i zwroty", z("Z7"));
        line("C.8  - podatek przekazany na PFRON", z("Z8"));
        line("C.9  - należności z art. 13", z("Z10"));
        line("C.10 - umowy aktywizacyjne", z("Z9"));
        line("C.11 - podatek do przekazania", z("Z11"));
        line("C.12 - wynagrodzenie płatnika", z("Z12"));
        line("C.13 - kwota podatku do wpłaty", z("Z13"));
        to_pay = z("Z13");
    } else {
        // The summary line for the first twelve sections is made of two values.
        line("C.1 - C12 - sumarycznie", z("Z1") + z("Z6"));
        line("C.13      - inne należności", z("Z2"));
        line("C.14      - Suma pobranego zryczałtowanego podatku", z("Z3"));
        line("C.15      - Kwota potrąconego wynagrodzenia z tytułu terminowej wpłaty", z("Z4"));
        line("C.16      - Kwota podatku do wpłaty", z("Z5"));
        to_pay = z("Z5");
    }
    // Both symbols are padded to seven characters.
    const print::PaymentForm p = payment(r, to_pay, pit4 ? "PIT4R  " : "PI8AR  ");
    for (;;) {
        const int key = s.inkey(kWaitForever);
        if (key == 'D' || key == 'd') {
            print::DRUKUJEKRAN({RTRIM(r.firma.get("NAZWA").text()), "Miesiąc " + std::to_string(r.year) + "." + mm}, {},
                               4, 22);
            continue;
        }
        // The print key is handled above; any other key goes to the payment forms, and one they
        // answer with false closes the screen.
        if (!print::payment_form_key(key, p, true)) break;
    }
}

// ---- the COVID-19 flags -----------------------------------------------------------------------

List covid_flags() {
    // The flags live in a global variable, so the answers last from one return to the next. A
    // missing or differently typed variable gives twelve times false, and a list of another length
    // is cut or filled to twelve, so callers may count on one flag per month.
    const Value v = VarStore::global().get("APIT48COVID");
    List flags = v.is_list() ? v.list() : List{};
    flags.resize(12, Value(false));
    return flags;
}

// The tax office row of the payer, for the payment forms.
void add_office(ReturnRun& r) {
    // A payer marked SPOLKA_ uses the office on the company row. For any other payer, the office
    // is sought on the SPOLKA row of the same company whose name matches.
    const bool legal = r.identity.get("SPOLKA_").logical();
    uint32_t office = static_cast<uint32_t>(r.firma.get("SKARB").number().to_int());
    if (!legal) {
        dbf::Table& spolka = r.t["SPOLKA"];
        // The company number is compared in its stored form, padded on the left to three
        // characters: 7 becomes "  7".
        const std::string key = PADL(company(), 3), wanted = ALLTRIM(r.firma.get("NAZWISKO").text());
        // Record numbers start at 1. Deleted rows are passed over, the first match wins, and with
        // no match the office from the company row remains.
        for (uint32_t n = 1; n <= spolka.reccount(); ++n)
            if (spolka.go_to(n).ok() && !spolka.deleted() && spolka.text("FIRMA") == key &&
                ALLTRIM(spolka.text("NAZ_IMIE")) == wanted) {
                office = static_cast<uint32_t>(spolka.number("SKARB").to_int());
                break;
            }
    }
    const Record us = shell::POBIERZURZAD(office);
    // Added to the identity, so values() will carry these entries into the return as well.
    r.identity.set("US_NAZWA", Value(RTRIM(us.get("URZAD").text())));
    r.identity.set("US_ULICA", Value(ALLTRIM(us.get("ULICA").text()) + " " + ALLTRIM(us.get("NR_DOMU").text())));
    r.identity.set("US_MIEJSC", Value(ALLTRIM(us.get("KOD_POCZT").text()) + " " + ALLTRIM(us.get("MIEJSC_US").text())));
    r.identity.set("US_BANK", Value(RTRIM(us.get("BANK").text())));
    r.identity.set("US_KONTO", Value(RTRIM(us.get("KONTODOCH").text())));
}

// The common road of both returns. An output of "E" shows the information screen, "X" writes the
// e-declaration, and anything else goes to the printed form. The result is an empty Value on every
// path, whether the work was done or given up.
Value run(Form form, bool with_editor, std::string_view output) {
    ReturnRun r;
    r.form = form;
    if (!r.open()) return Value();
    r.firma = incometax::ui::company_row();
    r.year = tax_year();
    const int month = shell::working_month_number();
    auto id = payer_identity(r.firma, r.t["SPOLKA"], r.t["URZEDY"], company(), r.year, month);
    if (!id.ok()) {
        shell::KOMUN(id.error().message);
        return Value();
    }
    r.identity = std::move(*id);
    // Needs the identity for SPOLKA_ and fills its US_ entries, so it stands after payer_identity
    // and before anything that prints a payment form.
    add_office(r);
    if (!r.gather()) return Value();
    if (with_editor) editor(r);
    // Taken after the editor, so corrections stored a moment ago are already counted.
    Record v = r.values();
    const bool pit4 = form == Form::Pit4R;
    if (output == "E") {
        information(r, v);
        return Value();
    }
    // Asked only for the e-declaration and the print, since "E" has returned by now. Esc in the
    // question gives up the whole run.
    if (!PIT48_COVID()) return Value();
    // The list is read again here because the question has just replaced it; v is what the writers
    // receive.
    v.set("APIT48COVID", Value(covid_flags()));
    // PIT-8AR of the tax years before 2023 is filed in its edition (12).
    const bool pit8ar12 = !pit4 && r.year < 2023;
    const std::string code = pit4 ? "PIT4R-13" : pit8ar12 ? "PIT8AR-12" : "PIT8AR-13";
    if (output == "X") {
        // The answer is 0 for giving up and 2 for a correction; any other answer means a first
        // filing.
        const int purpose = edecl::ui::EDEKCZYKOREKTA();
        if (purpose == 0) return Value();
        const bool correction = purpose == 2;
        v.set("ZDEKLKOR", Value(correction ? "K" : "D"));
        for (const char* name : {"ZDEKLNAZWI", "ZDEKLIMIE", "ZDEKLTEL"}) v.set(name, r.identity.get(name));
        if (correction) {
            const int kind = edecl::ui::EDEKRODZAJKOREKTY();
            if (kind == 0) return Value();
            v.set("RODZAJ_KOREKTY", Value(kind));
            auto text = edecl::ui::EDEKORDZUTRESCPOBIERZ(pit4 ? "PIT-4R" : "PIT-8AR",
                                                         static_cast<int64_t>(data::current_recno()));
            // No text means the user withdrew, and the return is not written. This differs from an
            // empty text, which would be accepted.
            if (!text) return Value();
            v.set(pit4 ? "TRESC_KOREKTY_PIT4R" : "TRESC_KOREKTY_PIT8AR", Value(*text));
        }
        // Both editions of PIT-8AR go through the same writer; in this function the edition
        // changes only the form code and the file name.
        auto xml = pit4 ? edecl::EDEK_PIT4R_13(v) : edecl::pit_8ar(v);
        if (!xml.ok()) {
            // The writer's refusals name the field to fill in, over several lines.
            shell::KOMUNIKAT(xml.error().message);
            return Value();
        }
        // Builds names such as "PIT_8AR_12_", the company symbol, then "_2022". The symbol is
        // normalised because it becomes part of a file name.
        const std::string base = std::string(pit4       ? "PIT_4R_13_"
                                             : pit8ar12 ? "PIT_8AR_12_"
                                                        : "PIT_8AR_13_") +
                                 NORMALIZUJNAZWE(ALLTRIM(data::SYMBOL_FIR.get())) + "_" + std::to_string(r.year);
        (void)edecl::ui::EDEKZAPISZXML(*xml, base, edecl::ui::WYS_EDEKLARACJA.get(), code, correction);
        return Value();
    }
    // Printing goes through routines found by name, and a false answer from this one stops the
    // print.
    if (!shell::call_routine("DEKLPODP", {Value("T")}).logical()) return Value();
    // Read from the global variables only after DEKLPODP has run, replacing entries of the same
    // name that came with the identity.
    for (const char* name : {"ZDEKLKOR", "ZDEKLNAZWI", "ZDEKLIMIE", "ZDEKLTEL"})
        v.set(name, VarStore::global().get(name));
    // No correction dialog on the print road: neither correction kind is ticked.
    v.set("RODZAJ_KOREKTY", Value(0));
    // The values are handed over twice, as global variables and as the record passed to the print
    // routine.
    for (const auto& [name, value] : v) VarStore::global().set(name, value);
    (void)shell::call_routine("DEKLARDRUKUJ", {Value(code), Value(v)});
    return Value();
}

// ---- PIT-11 -----------------------------------------------------------------------------------

// The dates of the person's work shown before the period is asked.
void show_dates(const dbf::Table& prac, dbf::Table& umowy, int year) {
    struct Day {
        Date date;
        // P for the start of employment, U for another payment, Z for its end. The letters also
        // settle the order within one day, as P sorts before U and U before Z.
        char type;
    };
    std::vector<Day> days;
    // Employment dates are shown whatever year they fall in; only the other payments are limited
    // to the tax year.
    if (!prac.date("DATA_PRZY").empty()) days.push_back({prac.date("DATA_PRZY"), 'P'});
    if (!prac.date("DATA_ZWOL").empty()) days.push_back({prac.date("DATA_ZWOL"), 'Z'});
    const std::string ident = person_ident(prac.number("REC_NO").to_int()), firma = PADL(company(), 3);
    for (uint32_t n = 1; n <= umowy.reccount(); ++n) {
        // Only undeleted rows with "+" in DEL count, and only those of this company and this
        // person.
        if (!umowy.go_to(n).ok() || umowy.deleted() || umowy.text("DEL") != "+" || umowy.text("FIRMA") != firma ||
            umowy.text("IDENT") != ident)
            continue;
        // A payment belongs to the year in which it was paid, so a contract without a payment date
        // is not listed. Title 8 is left out as well.
        const Date paid = umowy.date("DATA_WYP");
        if (!paid.empty() && paid.year() == year && ALLTRIM(umowy.text("TYTUL")) != "8") days.push_back({paid, 'U'});
    }
    std::stable_sort(days.begin(), days.end(),
                     [](const Day& a, const Day& b) { return a.date != b.date ? a.date < b.date : a.type < b.type; });
    Screen& s = current();
    s.clear(4, 0, 21, kCols - 1);
    shell::say(4, 2, "Etat-poczatek");
    shell::say(4, 22, "Inne umowy");
    shell::say(4, 42, "Etat-koniec");
    shell::say(5, 22, "Data wyplaty innych wyplat ");
    int row = 6;
    // Every date takes a row of its own and its type picks the column, so reading downwards gives
    // the order in time across all three columns.
    for (const Day& d : days) {
        // Rows 6 to 21 hold sixteen dates; later ones are not shown, which keeps the list clear of
        // the period prompt on row 23.
        if (row > 21) break;
        s.say(row++, d.type == 'P' ? 2 : d.type == 'U' ? 22 : 42, DTOC(d.date));
    }
}

// Works on the person at the current PRAC row, so PRAC must already be open and stand on a record.
// It asks for the period and the choices, stores the corrections, computes the values, then sends
// them where output says.
void pit11(std::string_view output) {
    dbf::Table* prac = shell::workspace().table("PRAC");
    if (!prac || prac->eof()) return;
    RunTables t;
    for (const char* name : {"ETATY", "UMOWY", "SPOLKA", "URZEDY"})
        if (!t.open(name)) return;
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    const int year = tax_year();
    show_dates(*prac, t["UMOWY"], year);

    // The period.
    Value from(*Date::from_ymd(year, 1, 1)), to(*Date::from_ymd(year, 12, 31));
    {
        GetList gets;
        shell::say(23, 0, PADR("Podaj okres do PIT-11 Od:", 80));
        gets.add(23, 25, from, "99.99.9999");
        shell::say(23, 35, "  Do:");
        gets.add(23, 40, to, "99.99.9999");
        if (shell::READ_(gets).escaped) return;
        s.clear(23, 0, 23, kCols - 1);
        // Both ends are required. A period of a single day passes, as only an end before the start
        // is refused.
        if (from.date().empty() || to.date().empty() || to.date() < from.date()) {
            shell::KOMUN(" Nieprawidłowy zakres ");
            return;
        }
    }

    // The purpose and the corrections.
    Pit11Choices c;
    c.from = from.date();
    c.to = to.date();
    Value cel("I"), dotyczy("1"), dp28("1"), dp10("T"), ignore("N"), exempt(" ");
    // This list, the labels and the members further down are matched by position: index 3 is
    // KOR_ZDRO, "Zdrow" and the KOR_ZDRO choice. A change in one needs the same change in the
    // other two, and in the loops that count to 10.
    const char* fields[] = {"KOR_PRZY", "KOR_KOSZ", "KOR_ZALI", "KOR_ZDRO",  "KOR_ZWET",
                            "KOR_ZWEM", "KOR_ZWIN", "KOR_SPOL", "KOR_SPOLZ", "KOR_ZDROZ"};
    const char* labels[] = {"Przy",      "Kosz",      "Zali",      "Zdrow",     "Zw.(p.32)",
                            "Zw.(p.45)", "Zw.(p.67)", "ZUS(p.69)", "ZUS(p.71)", "ZUS(p.72)"};
    std::vector<Value> kor;
    // All ten are added before any entry field is attached to them. The fields edit these values
    // in place, and a vector that grew later could move them.
    for (const char* f : fields) kor.emplace_back(prac->number(f));
    // Starts at zero each time: unlike the ten above, it is not read from PRAC and not written
    // back.
    Value health(Decimal(0));
    {
        s.clear(3, 0, 22, kCols - 1);
        s.box(3, 1, 22, 78, kBoxDouble);
        GetList gets;
        shell::say(4, 3, "Cel zlozenia formularza (zlozenie Informacji/Korekta) :");
        gets.add(4, 60, cel, "!").valid([](Get& g) { return g.value().text() == "I" || g.value().text() == "K"; });
        shell::say(5, 3, "Podaj kwoty modyfikujące pola wynagrodzeń i składek:");
        for (size_t i = 0; i < 10; ++i) {
            // Two blocks of five: index 7 lands on row 8 in the right-hand block at column 40.
            const int row = 6 + static_cast<int>(i % 5), col = i < 5 ? 3 : 40;
            shell::say(row, col, PADR(labels[i], 10));
            gets.add(row, col + 11, kor[i], "99999999.99");
        }
        shell::say(11, 3, "Dotyczy");
        gets.add(11, 14, dotyczy, "9").valid([](Get& g) {
            const std::string v = g.value().text();
            return v == "1" || v == "2" || v == "3";
        });
        shell::say(11, 40, "ZUS(p.74)");
        gets.add(11, 51, health, "99999999.99");
        shell::say(12, 3, "Modyfikuj w polu: 1 - 29.    2 - 36. lub 43.    3 - 110. lub 115.");
        shell::say(14, 3, "Informacje o kosztach uzyskania przychodu (sek. D p. 28):");
        // Compared as text, which works because the field is one character wide; a blank sorts
        // before "0" and is refused.
        gets.add(14, 62, dp28, "9").valid([](Get& g) { return g.value().text() >= "0" && g.value().text() <= "4"; });
        // The meanings in two lines that stay inside the box's frame.
        shell::say(15, 5, "0 - puste, 1 - jeden stosunek, 2 - więcej niż jeden,");
        shell::say(16, 5, "3 - jeden podwyższone, 4 - więcej niż jeden podwyższone");
        shell::say(17, 3, "Nieograniczony obowiązek podatkowy (sek. C p. 10):");
        gets.add(17, 62, dp10, "!").valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
        shell::say(18, 3, "Ignoruj ulgi (Tak/Nie):");
        gets.add(18, 62, ignore, "!").valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
        shell::say(19, 3, "Rodzaj przychodu zw.od podatku:");
        gets.add(19, 62, exempt, "X").valid([](Get& g) {
            const std::string v = g.value().text();
            // Blank and empty both mean no exempt income; they are brought to one form when the
            // choices are filled.
            return v == " " || v.empty() || v == "1" || v == "2" || v == "3";
        });
        shell::say(20, 5, "1 - pkt 162,      2 - pkt 163,      3 - pkt 164,     puste - brak");
        if (shell::READ_(gets).escaped) return;
    }
    Record stored;
    // The corrections are kept on the person's row, so the next run offers them again. A failed
    // write is reported but does not stop the run, which goes on with the values typed.
    for (size_t i = 0; i < 10; ++i) stored.set(fields[i], Value(kor[i].number()));
    if (Status st = write_fields(*prac, prac->recno(), stored, record_lock()); !st.ok()) report(st.error());
    c.JAKICEL = cel.text();
    c.DP28 = dp28.text();
    c.DP10 = dp10.text();
    c.CIGNORUJ26R = ignore.text();
    // The choice is always one character long: an empty answer becomes a single blank.
    c.CRODZPRZYCHZWOL = exempt.text().empty() ? " " : exempt.text();
    c.CKORWIERSZ = dotyczy.text();
    Decimal Pit11Choices::*members[] = {&Pit11Choices::KOR_PRZY, &Pit11Choices::KOR_KOSZ, &Pit11Choices::KOR_ZALI,
                                        &Pit11Choices::KOR_ZDRO, &Pit11Choices::KOR_ZWET, &Pit11Choices::KOR_ZWEM,
                                        &Pit11Choices::KOR_ZWIN, &Pit11Choices::KOR_SPOL, &Pit11Choices::KOR_SPOLZ,
                                        &Pit11Choices::KOR_ZDROZ};
    // The values come from the entries and not from the row, so they hold even when the write
    // above failed.
    for (size_t i = 0; i < 10; ++i) c.*members[i] = kor[i].number();
    c.SKLZDROWKOR = health.number();
    // The earlier screen is put back here, ahead of the messages and questions that follow.
    saved.restore();

    // The identity: the payer, and the person's tax office.
    const Record firma = incometax::ui::company_row();
    // The year comes from the start of the chosen period, not from the working tax year, and the
    // file name further down uses the same year.
    auto id = payer_identity(firma, t["SPOLKA"], t["URZEDY"], company(), c.from.year(), 1);
    if (!id.ok()) return shell::KOMUN(id.error().message);
    const Record person_office = shell::POBIERZURZAD(static_cast<uint32_t>(prac->number("SKARB").to_int()));
    const std::string office_code = ALLTRIM(person_office.get("KODURZEDU").text());
    // The office is the person's, not the payer's. Without its code the PIT-11 is not built at
    // all.
    if (office_code.empty()) return shell::KOMUN("Proszę uzupełnić kod urzędu skarbowego.");

    // Read after the corrections were stored, from the same PRAC row.
    auto in = read_pit11_input(*prac, t["ETATY"], t["UMOWY"], company());
    if (!in.ok()) return report(in.error());
    Record v = PIT11_compute(*in, c);
    // The person's row under its field names as the table spells them, which is how the values read it.
    const Record person = shell::POBIERZREKORD("PRAC", false).value_or(Record{});
    // Added after the computation, so on an equal name the person's entry replaces the computed
    // one.
    for (const auto& [name, value] : pit11_person_values(person)) v.set(name, value);
    // The payer under the PIT-11's names.
    const std::string nip = ALLTRIM(firma.get("NIP").text());
    // The tax number is kept in two forms, spaced under P1 and plain under P1S.
    v.set("P1", Value(spaced(nip)));
    v.set("P1S", Value(nip));
    v.set("P6", Value(incometax::office_text(person_office.get("URZAD").text(), person_office.get("ULICA").text(),
                                             person_office.get("NR_DOMU").text(), person_office.get("KOD_POCZT").text(),
                                             person_office.get("MIEJSC_US").text())));
    v.set("P6_KOD", Value(office_code));
    for (const char* name : {"SPOLKA_", "P8", "P8N", "P8R", "P8D", "ZDEKLNAZWI", "ZDEKLIMIE", "ZDEKLTEL"})
        v.set(name, id->get(name));
    v.set("P16", Value("POLSKA"));
    const char* from_names[] = {"P17", "P18", "P19", "P20", "P21", "P22", "P23", "P24", "P25"};
    const char* to_names[] = {"P17", "P17A", "P18", "P19", "P20", "P21", "P22", "P23", "P24"};
    // The identity numbers its address fields one higher than the PIT-11 from the third on: its
    // P18 becomes P17A, P19 becomes P18, and so on to P25, which becomes P24.
    for (size_t i = 0; i < 9; ++i) v.set(to_names[i], id->get(from_names[i]));
    // These two replace what the loop has just set, centring the same values in 10 and 9
    // characters. They must stay after it, or the plain values would win.
    v.set("P20", Value(PADC(ALLTRIM(id->get("P21").text()), 10)));
    v.set("P21", Value(PADC(ALLTRIM(id->get("P22").text()), 9)));

    // These outputs only publish the values as global variables; nothing is written or printed
    // here.
    if (output == "D" || output == "P") {
        for (const auto& [name, value] : v) VarStore::global().set(name, value);
        return;
    }
    if (output == "X") {
        const bool correction = c.JAKICEL == "K";
        const int person = static_cast<int>(prac->recno());
        if (correction) {
            // Unlike the payer's returns, the text of the correction is asked for with the
            // person's ID too, as one company issues many PIT-11s.
            auto text = edecl::ui::EDEKORDZUTRESCPOBIERZ("PIT-11", static_cast<int64_t>(data::current_recno()),
                                                         prac->number("ID").to_int());
            if (!text) return;
            v.set("TRESC_KOREKTY_PIT11", Value(*text));
        }
        auto xml = edecl::EDEK_PIT11_29(v);
        if (!xml.ok()) return shell::KOMUNIKAT(xml.error().message);
        // Holds the year and the person's names besides the company symbol, so the files of
        // different people in one folder can be told apart.
        const std::string base = "PIT_11_29_" + NORMALIZUJNAZWE(ALLTRIM(data::SYMBOL_FIR.get())) + "_" +
                                 std::to_string(c.from.year()) + "_" +
                                 NORMALIZUJNAZWE(ALLTRIM(prac->text("NAZWISKO"))) + "_" +
                                 NORMALIZUJNAZWE(ALLTRIM(prac->text("IMIE1")));
        (void)edecl::ui::EDEKZAPISZXML(*xml, base, edecl::ui::WYS_EDEKLARACJA.get(), "PIT11-29", correction, 0, person);
        return;
    }
    // Any other output is printed, again with the values both as global variables and as a record.
    for (const auto& [name, value] : v) VarStore::global().set(name, value);
    (void)shell::call_routine("DEKLARDRUKUJ", {Value("PIT11-29"), Value(v)});
}

}  // namespace

bool PIT48_COVID() {
    Screen& s = current();
    // The box is as wide as its two title lines.
    shell::ScopedRegion under(5, 16, 20, 64);
    // A copy of the flags, always twelve long, so the loops below can index it by month.
    List flags = covid_flags();
    std::vector<Value> answers;
    // Filled completely before the entry fields are attached, because the fields edit these
    // elements in place.
    for (const Value& f : flags) answers.emplace_back(f.logical() ? "T" : "N");
    s.clear(5, 16, 20, 64);
    s.box(5, 16, 20, 64, kBoxDouble);
    shell::say(6, 17, "  COVID-19 - Przesunięcie terminu przekazania");
    shell::say(7, 17, " zrycz. podatku pobranego za poniższe miesiące");
    static const char* const roman[] = {"I.",   "II.",   "III.", "IV.", "V.",  "VI.",
                                        "VII.", "VIII.", "IX.",  "X.",  "XI.", "XII."};
    GetList gets;
    for (int i = 0; i < 12; ++i) {
        // January to June stand on the left and July to December on the right: index 8, September,
        // falls on row 10 at column 44.
        const int row = 8 + i % 6, col = i < 6 ? 24 : 44;
        s.say(row, col, PADL(roman[i], 6));
        gets.add(row, col + 7, answers[static_cast<size_t>(i)], "!").valid([](Get& g) {
            return g.value().text() == "T" || g.value().text() == "N";
        });
    }
    const bool escaped = shell::READ_(gets).escaped;
    under.restore();
    // Esc leaves the stored flags untouched and tells the caller to give up the return.
    if (escaped) return false;
    List out;
    for (const Value& a : answers) out.emplace_back(a.text() == "T");
    // Replaces the whole list at once, so it never holds a mixture of old and new answers.
    VarStore::global().set("APIT48COVID", Value(std::move(out)));
    return true;
}

Value PIT_4R(bool with_editor, std::string_view output) { return run(Form::Pit4R, with_editor, output); }
Value PIT_8AR(bool with_editor, std::string_view output) { return run(Form::Pit8AR, with_editor, output); }
void PIT_811(std::string_view output) { pit11(output); }

}  // namespace tvx::payroll::ui
