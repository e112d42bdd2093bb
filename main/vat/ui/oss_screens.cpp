// The one-stop-shop register "OSS - REJESTR SPRZEDAŻY", the corrections of
// earlier quarters and the VIU-DO return's dialog.
#include <vector>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/month.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "edecl/declarations.h"
#include "edecl/ui/store_screens.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/common.h"
#include "shell/drawing.h"
#include "shell/list_browser.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/working_month.h"
#include "vat/ui/oss_internal.h"
#include "vat/ui/return_internal.h"
#include "vat/vat_oss.h"
#include "vat/vat_rates.h"

namespace tvx::vat::ui {

using namespace screen;

namespace {

void caption(std::string_view text) { shell::mode_caption(text, shell::CaptionFrame::Row); }

// Reads NAZWA from the FIRMA record that current_recno() points at. The answer is an empty string
// when the table can't be opened, when the number is 0 or lies past the last record, or when the
// record can't be reached, so the caller prints a blank name instead of stopping.
std::string company_name() {
    shell::OpenTable firma;
    const uint32_t recno = data::current_recno();
    if (!open_table("FIRMA", {}, firma) || recno == 0 || recno > firma->reccount() || !firma->go_to(recno).ok())
        return {};
    return firma->text("NAZWA");
}

// The rows of a table that belong to the list, in its order.
using KeyedRows = std::vector<std::pair<std::string, uint32_t>>;
// `keep` answers the sort key of a row that belongs to the list, or nullopt to leave it out. The
// scan goes by record number over the whole table and skips deleted rows. It leaves the table
// standing on the last record visited, so the callers go to their row again before reading it.
template <class Keep>
KeyedRows rows_of(dbf::Table& t, Keep keep) {
    KeyedRows keyed;
    (void)t.set_order(0);
    for (uint32_t r = 1; r <= t.reccount(); ++r) {
        if (!t.go_to(r).ok() || t.deleted()) continue;
        if (auto key = keep(t)) keyed.push_back({*key, r});
    }
    // The pairs compare by key first and record number second, so rows with equal keys keep the
    // order in which they stand in the table.
    std::stable_sort(keyed.begin(), keyed.end());
    return keyed;
}

// A list screen over rows of a table with Ins/0, M, Del/".", and the
// screen's own keys; `handle` answers false to leave.
struct ListScreenRun {
    // Screen rows and columns, both ends included: the register's 1 to 78 gives lines of 78
    // characters, the corrections' 11 to 68 gives 58. `line` has to answer text of that width,
    // because run_list writes right - left + 1 blanks where there is no row.
    int top, bottom, left, right;
    // Called again on each pass of run_list, so a row added, changed or deleted by `handle` shows
    // up without further work.
    std::function<KeyedRows()> rows;
    std::function<std::string(uint32_t)> line;
    std::function<void(uint32_t)> details;  // may be empty
    // Key codes separated by commas, handed to the list as its ESC setting. A key that `handle`
    // tests needs its code here as well; 48, 77 and 46, for example, are the characters 0, M and
    // the point.
    std::string exits;
    // `recno` is 0 when the list is empty. Esc does not arrive here, since run_list ends on it
    // first.
    std::function<bool(int key, uint32_t recno)> handle;
    std::string* seek = nullptr;  // a search text: the list moves to it once
};

// Each pass reads the rows anew, shows the list, waits for one key and gives it to `handle` with
// the chosen record number. `row`, the screen line of the highlight, is carried from pass to pass,
// so the highlight stays in place after an edit.
void run_list(const ListScreenRun& l) {
    Screen& s = current();
    int row = l.top;
    for (;;) {
        const KeyedRows keyed = l.rows();
        std::vector<uint32_t> rows;
        std::vector<std::string> keys;
        for (const auto& [k, r] : keyed) {
            rows.push_back(r);
            // `rows` and `keys` are filled in step, so src.index() also finds the record number in
            // `rows`. The number, padded to ten digits, makes each key unique: record 42 adds
            // "0000000042", and the largest 32-bit number still fits in ten.
            keys.push_back(k + PADL(std::to_string(r), 10, U'0'));
        }
        shell::MemorySource src(keys);
        shell::ListScreen ls;
        ls.ROW_G = l.top;
        ls.ROW_D = l.bottom;
        ls.COL_L = l.left;
        ls.COL_P = l.right;
        ls.INVERS = "N/W";
        ls.ESC = l.exits;
        ls.source = &src;
        // The lambda reads `src` and `rows` by reference, which holds because the ListScreen lives
        // no longer than this pass of the loop.
        ls.PROC = [&] {
            return src.eof() ? std::string(static_cast<size_t>(l.right - l.left + 1), ' ') : l.line(rows[src.index()]);
        };
        if (l.details)
            ls.PROC_SPE = [&] {
                if (!src.eof() && !rows.empty()) l.details(rows[src.index()]);
            };
        src.go_top();
        // A search moves the list once. The text is cleared after use, or the next pass would jump
        // back to the same place. When nothing at or after the text is found, the source stands at
        // its end and is moved to the last row, so that index() names a real one.
        if (l.seek != nullptr && !l.seek->empty()) {
            src.seek(*l.seek);
            if (src.eof()) src.go_bottom();
            l.seek->clear();
            ls.DISP = true;
            row = l.top;
        }
        int key;
        uint32_t recno = 0;
        // An empty list is not given to WYBOR. The area is cleared, the details panel is drawn for
        // record 0, which blanks it, and a plain key wait takes over. The handler then sees recno
        // 0 and can start the first entry.
        if (rows.empty()) {
            s.clear(l.top, l.left, l.bottom, l.right);
            if (l.details) l.details(0);
            key = s.inkey(kWaitForever);
        } else {
            row = shell::WYBOR(ls, row);
            key = s.last_key();
            recno = rows[src.index()];
        }
        if (key == K_ESC) break;
        if (!l.handle(key, recno)) break;
    }
}

// On the numeric keypad Ins shares its key with 0 and Del with the point, so either code counts as
// the same command.
bool is_add(int key) { return key == K_INS || key == '0'; }
bool is_change(int key) { return key == 'M' || key == 'm'; }
bool is_delete(int key) { return key == K_DEL || key == '.'; }

// ---- the register's entry -------------------------------------------------------------------

struct OssValues {
    // The blanks set the length of each text field: values_of pads stored text to the length found
    // here, so changing a width changes how much can be typed. P, T and 2 are what a new document
    // starts with, and each is accepted by its field's check in oss_entry.
    Value DZIEN = std::string("  "), NRDOK = std::string(64, ' '), KRAJ = std::string("  "),
          STAWKARD = std::string("P");
    Value STAWKA = Decimal(), NETTOEUR = Decimal(), VATEUR = Decimal(), RODZDOST = std::string("T"),
          SEKCJAC = std::string("2");
    Value TOWAR = std::string(200, ' '), WALUTA = std::string(3, ' '), INFO = std::string(200, ' '),
          NRZAMOW = std::string(64, ' '), KURS = Decimal(), NETTOPLN = Decimal(), ZALICZKA = Decimal(),
          KOSZTY = Decimal(), DATAPLAT = Date(), ZAPLATA = Decimal(), NRZWROT = std::string(64, ' '),
          NETTOZW = Decimal(), VATZW = Decimal(), NR_IDVAT = std::string(30, ' '), NR_IDPOD = std::string(30, ' '),
          KRAJDZ = std::string("  ");
};

// Pairs each column of OSSREJ with its member. values_of and fields_of both walk this list, so a
// field missing from it would be neither loaded for editing nor saved. The blank value's type
// decides whether a column is treated as text.
std::vector<std::pair<const char*, Value OssValues::*>> oss_fields() {
    return {{"DZIEN", &OssValues::DZIEN},       {"NRDOK", &OssValues::NRDOK},       {"KRAJ", &OssValues::KRAJ},
            {"STAWKARD", &OssValues::STAWKARD}, {"STAWKA", &OssValues::STAWKA},     {"NETTOEUR", &OssValues::NETTOEUR},
            {"VATEUR", &OssValues::VATEUR},     {"RODZDOST", &OssValues::RODZDOST}, {"SEKCJAC", &OssValues::SEKCJAC},
            {"TOWAR", &OssValues::TOWAR},       {"WALUTA", &OssValues::WALUTA},     {"INFO", &OssValues::INFO},
            {"NRZAMOW", &OssValues::NRZAMOW},   {"KURS", &OssValues::KURS},         {"NETTOPLN", &OssValues::NETTOPLN},
            {"ZALICZKA", &OssValues::ZALICZKA}, {"KOSZTY", &OssValues::KOSZTY},     {"DATAPLAT", &OssValues::DATAPLAT},
            {"ZAPLATA", &OssValues::ZAPLATA},   {"NRZWROT", &OssValues::NRZWROT},   {"NETTOZW", &OssValues::NETTOZW},
            {"VATZW", &OssValues::VATZW},       {"NR_IDVAT", &OssValues::NR_IDVAT}, {"NR_IDPOD", &OssValues::NR_IDPOD},
            {"KRAJDZ", &OssValues::KRAJDZ}};
}

// Starts from the blank entry and overwrites every listed field with the current record's column.
// The caller must have moved the table to the right row beforehand.
OssValues values_of(const dbf::Table& t) {
    OssValues v;
    for (const auto& [name, member] : oss_fields()) {
        const Value& blank = v.*member;
        const Value got = t.get(name);
        if (blank.is_text()) {
            // Stored text is trimmed and padded again to the blank's length, counted in characters
            // and not bytes, so Polish letters don't shorten the field.
            v.*member = PADR(RTRIM(got.text()), static_cast<int>(utf8::length(blank.text())));
        } else {
            v.*member = got;
        }
    }
    // The loop has padded the day on the right; here it is set to the right instead, "5" becoming
    // " 5", the same form in which a new entry proposes it.
    v.DZIEN = PADL(ALLTRIM(v.DZIEN.text()), 2);
    return v;
}

// The way back from values_of: trailing blanks go, numbers and dates pass unchanged. The three
// fields set after the loop replace what it stored.
Record fields_of(const OssValues& v) {
    Record r;
    for (const auto& [name, member] : oss_fields()) {
        const Value& x = v.*member;
        r.set(name, x.is_text() ? Value(RTRIM(x.text())) : x);
    }
    // The day is kept right-aligned in two characters. " 5" then sorts before "12" in the list's
    // text order, because a blank comes before a digit.
    r.set("DZIEN", Value(PADL(ALLTRIM(v.DZIEN.text()), 2)));
    r.set("KRAJ", Value(UPPER(ALLTRIM(v.KRAJ.text()))));
    r.set("KRAJDZ", Value(UPPER(ALLTRIM(v.KRAJDZ.text()))));
    return r;
}

// The rate of the country on the document's date, asked when it is 0.
void propose_rate(Get& g, const OssValues& v, dbf::Table* tab_vatue) {
    // A rate already entered is left alone, so going through the field again doesn't overwrite it.
    // Setting it back to 0 brings a new proposal for the country and rate kind as they now stand.
    if (!g.value().number().is_zero() || tab_vatue == nullptr) return;
    const int day = static_cast<int>(VAL(v.DZIEN.text()).to_int());
    // A day still empty reads as 0 and is taken as the 1st, so a rate can be looked up all the
    // same. A day the month doesn't have gives no date and no proposal, and the user types the
    // rate.
    const auto date = Date::from_ymd(year_number(), shell::working_month_number(), std::max(day, 1));
    if (!date) return;
    auto rates = TAB_VATUEZNAJDZ(*tab_vatue, ALLTRIM(v.KRAJ.text()), *date);
    if (!rates.ok()) return;
    // Either one rate is settled and goes straight into the field, or there are several to choose
    // from, or none at all, and then the field stays at 0.
    const RateProposal p = oss_rate_proposal(*rates, v.STAWKARD.text());
    if (p.rate) {
        g.set_value(*p.rate);
        return;
    }
    if (p.choices.empty()) return;
    std::vector<std::string> items;
    for (const auto& [letter, rate] : p.choices) items.push_back(std::string(1, letter) + " - " + STR(rate, 5, 2));
    // The menu opens just under the field. It counts from 1, hence c - 1 in the list of choices;
    // leaving it without a choice answers 0 and changes nothing.
    const int c = shell::MENUEX(g.row() + 1, g.col(), items);
    if (c > 0) g.set_value(p.choices[static_cast<size_t>(c - 1)].second);
}

constexpr std::string_view kNoNumber = "Wpisz numer dowodu sprzedaży";

// Edits `v` in place and answers true when the entry was finished, false after Esc. After false
// `v` may hold half an entry, so the caller must not save it. Nothing is written to the table
// here.
bool oss_entry(OssValues& v, dbf::Table* tab_vatue) {
    Screen& s = current();
    shell::ScopedRegion under(2, 0, 22, kCols - 1);
    s.clear(2, 0, 22, kCols - 1);
    s.box(2, 0, 22, kCols - 1, kBoxSingle);
    struct Line {
        int row, col;
        const char* label;
    };
    const int year = year_number(), month = shell::working_month_number();
    GetList gets;
    // Draws the label and puts the input one column after it. The label is measured in characters
    // because a Polish letter takes more than one byte: "Dzień:" at column 2 has six, so its input
    // stands at column 9. The Get is returned so that checks can be chained on.
    auto field = [&](int row, int col, const char* label, Value& var, std::string picture) -> Get& {
        shell::say(row, col, label);
        return gets.add(row, col + static_cast<int>(utf8::length(label)) + 1, var, std::move(picture));
    };
    // An empty day is filled with today's before it is checked against the working month, so
    // today's day is still refused if that month is too short for it.
    field(3, 2, "Dzień:", v.DZIEN, "99").valid([&](Get& g) {
        if (ALLTRIM(g.value().text()).empty()) g.set_value(PADL(std::to_string(Date::today().day()), 2));
        const int day = static_cast<int>(VAL(g.value().text()).to_int());
        if (oss_day_valid(day, month, year)) return true;
        shell::KOM(3, 0, "Błędny dzień miesiąca");
        return false;
    });
    // A row without its document number could not be told from another
    // nor filed in the return.
    field(3, 14, "Nr dowodu:", v.NRDOK, "@!S40").valid([](Get& g) {
        if (!ALLTRIM(g.value().text()).empty()) return true;
        shell::KOM(3, 0, kNoNumber);
        return false;
    });
    field(4, 2, "Kraj:", v.KRAJ, "@!").valid([](Get& g) {
        if (KRAJUE(ALLTRIM(g.value().text()))) return true;
        shell::KOM(3, 0, "Wpisz kod kraju Unii Europejskiej");
        return false;
    });
    field(4, 14, "Rodzaj stawki:", v.STAWKARD, "!")
        .when([](Get&) {
            hint("P - podstawowa,      O - obniżona");
            return true;
        })
        .valid([](Get& g) { return g.value().text() == "P" || g.value().text() == "O"; });
    // The proposal is made on entering the field, after the day, the country and the rate kind,
    // since all three decide the rate.
    field(4, 36, "Stawka VAT:", v.STAWKA, "99.99").when([&](Get& g) {
        propose_rate(g, v, tab_vatue);
        return true;
    });
    // The tax is worked out from the net amount and the rate only while it is 0; a tax already
    // there stays even when the net amount is changed. gets[6] is the tax field by its place in
    // the list, counted from 0, so a field added above it would shift that number.
    field(5, 2, "Wart.netto EUR:", v.NETTOEUR, "99999999.99").valid([&](Get& g) {
        if (v.VATEUR.number().is_zero()) v.VATEUR = oss_tax(g.value().number(), v.STAWKA.number());
        gets[6].display();
        return true;
    });
    field(5, 36, "Wart.VAT EUR:", v.VATEUR, "99999999.99");
    field(6, 2, "Rodzaj dostawy:", v.RODZDOST, "!")
        .when([](Get&) {
            hint("Wprowadź:   T - dostawa towarów,    U - świadczenie usług");
            return true;
        })
        .valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "U"; });
    field(6, 36, "Sekcja C:", v.SEKCJAC, "9")
        .when([](Get&) {
            hint("Wprowadź:   2 - sekcja C.2 dekl. VIU-DO,   3 - sekcja C.3 dekl. VIU-DO");
            return true;
        })
        .valid([](Get& g) { return g.value().text() == "2" || g.value().text() == "3"; });
    field(8, 2, "Towar i ilość:", v.TOWAR, "@S60").when([](Get&) {
        current().clear(24, 0, 24, kCols - 1);
        return true;
    });
    field(9, 2, "Waluta:", v.WALUTA, "@!");
    field(10, 2, "Informacje:", v.INFO, "@S60");
    field(11, 2, "Nr zamówienia:", v.NRZAMOW, "@S40");
    // Same rule as for the tax: the amount in PLN is computed only while it is 0. gets[14] is that
    // amount's field, the fifteenth added, and must follow any change in the order of the fields.
    field(12, 2, "Śr.kurs NBP:", v.KURS, "999999.9999").valid([&](Get& g) {
        if (v.NETTOPLN.number().is_zero()) v.NETTOPLN = oss_pln(v.NETTOEUR.number(), g.value().number());
        gets[14].display();
        return true;
    });
    field(12, 36, "Wart.netto PLN:", v.NETTOPLN, "99999999.99");
    field(13, 2, "Zaliczka:", v.ZALICZKA, "99999999.99");
    field(13, 36, "Koszty:", v.KOSZTY, "99999999.99");
    field(14, 2, "Data zapłaty:", v.DATAPLAT, "@D 9999.99.99");
    field(14, 36, "Zapłacono:", v.ZAPLATA, "99999999.99");
    field(15, 2, "Nr zwrotu:", v.NRZWROT, "@S40");
    field(16, 2, "W.netto zwr.UER:", v.NETTOZW, "99999999.99");
    field(16, 36, "W.VAT zwr.EUR:", v.VATZW, "99999999.99");
    field(17, 2, "Nr id. VAT:", v.NR_IDVAT, "@!");
    field(18, 2, "Nr id. podat.:", v.NR_IDPOD, "@!");
    // Checked last because the answer depends on the section chosen in SEKCJAC.
    // oss_establishment_check answers the message to show, or nothing when the country may stand.
    field(19, 2, "Państwo prow. dział.:", v.KRAJDZ, "@!").valid([&](Get& g) {
        if (auto refusal = oss_establishment_check(v.SEKCJAC.text(), g.value().text())) {
            shell::KOM(3, 0, *refusal);
            return false;
        }
        return true;
    });
    // The entry may be ended from another field, past the number's check.
    bool escaped = shell::READ_(gets).escaped;
    // The whole form is opened again, with what was typed still in it, until there is a number or
    // the user escapes.
    while (!escaped && ALLTRIM(v.NRDOK.text()).empty()) {
        shell::KOM(3, 0, kNoNumber);
        escaped = shell::READ_(gets).escaped;
    }
    s.clear(24, 0, 24, kCols - 1);
    under.restore();
    return !escaped;
}

// The columns take 76 characters and the line is padded to the list's 78. A rate kind other than O
// shows as basic and a delivery kind other than U as goods. A record that can't be reached gives a
// blank line of the same width.
std::string oss_line(dbf::Table& t, uint32_t recno) {
    if (!t.go_to(recno).ok()) return std::string(78, ' ');
    return PADR(PADL(ALLTRIM(t.text("DZIEN")), 3) + " " + PADR(LEFT(t.text("NRDOK"), 16), 16) + " " +
                    PADR(t.text("KRAJ"), 4) + " " +
                    PADR(shell::line(shell::Words{t.text("STAWKARD") == "O" ? "Obniżona" : "Podstawowa"}), 10) + " " +
                    STR(t.number("STAWKA"), 6, 2) + shell::screen_amount(t.number("NETTOEUR"), 11) +
                    shell::screen_amount(t.number("VATEUR"), 11) + " " +
                    PADR(shell::line(shell::Words{t.text("RODZDOST") == "U" ? "Usługa" : "Towar"}), 6) + " " +
                    PADR(t.text("SEKCJAC"), 3),
                78);
}

// The panel is cleared before the record is looked up, so an empty list, which passes 0, doesn't
// keep the details of a row that is gone.
void oss_details(dbf::Table& t, uint32_t recno) {
    Screen& s = current();
    s.clear(16, 1, 22, kCols - 2);
    if (recno == 0 || !t.go_to(recno).ok()) return;
    // The value goes where the cursor stops after the label, so these labels need no measuring.
    auto say = [&](int row, int col, const char* label, const std::string& value) {
        shell::say(row, col, std::string(label) + " ");
        s.say(row, s.col(), value);
    };
    say(16, 1, "Towar i ilość:", LEFT(RTRIM(t.text("TOWAR")), 60));
    say(17, 1, "Waluta:", t.text("WALUTA"));
    say(17, 20, "Informacje:", LEFT(RTRIM(t.text("INFO")), 45));
    say(18, 1, "Nr zamówienia:", LEFT(t.text("NRZAMOW"), 25));
    say(18, 42, "Śr.kurs NBP:", STR(t.number("KURS"), 11, 4));
    say(19, 1, "Wart.netto PLN:", shell::screen_amount(t.number("NETTOPLN"), 12));
    say(19, 30, "Zaliczka:", shell::screen_amount(t.number("ZALICZKA"), 12));
    say(19, 55, "Koszty:", shell::screen_amount(t.number("KOSZTY"), 12));
    say(20, 1, "Data zapłaty:", DTOC(t.date("DATAPLAT")));
    say(20, 30, "Zapłacono:", shell::screen_amount(t.number("ZAPLATA"), 12));
    say(20, 55, "Nr zwrotu:", LEFT(t.text("NRZWROT"), 13));
    say(21, 1, "W.netto zwr.UER:", shell::screen_amount(t.number("NETTOZW"), 12));
    say(21, 32, "W.VAT zwr.EUR:", shell::screen_amount(t.number("VATZW"), 12));
    say(22, 1, "Nr id. VAT:", LEFT(t.text("NR_IDVAT"), 14));
    say(22, 28, "Nr id. podat.:", LEFT(t.text("NR_IDPOD"), 12));
    say(22, 55, "Państwo prow. dział.:", t.text("KRAJDZ"));
}

void oss_help() {
    shell::WYSWIETLPOMOC({"[Ins/0]...........dopisanie dokumentu  ", "[M]...............modyfikacja dokumentu",
                          "[Del/.]...........kasowanie dokumentu  ", "[F10].............szukanie             ",
                          "[Enter]...........wydruk rejestru      ", "[S]...............wydruk podsumowania  ",
                          "[Esc].............wyjście              "});
}

// Both printouts start from the same month's rows. The summary passes them through the two
// totalling functions and uses another form; the field names set here are the same for either
// form.
void print_register(dbf::Table& t, bool summary) {
    // The fourth argument is true here for the single month; the VIU-DO dialog passes false to get
    // the quarter's rows.
    auto rows = REJESTROSSDANE(t, data::IDENT_FIR.get(), shell::working_month_number(), true, year_number());
    if (!rows.ok()) return report(rows.error());
    Record data;
    data.set("pozycje", Value(summary ? REJESTROSSDANESUMRAP(REJESTROSSDANESUM(*rows, false)) : *rows));
    data.set("miesiac", Value(RTRIM(MIESIAC(shell::working_month_number()))));
    data.set("rok", Value(ALLTRIM(data::PARAM_ROK.get())));
    data.set("firma", Value(company_name()));
    (void)shell::call_routine("FRDRUKUJ", {Value(summary ? "frf/osssum.frf" : "frf/ossrej.frf"), Value(data)});
}

}  // namespace

// Needs both the register and the rate table, and returns at once if either can't be opened. It
// then describes the list to run_list, and the lambdas share the open tables, the firm's key, the
// month and the search text, all of which live until the list is left.
void REJESTROSS() {
    shell::OpenTable oss, tab_vatue;
    if (!open_table("OSSREJ", {}, oss) || !open_table("TAB_VATUE", {}, tab_vatue, "TAB_VATUE")) return;
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    const std::string key = data::IDENT_FIR.get();
    const int month = shell::working_month_number();
    s.clear(2, 0, 24, kCols - 1);
    shell::CENTER(2, "OSS - REJESTR SPRZEDAŻY");
    // The header follows the columns of oss_line: from the list's left edge they start at 0, 4,
    // 21, 26, 37, 43, 54, 66 and 73. A width changed there has to be changed here too.
    s.say(3, 1,
          PADR(" Dz.", 4) + PADR("Nr dowodu", 17) + PADR("Kraj", 5) + PADR("Rodz.st.", 11) + "St.VAT" + "W.netto EUR" +
              "Wart.VAT EUR" + "R.dost" + " " + "Sekc.C");
    caption("");
    std::string search;
    ListScreenRun l;
    l.top = 4;
    l.bottom = 14;
    l.left = 1;
    l.right = 78;
    l.exits = "13,27,22,48,77,109,7,46,28,-9,83,115";
    l.rows = [&] {
        return rows_of(*oss, [&](const dbf::Table& t) -> std::optional<std::string> {
            // The month is compared as a number, so "5", " 5" and "05" all count as May.
            if (t.text("FIRMA") != RTRIM(key) || VAL(t.text("MC")).to_int() != month) return std::nullopt;
            // Sorted by day and then by document number. The search text is built in the same
            // order, so the two must change together.
            return t.text("MC") + PADL(ALLTRIM(t.text("DZIEN")), 2) + t.text("NRDOK");
        });
    };
    l.seek = &search;
    l.line = [&](uint32_t r) { return oss_line(*oss, r); };
    l.details = [&](uint32_t r) { oss_details(*oss, r); };
    l.handle = [&](int k, uint32_t recno) {
        Status st;
        // With an empty list there is no row to act on, so a key other than F1, even F10 or Enter,
        // starts a new document.
        if (is_add(k) || (recno == 0 && k != K_F1)) {
            caption("W P I S Y W A N I E");
            OssValues v;
            v.DZIEN = PADL(std::to_string(Date::today().day()), 2);
            if (oss_entry(v, tab_vatue.get())) {
                // Record number 0 asks for a new row; the change below passes the row's own
                // number.
                auto r = oss_write_row(*oss, 0, fields_of(v), key, month, record_lock());
                if (!r.ok()) st = r.error();
            }
        } else if (is_change(k) && recno) {
            caption("M O D Y F I K A C J A");
            (void)oss->go_to(recno);
            // The lock is taken before the values are read and held until they are written, so the
            // entry works on the row as it stands. Without the lock the change is dropped and the
            // list comes back.
            shell::EditLock lock(*oss);
            if (lock.held()) {
                OssValues v = values_of(*oss);
                if (oss_entry(v, tab_vatue.get())) {
                    auto r = oss_write_row(*oss, recno, fields_of(v), key, month, record_lock());
                    if (!r.ok()) st = r.error();
                }
            }
        } else if (is_delete(k) && recno) {
            caption("K A S O W A N I E");
            if (shell::TNESC("   Czy skasować? (T/N)   ")) st = oss_delete_row(*oss, recno, record_lock());
        } else if (k == K_F10) {
            caption("S Z U K A N I E");
            Value text(PADR(search, 32));
            GetList gets;
            s.say(24, 0, PADR("Szukaj:", 80));
            gets.add(24, 8, text, "@!");
            // The month goes in front because the list's keys begin with it, so the typed text
            // starts with the day: in May "12FV" becomes " 512FV", day 12 and numbers from FV on.
            // A single-digit day needs its leading blank, which is kept since only the end is
            // trimmed. run_list uses the text on its next pass.
            if (!shell::READ_(gets).escaped) search = STR(Decimal(month), 2) + RTRIM(text.text());
        } else if (k == K_F1) {
            oss_help();
        } else if (k == K_ENTER) {
            print_register(*oss, false);
        } else if (k == 'S' || k == 's') {
            print_register(*oss, true);
        }
        caption("");
        s.clear(24, 0, 24, kCols - 1);
        // The branches only note their error in `st`; it is reported once the caption and the
        // prompt line have been cleared.
        if (!st.ok()) report(st.error());
        return true;
    };
    run_list(l);
}

// ---- the corrections -------------------------------------------------------------------------------

void OSSKOREKTYVIU_DO() {
    // Lists the rows filed under the working quarter, so working in May shows quarter 2. ROKKOR
    // and KWARTKOR are something else: the year and quarter being corrected, typed by the user.
    shell::OpenTable kor;
    if (!open_table("VIUDOKOR", {}, kor)) return;
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    const std::string key = data::IDENT_FIR.get();
    const int quarter = Month(shell::working_month_number()).quarter();
    s.clear(2, 0, 24, kCols - 1);
    s.box(2, 10, 22, 69, kBoxDouble);
    shell::CENTER(3, "KOREKTY KWOT PODATKU VAT dla deklaracji za " + std::to_string(quarter) + " kwartał");
    shell::say(4, 11, PADR("Państwo członkowskie", 24) + PADR("Rok", 6) + PADR("Kwartał", 9) + PADL("Kwota VAT", 14));
    ListScreenRun l;
    l.top = 5;
    l.bottom = 21;
    l.left = 11;
    l.right = 68;
    l.exits = "27,22,48,77,109,7,46";
    l.rows = [&] {
        return rows_of(*kor, [&](const dbf::Table& t) -> std::optional<std::string> {
            if (t.text("FIRMA") != RTRIM(key) || VAL(t.text("KWARTAL")).to_int() != quarter) return std::nullopt;
            // Orders the list by country, then by the corrected year and quarter.
            return t.text("KRAJ") + t.text("ROKKOR") + t.text("KWARTKOR");
        });
    };
    l.line = [&](uint32_t r) {
        if (!kor->go_to(r).ok()) return std::string(58, ' ');
        // The widths 24, 6, 9 and 14 repeat those of the header and make 53, padded to the list's
        // 58. The country's name is cut to 18 so that with its code and the dash, 23 characters in
        // all, it fits the first column.
        return PADR(
            PADR(shell::line(kor->text("KRAJ"), " - ", shell::Words{LEFT(KRAJUENAZWA(kor->text("KRAJ")), 18)}), 24) +
                PADR(kor->text("ROKKOR"), 6) + PADR(kor->text("KWARTKOR"), 9) +
                shell::screen_amount(kor->number("KWOTA"), 14),
            58);
    };
    l.handle = [&](int k, uint32_t recno) {
        // On an empty list every key that gets here means a new row, Del included. On a filled
        // one, keys other than the three commands just redraw the list.
        const bool add = is_add(k) || recno == 0;
        if (!add && !is_change(k) && !is_delete(k)) return true;
        Status st;
        if (is_delete(k) && recno) {
            if (shell::TNESC("   Czy skasować? (T/N)   ")) st = oss_delete_row(*kor, recno, record_lock());
        } else {
            Value country{"  "}, year{std::string(4, ' ')}, q{" "}, amount{Decimal()};
            // Declared outside the branch so that the lock on a changed row lasts until the write
            // below. A new row has nothing to lock.
            std::optional<shell::EditLock> lock;
            if (!add) {
                (void)kor->go_to(recno);
                lock.emplace(*kor);
                if (!lock->held()) return true;
                country = PADR(kor->text("KRAJ"), 2);
                year = PADR(kor->text("ROKKOR"), 4);
                q = PADR(kor->text("KWARTKOR"), 1);
                amount = kor->number("KWOTA");
            }
            shell::ScopedRegion under(22, 0, 24, kCols - 1);
            s.clear(23, 0, 24, kCols - 1);
            GetList gets;
            shell::say(24, 0, "Kraj:");
            gets.add(24, 6, country, "@!").valid([](Get& g) {
                // Shows the country's name on the line above as confirmation; an unknown code
                // keeps the user in the field.
                const std::string c = ALLTRIM(g.value().text());
                if (!KRAJUE(c)) return false;
                shell::say(23, 0, PADR(KRAJUENAZWA(c), 40));
                return true;
            });
            shell::say(24, 10, "Rok:");
            gets.add(24, 15, year, "9999").valid([](Get& g) { return !ALLTRIM(g.value().text()).empty(); });
            shell::say(24, 21, "Kwartał:");
            // Compared as text, which works because the field is one character wide; a blank sorts
            // before "1" and is refused.
            gets.add(24, 30, q, "9").valid([](Get& g) { return g.value().text() >= "1" && g.value().text() <= "4"; });
            shell::say(24, 33, "Kwota:");
            // Zero is the one amount this check refuses.
            gets.add(24, 40, amount, "99999999.99").valid([](Get& g) { return !g.value().number().is_zero(); });
            const bool escaped = shell::READ_(gets).escaped;
            under.restore();
            if (!escaped) {
                // Ins can be pressed while a row is highlighted, and `recno` is then that row's
                // number. Passing 0 makes a new row instead of overwriting it.
                auto r = viudokor_write_row(*kor, add ? 0 : recno,
                                            {{"KRAJ", UPPER(ALLTRIM(country.text()))},
                                             {"ROKKOR", year.text()},
                                             {"KWARTKOR", q.text()},
                                             {"KWOTA", amount.number()}},
                                            key, quarter, record_lock());
                if (!r.ok()) st = r.error();
            }
        }
        if (!st.ok()) report(st.error());
        return true;
    };
    run_list(l);
}

// ---- the return -------------------------------------------------------------------------------------

void OSSDEKLARACJAVIU_DO() {
    // Asks once for the kind of return and its dates, then keeps a menu open to create the
    // declaration, print it or edit the corrections. Esc in the form leaves before any table is
    // opened.
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    Value cel{"D"}, filled{Date::today()}, from{Date()}, to{Date()};
    s.clear(6, 18, 13, 62);
    s.box(6, 18, 13, 62, kBoxDouble);
    shell::say(6, 20, " -- DEKLARACJA VIU-DO --------------- ");
    shell::say(7, 20, "Deklalaracja czy wer.rob.?.");
    shell::say(8, 20, "Data wypełnienia...........");
    shell::say(9, 20, " -- Termin rozp. i zak. okresu św. usł");
    shell::say(10, 20, "Data rozpoczęcia okresu....");
    shell::say(11, 20, "Data zakończenia okresu....");
    GetList gets;
    gets.add(7, 48, cel, "!")
        .when([](Get&) {
            hint("Wprowadź: D - złożenie deklaracji,   R - wersja robocza");
            return true;
        })
        .valid([](Get& g) { return g.value().text() == "D" || g.value().text() == "R"; });
    gets.add(8, 48, filled, "@D 9999.99.99");
    gets.add(10, 48, from, "@D 9999.99.99");
    gets.add(11, 48, to, "@D 9999.99.99");
    const bool escaped = shell::READ_(gets).escaped;
    s.clear(24, 0, 24, kCols - 1);
    if (escaped) return;
    ViudoDialog d{cel.text(), filled.date(), from.date(), to.date()};
    const int quarter = Month(shell::working_month_number()).quarter();
    const std::string year = ALLTRIM(data::PARAM_ROK.get());
    const std::string key = data::IDENT_FIR.get();
    // Empty until the quarter has been read; a quarter without sales is then an empty list and
    // isn't read again.
    std::optional<List> rows;
    const std::vector<std::string> items = {"         UTWÓRZ eDEKLARACJĘ           ",
                                            "         DRUKUJ DEKLARACJĘ            ",
                                            " KOREKTY KWOT PDATKU VAT (SEKCJA C.5) "};
    // `choice` is handed back to the menu, so it reopens on the item used last.
    for (int choice = 1;;) {
        choice = shell::MENUEX(9, 20, items, choice);
        if (choice == 0) break;
        if (choice == 3) {
            OSSKOREKTYVIU_DO();
            continue;
        }
        // The quarter's rows are read once for the dialog.
        if (!rows) {
            shell::OpenTable oss;
            if (!open_table("OSSREJ", {}, oss)) break;
            // The leading "0" keeps std::stoi from throwing on an empty year, which reads as 0;
            // "2024" becomes "02024" and still gives 2024.
            auto r = REJESTROSSDANE(*oss, key, shell::working_month_number(), false, std::stoi("0" + year));
            if (!r.ok()) {
                report(r.error());
                break;
            }
            rows = std::move(*r);
        }
        // Unlike the register's rows, the corrections are read on every pass, because the third
        // menu item may have changed them since the last one.
        shell::OpenTable kor;
        if (!open_table("VIUDOKOR", {}, kor)) break;
        auto corrections = OSSKOREKTYVIU_DODANE(*kor, key, quarter);
        if (!corrections.ok()) {
            report(corrections.error());
            break;
        }
        // The routine has said why when it answers no record.
        const Value firma =
            shell::call_routine("JPK_DANE_FIRMY", {Value(static_cast<long long>(data::current_recno()))});
        if (!firma.is_record() || firma.record().empty()) break;
        // The tax office code comes from the program's settings; the one in the firm's data is
        // used when the setting is blank.
        std::string office = ALLTRIM(data::PARAM_EVKU.get());
        if (office.empty()) office = ALLTRIM(firma.record().get("KodUrzedu").text());
        // One record serves both the printout and the XML, so the two carry the same figures.
        const Record record = viudo_record(*rows, *corrections, firma.record(), d, year, quarter, office);
        if (choice == 2) {
            (void)shell::call_routine("DEKLARDRUKUJ", {Value("VIUDO-1"), Value(record)});
            continue;
        }
        // When the XML can't be built, the reason is shown and the menu stays open, whereas a
        // failure to read the data above ends the dialog.
        auto xml = edecl::EDEK_VIUDO_1(record);
        if (!xml.ok()) {
            report(xml.error());
            continue;
        }
        (void)edecl::ui::EDEKZAPISZXML(*xml, viudo_file_base(year, quarter), edecl::ui::WYS_EDEKLARACJA.get(),
                                       "VIUDO-1", false, quarter);
    }
}

}  // namespace tvx::vat::ui
