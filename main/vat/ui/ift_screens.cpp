// The IFT-1 of one foreign person (from the person list) and the IFT-2 of
// the company's foreign taxpayers (from the declarations menu).
#include <algorithm>
#include <vector>

#include "base/helpers.h"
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
#include "shell/drawing.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/working_month.h"
#include "vat/ui/ift_internal.h"
#include "vat/ui/return_internal.h"
#include "vat/ui/vat_ui.h"
#include "vat/vat_ift.h"

namespace tvx::vat::ui {

using namespace screen;

namespace {

// Runs two screen flows that turn table rows into tax information on foreign taxpayers. The first
// asks for a period, gathers one person's data and sends a single record either to the print
// routine or to the XML builder. The second builds a list of taxpayers, completes it from a
// catalogue, and lets the user edit each one section by section before the same two outputs. Edits
// live in the records of that list and last until IFT2_ROB returns; section C is also saved to the
// catalogue. The factory held here is shared by the whole process, and while it is empty the
// second flow works without a catalogue.
std::function<std::unique_ptr<Ift2Catalogue>()> g_ift2_catalogue;

// Builds the two-digit part of the month keys, so month 3 gives "03" and the keys "K03" and "P03".
std::string two(int n) { return STRZERO(Decimal(n), 2); }

// Returns the current company's row, or an empty Record when the table does not open, the record
// number is 0 or past the end, or the move fails. IFT1_ROB does not test for the empty case and
// passes the record on as it is.
Record company_record() {
    Record r;
    shell::OpenTable firma;
    const uint32_t recno = data::current_recno();
    if (!open_table("FIRMA", {}, firma) || recno == 0 || recno > firma->reccount() || !firma->go_to(recno).ok())
        return r;
    return row_of(*firma);
}

// The company identification of the SAF-T files, by name.
std::optional<Record> company_identification() {
    // The routine is reached by name through the registry. A result that is no record, or an empty
    // one, becomes nullopt, on which hand_on stops before it builds anything.
    const Value v = shell::call_routine("JPK_DANE_FIRMY", {Value(static_cast<long long>(data::current_recno()))});
    if (!v.is_record() || v.record().empty()) return std::nullopt;
    return v.record();
}

}  // namespace

// ---- IFT-1 ------------------------------------------------------------------------------------------

void IFT1_ROB(bool edeclaration) {
    // PRAC has to be open already with its pointer on the wanted person: the row is used where it
    // stands, and nothing in this function moves it.
    auto prac_area = shell::table_of("PRAC");
    if (!prac_area.ok()) return report(prac_area.error());
    dbf::Table& prac = **prac_area;
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    const int year = year_number();
    // These values are bound to the gets below and read after the dialog closes. The proposal is a
    // first submission for the full year: for 2024 it is 2024-01-01 to 2024-12-31, with today as
    // both the handing and the filing date.
    Value kor("D"), annual("T"), from{*Date::from_ymd(year, 1, 1)}, to{*Date::from_ymd(year, 12, 31)},
        handed{Date::today()}, filed{Date::today()};
    s.clear(7, 14, 15, 66);
    s.box(7, 14, 15, 66, kBoxDouble);
    shell::say(8, 16, "Złożenie informacji czy korekta (D/K)");
    shell::say(9, 16, "Roczny (IFT-1R)");
    shell::say(10, 16, "Data od");
    shell::say(11, 16, "Data do");
    shell::say(12, 16, "Data przekazania");
    shell::say(13, 16, "Data złożenia");
    GetList gets;
    // The "!" picture turns typed letters into capitals, so a small "k" arrives here as "K". The
    // same holds for the T/N field below.
    gets.add(8, 55, kor, "!").valid([](Get& g) { return g.value().text() == "D" || g.value().text() == "K"; });
    gets.add(9, 55, annual, "!").valid([](Get& g) { return g.value().text() == "T" || g.value().text() == "N"; });
    gets.add(10, 55, from, "@D 9999.99.99");
    gets.add(11, 55, to, "@D 9999.99.99");
    gets.add(12, 55, handed, "@D 9999.99.99");
    // The condition is evaluated when the cursor reaches the field, after the annual answer is
    // known. For an annual form the field is skipped and keeps today's date, which still goes into
    // the record as DataZlozenia.
    gets.add(13, 55, filed, "@D 9999.99.99").when([&](Get&) { return annual.text() != "T"; });
    ReadOptions o;
    const ReadResult result = screen::read(gets, o);
    // The person list is put back before anything is checked, so later messages appear over it and
    // not over the dialog.
    saved.restore();
    // Only Enter on the last field confirms the dialog.
    if (result.escaped || result.last_key != K_ENTER) return;
    const bool roczny = annual.text() == "T";
    const bool correction = kor.text() == "K";
    const Record firma = company_record();
    Record owner;
    {
        // The table is needed only for this search. The matching row is copied into owner, which
        // outlives the block and the table handle.
        shell::OpenTable spolka;
        if (!open_table("SPOLKA", {}, spolka, "SPOLKA")) return;
        for (uint32_t r = 1; r <= spolka->reccount(); ++r) {
            if (!spolka->go_to(r).ok() || spolka->deleted()) continue;
            // The first undeleted row marked "+" for this company wins and later ones are not
            // looked at. Trailing blanks of the company's identifier are cut because the
            // comparison is exact. If no row matches, owner stays empty and the work goes on.
            if (spolka->text("DEL") == "+" && spolka->text("FIRMA") == RTRIM(data::IDENT_FIR.get())) {
                owner = row_of(*spolka);
                break;
            }
        }
    }
    std::string office;
    // A person without a tax office has 0 here; the lookup is then skipped and the office code
    // stays empty.
    if (const int64_t skarb = prac.number("SKARB").to_int(); skarb > 0)
        office = ALLTRIM(shell::POBIERZURZAD(static_cast<uint32_t>(skarb)).get("KODURZEDU").text());
    // The person list that starts IFT-1 keeps UMOWY open under its own
    // name, so the contracts are read through an alias of their own.
    shell::OpenTable umowy;
    {
        auto t = shell::open_in_new_area("UMOWY", "UMOWY_IFT1");
        // Opening can fail in two ways: with an error, whose text is added to the message, or with
        // a good result that holds no table, where there is no text to add.
        if (!t.ok() || !*t) {
            shell::KOMUN(" Zbiór UMOWY nie został otwarty " + (t.ok() ? std::string() : t.error().message));
            return;
        }
        // The handle moves to the outer variable so that the table stays open after this block,
        // while IFT1_DANE reads it.
        umowy = std::move(*t);
    }
    auto dane = IFT1_DANE(firma, owner, prac, *umowy, from.date(), to.date(), office);
    if (!dane.ok()) {
        shell::KOMUN(dane.error().message);
        return;
    }
    Record record;
    // Both outputs take this same record: the choices of the dialog under "Parametry", the
    // collected figures under "Dane". Renaming a key here affects the printed form and the XML
    // alike.
    record.set("Parametry", Value(Record{{"OK", true},
                                         {"DataOd", from.date()},
                                         {"DataDo", to.date()},
                                         {"Roczny", roczny},
                                         {"DataZlozenia", filed.date()},
                                         {"DataPrzekazania", handed.date()},
                                         {"Korekta", correction}}));
    record.set("Dane", Value(*dane));
    // False stands for no text. Only a correction sent as an e-declaration replaces it further
    // down; the printing branch returns earlier and so passes false even for a correction.
    record.set("ORDZU", Value(false));
    // The record number in PRAC identifies the person, both when the correction's text is fetched
    // and when the XML is stored.
    const int person = static_cast<int>(prac.recno());
    if (!edeclaration) {
        (void)shell::call_routine("DEKLARDRUKUJ", {Value("IFT1-16"), Value(record)});
        return;
    }
    if (correction) {
        auto text = edecl::ui::EDEKORDZUTRESCPOBIERZ(roczny ? "IFT-1R" : "IFT-1",
                                                     static_cast<int64_t>(data::current_recno()), person);
        // No text returned ends the work before any XML is built.
        if (!text) return;
        record.set("ORDZU", Value(*text));
    }
    auto xml = edecl::EDEK_IFT1_16(record);
    if (!xml.ok()) return report(xml.error());
    // The file name takes its year from the start date and falls back to the working year only if
    // that date was left empty. With a working year of 2024 and a start of 2023-04-01 the name is
    // built with 2023.
    const std::string base = ift1_file_base(roczny, data::SYMBOL_FIR.get(),
                                            from.date().empty() ? year : from.date().year(), prac.text("NAZWISKO"));
    (void)edecl::ui::EDEKZAPISZXML(*xml, base, edecl::ui::WYS_EDEKLARACJA.get(), roczny ? "IFT1R-16" : "IFT1-16",
                                   correction, 0, person);
}

// ---- IFT-2 ------------------------------------------------------------------------------------------

namespace {

// The answers of the dialog, handed unchanged to each taxpayer's menu. The annual flag decides the
// form code, whether section E exists and which field section F asks for; the dates go into the
// output and the file name.
struct Ift2Period {
    bool annual = false;
    Date from, to;
};

// Asks for the kind and period of the form. The caller's period is written only on confirmation;
// after Esc the result is false and p is untouched.
bool ift2_dialog(Ift2Period& p) {
    Screen& s = current();
    shell::ScopedRegion under(8, 20, 13, 60);
    const int year = year_number(), month = shell::working_month_number();
    const Date month_first = *Date::from_ymd(year, month, 1);
    // December proposes the annual form and other months the monthly one. Working month 5 of 2024
    // gives "N" with 2024-05-01 to 2024-05-31; month 12 gives "T" with 2024-01-01 to 2024-12-31.
    Value annual(month == 12 ? "T" : "N"), from{month == 12 ? *Date::from_ymd(year, 1, 1) : month_first},
        to{month == 12 ? *Date::from_ymd(year, 12, 31) : EOM(month_first)};
    s.clear(8, 20, 13, 60);
    s.box(8, 20, 13, 60, kBoxDouble);
    shell::say(8, 22, " -- DEKLARACJA IFT-2/2R --  ");
    shell::say(9, 22, " Deklalar. roczna(Tak/Nie)");
    shell::say(10, 22, "    Deklaracja za okres od");
    shell::say(11, 22, "                        do");
    GetList gets;
    gets.add(9, 50, annual, "!").valid([&](Get& g) {
        const std::string t = g.value().text();
        if (t != "T" && t != "N") return false;
        // An accepted answer also resets both dates to match it, so dates typed earlier are
        // replaced whenever this check runs again.
        from = t == "T" ? *Date::from_ymd(year, 1, 1) : month_first;
        to = t == "T" ? *Date::from_ymd(year, 12, 31) : EOM(month_first);
        // Positions 1 and 2 are the two date gets added below, this one being 0. They must be
        // redrawn because their values changed outside their own editing; a get inserted between
        // them would shift these positions.
        gets[1].display();
        gets[2].display();
        return true;
    });
    gets.add(10, 49, from, "@D 9999.99.99");
    gets.add(11, 49, to, "@D 9999.99.99");
    const bool escaped = shell::READ_(gets).escaped;
    under.restore();
    if (escaped) return false;
    p = {annual.text() == "T", from.date(), to.date()};
    return true;
}

// Section C: the taxpayer's details, written back to the catalogue.
void section_c(Record& t, Ift2Catalogue* books) {
    Screen& s = current();
    shell::ScopedRegion under(3, 0, 22, kCols - 1);
    s.clear(3, 0, 22, kCols - 1);
    s.box(3, 0, 22, kCols - 1, kBoxSingle);
    struct F {
        const char* label;
        const char* key;
        // The width steers the rest: 0 marks a date, 2 a country code typed in capitals, and
        // anything over 44 a field that scrolls.
        int width;
    };
    const std::vector<F> fields = {{"Nazwa pełna", "nazwa", 200},
                                   {"Nazwa skrócona", "nazwaskr", 200},
                                   {"Data rozpoczęcia działalności", "datarozp", 0},
                                   {"Rodzaj identyfikacji", "rodzajid", 1},
                                   {"Numer identyfikacyjny podatnika", "nridpod", 50},
                                   {"Kod kraju wydania", "krajwyd", 2},
                                   {"Miejscowość", "miasto", 56},
                                   {"Kod pocztowy", "kodpoczt", 8},
                                   {"Ulica", "ulica", 65},
                                   {"Nr domu", "nrbud", 9},
                                   {"Nr lokalu", "nrlok", 10},
                                   {"Kraj", "kraj", 2}};
    // The gets edit these elements in place, so the vector is filled completely before the first
    // get is added and must not grow while the gets exist.
    std::vector<Value> values;
    values.reserve(fields.size());
    for (const F& f : fields)
        values.push_back(f.width == 0 ? Value(t.get(f.key).date()) : Value(PADR(RTRIM(t.get(f.key).text()), f.width)));
    GetList gets;
    int row = 4;
    for (size_t i = 0; i < fields.size(); ++i) {
        const F& f = fields[i];
        shell::say(row, 2, f.label);
        // Fields start at column 34, so a window of 44 characters ends at column 77, inside the
        // frame. The 200-character name scrolls in it, while the 8-character postal code needs no
        // picture.
        const std::string picture = f.width == 0 ? "@D 9999.99.99" : f.width > 44 ? "@S44" : "";
        Get& g = gets.add(row++, 34, values[i], f.width == 2 ? "@!" : picture);
        if (std::string(f.key) == "rodzajid") {
            // The row was already advanced when the get was added, hence the step back to write
            // beside it.
            shell::say(row - 1, 36, "1 - podatkowej  2 - innej");
            g.when([](Get&) {
                 hint("1 - podatkowej        2 - innej");
                 return true;
             }).valid([](Get& x) { return x.value().text() == "1" || x.value().text() == "2"; });
        }
    }
    const bool escaped = shell::READ_(gets).escaped;
    // Row 24 lies outside the saved region of rows 3 to 22, so restoring that region would not
    // remove what stands there.
    s.clear(24, 0, 24, kCols - 1);
    under.restore();
    if (escaped) return;
    // The padding added for editing is cut off again; the date is stored as it is.
    for (size_t i = 0; i < fields.size(); ++i)
        t.set(fields[i].key, values[i].is_text() ? Value(RTRIM(values[i].text())) : values[i]);
    if (books != nullptr) {
        if (Status st = books->save(t); !st.ok()) report(st.error());
    }
}

// The kinds of income of section D, as its rows and its preview name them.
constexpr const char* kIncomeNames[9] = {"D.1 Wywóz ładun.", "D.2 Przych.w RP.", "D.3 Dywidendy...",
                                         "D.4 Odsetki.....", "D.5 Opł.licency.", "D.6 Dz.widowisk.",
                                         "D.7 Doradztwo...", "D.8 Art.21 i 22.", "D.9 Zyski kapit."};

// Section D: the kinds of income with the tax proposed on entry.
void section_d(Record& t) {
    Screen& s = current();
    shell::ScopedRegion under(3, 0, 22, kCols - 1);
    s.clear(3, 0, 22, kCols - 1);
    s.box(3, 0, 15, kCols - 1, kBoxSingle);
    shell::say(4, 2, "Rodzaj przych.  Kwota zwoln. Kwota podl.  Staw.   Podatek");
    // Filled row by row, four values each, so the rate of row 3, "D3F", is v[10]. The gets refer
    // to the elements, so nothing may be added once they are bound.
    std::vector<Value> v;
    v.reserve(36);
    for (int r = 1; r <= 9; ++r)
        for (char c : {'D', 'E', 'F', 'G'}) v.push_back(t.get("D" + std::to_string(r) + c));
    GetList gets;
    for (int r = 0; r < 9; ++r) {
        shell::say(5 + r, 2, kIncomeNames[r]);
        const size_t base = static_cast<size_t>(r) * 4;
        gets.add(5 + r, 18, v[base], "@Z 999999999");
        gets.add(5 + r, 31, v[base + 1], "@Z 999999999");
        gets.add(5 + r, 43, v[base + 2], "@ZE  99.99");
        // Entering the tax field recomputes it from the taxable amount and the rate of the same
        // row; a tax typed by hand is replaced if the cursor comes back. The base is captured by
        // value because the loop has moved on by the time the read runs, while v must be captured
        // by reference to see the figures just typed.
        gets.add(5 + r, 51, v[base + 3], "@Z 999999999").when([&v, base](Get& g) {
            g.set_value(ift2_tax(v[base + 1].number(), v[base + 2].number()));
            return true;
        });
    }
    const bool escaped = shell::READ_(gets).escaped;
    under.restore();
    if (escaped) return;
    // The copy back walks rows and letters in the same order as the filling above; changing one
    // loop without the other would mix up the columns.
    size_t i = 0;
    for (int r = 1; r <= 9; ++r)
        for (char c : {'D', 'E', 'F', 'G'}) t.set("D" + std::to_string(r) + c, v[i++]);
}

// Section E: income and tax of every month the sums count.
void section_e(Record& t) {
    Screen& s = current();
    shell::ScopedRegion under(3, 0, 22, kCols - 1);
    s.clear(3, 0, 22, kCols - 1);
    // Six rows of four months, the last row's taxes on row 16: the frame below them.
    s.box(3, 0, 17, kCols - 1, kBoxSingle);
    shell::say(4, 2, "Dochód i Podatek w kolejnych miesiącach roku podatkowego");
    std::vector<Value> v;
    v.reserve(46);
    for (int m = 1; m <= 23; ++m) {
        v.push_back(t.get("K" + two(m)));
        v.push_back(t.get("P" + two(m)));
    }
    GetList gets;
    for (int m = 0; m < 23; ++m) {
        // Four months share a pair of rows, income above tax. Month 6 (m = 5) lands on row 7,
        // column 21; month 23 (m = 22) on row 15, column 40, with its tax on row 16.
        const int row = 5 + (m / 4) * 2, col = 2 + (m % 4) * 19;
        s.say(row, col, two(m + 1) + " D");
        gets.add(row, col + 5, v[static_cast<size_t>(m) * 2], "@Z 9999999999");
        shell::say(row + 1, col + 3, "P");
        gets.add(row + 1, col + 5, v[static_cast<size_t>(m) * 2 + 1], "@Z 9999999999");
    }
    const bool escaped = shell::READ_(gets).escaped;
    under.restore();
    if (escaped) return;
    for (int m = 1; m <= 23; ++m) {
        t.set("K" + two(m), v[static_cast<size_t>(m - 1) * 2]);
        t.set("P" + two(m), v[static_cast<size_t>(m - 1) * 2 + 1]);
    }
    // The sums come last because they are worked out from the monthly values just stored in the
    // record.
    ift2_year_sums(t);
}

// Section F: the months of the tax year or the application date, and the
// date the taxpayer is informed.
void section_f(Record& t, bool annual) {
    Screen& s = current();
    shell::ScopedRegion under(8, 5, 12, 75);
    s.clear(8, 5, 12, 75);
    s.box(8, 5, 12, 75, kBoxSingle);
    Value months(t.get("miesiace").number()), filed(t.get("data_zl").date()), handed(t.get("data_prz").date());
    GetList gets;
    if (annual) {
        shell::say(9, 7, "Liczba miesięcy składająca się na rok podatkowy");
        gets.add(9, 60, months, "99").valid([](Get& g) {
            const int64_t n = g.value().number().to_int();
            // The upper limit equals the 23 months for which section E has fields.
            return n >= 1 && n <= 23;
        });
    } else {
        shell::say(9, 7, "Data złożenia wniosku przez podatnika");
        gets.add(9, 60, filed, "@D 9999.99.99");
    }
    shell::say(10, 7, "Data przekazania informacji podatnikowi");
    gets.add(10, 60, handed, "@D 9999.99.99");
    const bool escaped = shell::READ_(gets).escaped;
    under.restore();
    if (escaped) return;
    t.set("miesiace", Value(months.number()));
    t.set("data_zl", Value(filed.date()));
    t.set("data_prz", Value(handed.date()));
}

// DRUKIJ and UTWÓRZ eDEKLARACJĘ after the checks.
void hand_on(Record t, const Ift2Period& p, bool edeclaration) {
    if (auto notice = IFT2_SPRAWDZ(t, p.annual)) {
        shell::KOMUN(*notice);
        return;
    }
    // 0 means the question was given up. The number itself goes into the record as text, and 2 is
    // the value that marks a correction when the XML is stored.
    const int correction = edecl::ui::EDEKCZYKOREKTA();
    if (correction == 0) return;
    auto firma = company_identification();
    if (!firma) return;
    // An office code set in the parameters takes precedence over the one in the company's
    // identification; an empty one leaves that untouched.
    if (const std::string office = ALLTRIM(data::PARAM_EIKU.get()); !office.empty())
        firma->set("KodUrzedu", Value(office));
    t.set("data_od", Value(p.from));
    t.set("data_do", Value(p.to));
    t.set("korekta", Value(std::to_string(correction)));
    t.set("Firma", Value(*firma));
    t.set("rocznie", Value(p.annual));
    // The same code selects the printed form and labels the stored declaration.
    const std::string code = p.annual ? "IFT2R-10" : "IFT2-10";
    if (!edeclaration) {
        (void)shell::call_routine("DEKLARDRUKUJ", {Value(code), Value(t)});
        return;
    }
    auto xml = edecl::EDEK_IFT2_10(t, p.annual);
    if (!xml.ok()) return report(xml.error());
    (void)edecl::ui::EDEKZAPISZXML(*xml, ift2_file_base(p.annual, year_number(), p.from, p.to),
                                   edecl::ui::WYS_EDEKLARACJA.get(), code, correction == 2, p.from.month());
}

// The section under the taxpayer menu's bar, shown on its right while the
// bar moves; the two last items show nothing.
void preview(const Record& t, std::string_view item, bool annual) {
    Screen& s = current();
    constexpr int top = 4, left = 26, bottom = 22;
    shell::ScopedColour colour(shell::COLSTD());
    s.clear(top, left, bottom, kCols - 1);
    auto text = [&](const char* key) { return RTRIM(t.get(key).text()); };
    auto date = [&](const char* key) { return DTOC(t.get(key).date()); };
    auto amount = [&](const std::string& key) { return STR(t.get(key).number(), 10); };
    std::vector<std::string> lines;
    // Sections are told apart by two characters, letter and dot. That keeps "DRUKIJ" from being
    // taken for section D, and an item that matches none just clears the area.
    if (item.substr(0, 2) == "C.") {
        lines = {"Nazwa pełna....... " + text("nazwa"),    "Nazwa skrócona.... " + text("nazwaskr"),
                 "Data rozp.działal. " + date("datarozp"), "Rodzaj identyfik.. " + text("rodzajid"),
                 "Numer identyfik... " + text("nridpod"),  "Kod kraju wydania. " + text("krajwyd"),
                 "Miejscowość....... " + text("miasto"),   "Kod pocztowy...... " + text("kodpoczt"),
                 "Ulica............. " + text("ulica"),    "Nr domu........... " + text("nrbud"),
                 "Nr lokalu......... " + text("nrlok"),    "Kraj.............. " + text("kraj")};
    } else if (item.substr(0, 2) == "D.") {
        lines.push_back("                 Zwolniona  Podlegająca Stawka   Podatek");
        for (int r = 1; r <= 9; ++r) {
            const std::string row = "D" + std::to_string(r);
            lines.push_back(std::string(kIncomeNames[r - 1]) + " " + amount(row + "D") + " " + amount(row + "E") + " " +
                            STR(t.get(row + "F").number(), 6, 2) + " " + amount(row + "G"));
        }
    } else if (item.substr(0, 2) == "E.") {
        lines.push_back("Razem dochód " + amount("KR") + "   podatek " + amount("PR"));
        // Rows 4 to 22 hold 19 lines, one of them the totals, so at most 18 months are listed.
        // Months with neither income nor tax take no line.
        for (int m = 1; m <= 23 && lines.size() < static_cast<size_t>(bottom - top + 1); ++m) {
            const Decimal k = t.get("K" + two(m)).number(), tax = t.get("P" + two(m)).number();
            if (k.is_zero() && tax.is_zero()) continue;
            lines.push_back("Miesiąc " + two(m) + "  dochód " + STR(k, 10) + "   podatek " + STR(tax, 10));
        }
    } else if (item.substr(0, 2) == "F.") {
        if (annual) lines.push_back("Liczba miesięcy roku podatk. " + STR(t.get("miesiace").number(), 2));
        else lines.push_back("Data złożenia wniosku....... " + date("data_zl"));
        lines.push_back("Data przekazania informacji. " + date("data_prz"));
    }
    for (size_t i = 0; i < lines.size() && top + static_cast<int>(i) <= bottom; ++i)
        shell::say(top + static_cast<int>(i), left, LEFT(lines[i], kCols - left));
}

// Loops over one taxpayer's menu until it is left with 0. The record is a reference into the
// caller's list, so edits are still there when the same taxpayer is opened again.
void taxpayer(Record& t, const Ift2Period& p, Ift2Catalogue* books) {
    std::vector<std::string> items = {"C. DANE PODATNIKA", "D. RODZ. PRZYCH."};
    // This item shifts the positions of those after it, which is why the choice is resolved by its
    // text and not by its number.
    if (p.annual) items.push_back("E. ZOBOWIAZANIA");
    items.push_back("F. INFORMACJE UZUP");
    items.push_back("DRUKIJ");
    items.push_back("UTWÓRZ eDEKLARACJĘ");
    for (int choice = 1;;) {
        current().clear(2, 0, 24, kCols - 1);
        shell::CENTER(2, LEFT(RTRIM(t.get("nazwa").text()), 60));
        // Kept drawn under the sections and the last question of the filing.
        choice = shell::MENUEX(5, 2, items, choice, false,
                               [&](int i) { preview(t, items[static_cast<size_t>(i - 1)], p.annual); });
        if (choice == 0) return;
        const std::string& item = items[static_cast<size_t>(choice - 1)];
        // The dot separates section D from "DRUKIJ". The last branch takes whatever is left, at
        // present only the e-declaration, so a new item needs its own test before it.
        if (item[0] == 'C') section_c(t, books);
        else if (item[0] == 'D' && item[1] == '.') section_d(t);
        else if (item[0] == 'E') section_e(t);
        else if (item[0] == 'F') section_f(t, p.annual);
        else if (item == "DRUKIJ") hand_on(t, p, false);
        else hand_on(t, p, true);
    }
}

// The taxpayers, each line whole (the name's 57 characters, "|", the NIP's
// 16, "|", the count's 3) in a frame of the screen's width.
int taxpayer_list(const std::vector<std::string>& lines, int first) {
    Screen& s = current();
    const int n = static_cast<int>(lines.size());
    // The frame starts on row 4 and moves up as the list grows, never above row 0. With 25 screen
    // rows and 19 taxpayers, 25 - 1 - 19 - 2 gives row 3.
    const int top = std::max(0, std::min(4, kRows - 1 - n - 2));
    shell::ScopedColour colour(shell::COLPRO());
    s.box(top, 0, std::min(kRows - 2, top + n + 1), kCols - 1, std::string(kBoxSingle) + " ");
    std::vector<shell::Prompt> prompts;
    for (int i = 0; i < n && top + 1 + i < kRows - 2; ++i)
        prompts.push_back({top + 1 + i, 1, PADR(lines[static_cast<size_t>(i)], kCols - 2)});
    return shell::MENU(prompts, first);
}

}  // namespace

void IFT2_ROB() {
    // The screen is open only to a company that has "T" in ZVAT and does not have "T" in ZRYCZALT.
    if (data::ZRYCZALT.get() == "T" || data::ZVAT.get() != "T") {
        shell::KOMUN("Opcja nie dostępna");
        return;
    }
    Ift2Period p;
    if (!ift2_dialog(p)) return;
    shell::OpenTable oper;
    if (!open_table("OPER", {}, oper)) return;
    auto list = IFT2_DANE(*oper, data::IDENT_FIR.get(), p.from, p.to, year_number());
    // The list is complete by now, so the table is closed before the result is examined, on
    // failure as well as on success.
    oper.close();
    if (!list.ok()) return report(list.error());
    if (list->empty()) {
        shell::KOMUN("Brak danych w zadanym okresie");
        return;
    }
    // The contractors' details from the catalogue.
    std::unique_ptr<Ift2Catalogue> books = g_ift2_catalogue ? g_ift2_catalogue() : nullptr;
    // With no factory, or a catalogue that does not open, the list keeps the details it got from
    // OPER and section C changes only memory.
    const bool catalogue = books && books->open();
    for (Value& v : *list) {
        Record& t = v.record();
        if (!catalogue) continue;
        Record found;
        // A contractor found by NIP overrides each field the catalogue supplies; one not found
        // keeps the details as they were.
        if (books->find(t.get("nip").text(), found).ok())
            for (const auto& [k, value] : found) t.set(k, value);
    }
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    // The choice survives each round, so the bar returns to the taxpayer just left.
    for (int choice = 1;;) {
        s.clear(2, 0, 24, kCols - 1);
        shell::CENTER(2, "IFT-2" + std::string(p.annual ? "R" : " ") + " za okres od " + DTOC(p.from) + " do " +
                             DTOC(p.to) + " - LISTA PODATNIKÓW");
        s.say(24, 0, PADC("Enter - wybierz            ESC - koniec", kCols));
        std::vector<std::string> lines;
        for (const Value& v : *list) {
            const Record& t = v.record();
            lines.push_back(PADR(LEFT(t.get("nazwa").text(), 57), 57) + "|" + PADR(LEFT(t.get("nip").text(), 16), 16) +
                            "|" + STR(Decimal(static_cast<long long>(t.get("poz").list().size())), 3));
        }
        choice = taxpayer_list(lines, choice);
        if (choice == 0) break;
        // The menu counts from 1 and the list from 0. The catalogue pointer is only lent; books
        // keeps ownership until the function ends.
        taxpayer((*list)[static_cast<size_t>(choice - 1)].record(), p, catalogue ? books.get() : nullptr);
    }
}

// Replaces the factory. IFT2_ROB asks it for a new catalogue on each run, so a change takes effect
// at the next one, and an empty function turns the catalogue off.
void set_ift2_catalogue(std::function<std::unique_ptr<Ift2Catalogue>()> make) { g_ift2_catalogue = std::move(make); }

}  // namespace tvx::vat::ui
