// PRACOW: the persons of the current company (employees, contract workers
// and both): the list with the highlighted person's details, the entry of a
// person's fields, deletion, hiding, the search and the declaration of a
// person; the earlier employment periods (PRAC_HZ_POKAZ) and the pickers.
#include <algorithm>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "incometax/advance.h"
#include "incometax/ui/pickers.h"
#include "payroll/errors.h"
#include "payroll/persons.h"
#include "payroll/ui/common.h"
#include "payroll/ui/item_window.h"
#include "payroll/ui/payroll_ui.h"
#include "payroll/ui/person_tables.h"
#include "payroll/ui/person_entry.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/error_handler.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/form_choices.h"
#include "shell/list_browser.h"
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

// The list takes rows 4 to 12, so nine persons show at once. draw_frame puts its rule on row 13
// and draw_details uses rows 14 to 22, so moving these bounds means moving those as well.
constexpr int kListTop = 4, kListBottom = 12;
constexpr std::string_view kTitle = "I N F O R M A C J E   O   P R A C O W N I K A C H";
// Key codes handed to the IndexList of PRACOW, ASCII for the printable keys: 48 is '0', 77 and 109
// are 'M' and 'm', 65 and 97 are 'A' and 'a'. The branches of the loop there test the same keys,
// so both have to change together.
constexpr std::string_view kListKeys = "27,22,48,77,109,7,46,-9,247,13,1006,65,97,-4,28";

// The entry rules accept a field left with the up arrow, so that the user can go back from one
// that is empty or faulty and correct an earlier field first.
bool went_up() { return current().last_key() == K_UP; }

// Each result is seven characters wide, an unknown sex giving blanks, so that the country column
// of list_line stays aligned.
std::string sex_text(std::string_view sex) { return sex == "K" ? "Kobieta" : sex == "M" ? "Mężczyz" : "       "; }

// SKARB holds the record number of the office in URZEDY, with 0 for none. An absent table, a 0 and
// a row that cannot be read all give an empty line, so callers print the result without a check.
std::string office_line(dbf::Table* urzedy, const Decimal& skarb) {
    const uint32_t recno = static_cast<uint32_t>(skarb.to_int());
    if (urzedy == nullptr || recno == 0) return {};
    auto o = incometax::read_office(*urzedy, recno);
    if (!o.ok()) return {};
    return RTRIM(o->MIEJSC_US) + " - " + RTRIM(o->URZAD);
}

// The rows of the list: the company's persons of the shown kind, in name order.
struct Rows {
    // The two vectors run in parallel: names[i] belongs to recnos[i]. The F10 search finds an
    // index in names and uses it in recnos.
    std::vector<uint32_t> recnos;
    std::vector<std::string> names;  // surname, first and second name in upper case, for the search

    // Seeks the first row keyed by "+" and the company in order 1 and walks on until DEL or FIRMA
    // differs, which relies on that order keeping these rows together. An error leaves the lists
    // partly filled, and PRACOW then leaves the screen instead of showing them.
    Status load(dbf::Table& t, bool active) {
        recnos.clear();
        names.clear();
        const std::string key = "+" + company();
        TRYV(t.set_order(1));
        TRYV(t.seek(key));
        while (!t.eof() && t.text("DEL") == "+" && t.get("FIRMA").text() == company()) {
            // A row without the flag counts as shown, so no person is lost from both views.
            const bool shown = ALLTRIM(t.get("AKTYWNY").text()) != "N";
            if (shown == active) {
                recnos.push_back(t.recno());
                names.push_back(UPPER(t.get("NAZWISKO").text()));
            }
            TRYV(t.skip(1));
        }
        return {};
    }
    // A record number that is not in the list gives 0, the first row. This happens when a person
    // has just been hidden or brought back with A and so belongs to the other view.
    size_t index_of(uint32_t recno) const {
        const auto at = std::find(recnos.begin(), recnos.end(), recno);
        return at == recnos.end() ? 0 : static_cast<size_t>(at - recnos.begin());
    }
};

// The table must already stand on the person; the list callback in PRACOW moves it there first.
// The name columns match the headings of draw_frame: 29 and a blank make the 30 of the surname, 14
// and a blank the 15 of each first name.
std::string list_line(const dbf::Table& t) {
    return PADR(t.get("NAZWISKO").text(), 29) + " " + PADR(t.get("IMIE1").text(), 14) + " " +
           PADR(t.get("IMIE2").text(), 14) + " " + status_text(ALLTRIM(t.get("STATUS").text())) + " " +
           sex_text(ALLTRIM(t.get("PLEC").text())) + " " + PADR(t.get("DOKIDKRAJ").text(), 2);
}

void draw_frame(bool active) {
    Screen& s = current();
    s.clear(2, 0, 22, kCols - 1);
    shell::CENTER(2, kTitle);
    if (!active) {
        shell::ScopedColour old(shell::COLERR());
        shell::say(2, 69, "NIEAKTYWNI");
    }
    shell::say(3, 1,
               PADR("Nazwisko", 30) + PADR("Imię", 15) + PADR("Drugie imię", 15) + PADR("Status", 8) + PADR("Płeć", 7) +
                   "Kraj");
    s.say(13, 0, REPLICATE("─", kCols));
    shell::say(1, 47, "[F1]-pomoc");
    caption("");
}

// Reads the row the table stands on and does not move it, so the caller positions it first. The
// whole block is cleared because row 22 is written only for a person with a foreign identifier and
// would otherwise keep the text of the person shown before.
void draw_details(const dbf::Table& t, dbf::Table* urzedy) {
    Screen& s = current();
    s.clear(14, 0, 22, kCols - 1);
    const Person p = read_person(t);
    labelled(14, 1, "PESEL: ", PADR(p.PESEL, 11));
    labelled(14, 22, "NIP: ", PADR(p.NIP, 13));
    labelled(14, 42, "Data ur.: ", DTOC(p.DATA_UR));
    labelled(14, 63, "Wiek: ", shell::line(std::to_string(age_years(p.DATA_UR, Date::today())), shell::Words{" lat"}));
    // The slash comes only with a flat number: house 12 and flat 3 give "12/3", house 12 alone
    // gives "12".
    labelled(15, 1, "Adres: ",
             RTRIM(t.get("KOD_POCZT").text()) + " " + RTRIM(t.get("POCZTA").text()) + ", " +
                 RTRIM(t.get("ULICA").text()) + " " + RTRIM(t.get("NR_DOMU").text()) +
                 (RTRIM(t.get("NR_MIESZK").text()).empty() ? "" : "/" + RTRIM(t.get("NR_MIESZK").text())));
    labelled(16, 1, "Przyjęty: ", DTOC(p.DATA_PRZY));
    labelled(16, 24, "Zwolniony: ", DTOC(p.DATA_ZWOL));
    labelled(17, 1, "Urząd skarbowy: ", LEFT(office_line(urzedy, t.number("SKARB")), 60));
    labelled(18, 1, "Miejsce zatrudnienia: ", LEFT(RTRIM(t.get("ZATRUD").text()), 56));
    // A code other than T or E, an empty one included, reads as no relief.
    const char* relief = p.OSWIAD26R == "T" ? "T-do 26l" : p.OSWIAD26R == "E" ? "E-emeryt" : "N-brak  ";
    labelled(19, 1, "Odliczenie: ", yes_no(p.ODLICZENIE));
    labelled(19, 18, "Ulga: ", shell::line(shell::Words{relief}));
    labelled(19, 34, "PPK: ", yes_no(p.PPK));
    labelled(19, 45, "Ulga kl. śr.: ", yes_no(p.ULGAKLSRA));
    labelled(20, 1, "Bank: ", LEFT(p.BANK, 30));
    labelled(20, 38, "Konto: ", LEFT(p.KONTO, 32));
    const char* kind = p.JAKI_PRZEL == "K" ? "kwotowo " : p.JAKI_PRZEL == "P" ? "procent " : "brak    ";
    labelled(21, 1, "Przelew: ",
             shell::line(shell::Words{kind},
                         p.JAKI_PRZEL == "N" || p.JAKI_PRZEL.empty() ? std::string() : STR(p.KW_PRZELEW, 9, 2)));
    if (!ALLTRIM(t.get("ZAGRNRID").text()).empty())
        labelled(22, 1, "Zagr. identyfikator: ",
                 shell::line(RTRIM(t.get("ZAGRNRID").text()) + "  ",
                             shell::Words{PRACDOKRODZAJSTR(t.get("DOKIDROZ").text())}));
}

// ---- the entry ---------------------------------------------------------------------

struct Place {
    // Name of the table field and at the same time the key of its value in the Record that the
    // entry works on.
    const char* field;
    const char* label;
    int row, col;         // of the label; the value follows it
    const char* picture;  // "" takes the field's width
    // defaults() and values_of() fill or cut texts to this width, so that the entry field always
    // has its full room; stored_form() takes the blanks off again.
    int width;            // of the value stored
};

// The entry's fields in their order.
constexpr Place kPlaces[] = {
    {"NAZWISKO", "Nazwisko...........", 3, 1, "@!", 30},
    {"IMIE1", "Imię...............", 4, 1, "@!", 15},
    {"IMIE2", "Drugie imię........", 4, 41, "@!", 15},
    {"STATUS", "Status (E/Z/U).....", 5, 1, "!", 1},
    {"PLEC", "Płeć (M/K).....", 5, 28, "!", 1},
    {"DOKIDKRAJ", "Kraj dokumentu", 5, 52, "!!", 2},
    {"PESEL", "PESEL..............", 6, 1, "99999999999", 11},
    {"NIP", "NIP................", 6, 41, "", 13},
    {"RODZ_DOK", "Dokument (D/P).....", 7, 1, "!", 1},
    {"DOWOD_OSOB", "Numer dokumentu....", 7, 41, "@!", 9},
    {"DATA_UR", "Data urodzenia.....", 8, 1, "", 10},
    {"MIEJSC_UR", "Miejsce urodzenia..", 8, 41, "@!S19", 20},
    {"NAZW_RODU", "Nazwisko rodowe....", 9, 1, "@!S19", 30},
    {"IMIE_O", "Imię ojca..........", 9, 41, "@!", 15},
    {"IMIE_M", "Imię matki.........", 10, 1, "@!", 15},
    {"OBYWATEL", "Obywatelstwo.......", 10, 41, "@!S19", 22},
    {"MIEJSC_ZAM", "Miejscowość........", 11, 1, "@!S19", 20},
    {"KOD_POCZT", "Kod pocztowy.......", 11, 41, "99-999", 6},
    {"POCZTA", "Poczta.............", 12, 1, "@!S19", 20},
    {"ULICA", "Ulica..............", 12, 41, "@!S19", 20},
    {"NR_DOMU", "Nr domu/mieszkania.", 13, 1, "@!", 5},
    {"NR_MIESZK", "/", 13, 26, "@!", 5},
    {"TELEFON", "Telefon............", 13, 41, "", 15},
    {"GMINA", "Gmina..............", 14, 1, "@!S19", 20},
    {"PARAM_POW", "Powiat.............", 14, 41, "@!S19", 20},
    {"PARAM_WOJ", "Województwo........", 15, 1, "@!S19", 20},
    {"SKARB", "Urząd skarbowy.....", 16, 1, "@!S58", 58},
    {"ODLICZENIE", "Odliczenie (T/N)...", 17, 1, "!", 1},
    {"OSWIAD26R", "Rodzaj ulgi (N/T/E)", 17, 41, "!", 1},
    {"ZATRUD", "Miejsce zatrudnien.", 18, 1, "@S58", 70},
    {"PPK", "PPK (T/N)..........", 19, 1, "!", 1},
    {"ULGAKLSRA", "Ulga kl. śr. (T/N).", 19, 41, "!", 1},
    {"BANK", "Bank...............", 20, 1, "@S19", 30},
    {"KONTO", "Konto..............", 20, 41, "@S19", 32},
    {"JAKI_PRZEL", "Przelew (K/P/N)....", 21, 1, "!", 1},
    {"KW_PRZELEW", "Kwota lub procent..", 21, 41, "99999.99", 8},
    {"ZAGRNRID", "Zagr. nr identyf...", 22, 1, "@S19", 20},
    {"DOKIDROZ", "Rodzaj identyf.....", 22, 41, "!", 1},
};

// Counts characters and not bytes, since many labels hold Polish letters of two bytes. The label
// of NR_DOMU has 19 characters at column 1, so its value starts at 1 + 19 + 1 = 21 and fills 21 to
// 25; the "/" of the flat number follows at 26 and its value at 28.
int value_col(const Place& p) { return p.col + static_cast<int>(utf8::length(p.label)) + 1; }

// The values a new person starts with.
Record defaults() {
    Record v;
    // Every field of the form gets a value of the right type here, because enter_person binds its
    // entry fields to these values and shown() picks the format by the type: an empty date, a zero
    // number or blanks of the full width.
    for (const Place& p : kPlaces) {
        const std::string_view f = p.field;
        if (f == "DATA_UR") v.set(p.field, Value(Date()));
        else if (f == "KW_PRZELEW" || f == "SKARB") v.set(p.field, Value(Decimal(0)));
        else v.set(p.field, Value(std::string(static_cast<size_t>(p.width), ' ')));
    }
    // Sets a starting text at the width its field has in kPlaces: "POLSKIE" gets 15 blanks to
    // reach 22, while "D" and "PL" already fill their fields. A name that is not in kPlaces would
    // be stored without padding.
    auto text = [&v](const char* f, std::string value) {
        for (const Place& p : kPlaces)
            if (std::string_view(p.field) == f) value = PADR(value, p.width);
        v.set(f, Value(value));
    };
    text("OBYWATEL", "POLSKIE");
    text("RODZ_DOK", "D");
    text("STATUS", "U");
    text("PARAM_POW", data::PARAM_POW.get());
    text("PARAM_WOJ", data::PARAM_WOJ.get());
    text("JAKI_PRZEL", "N");
    text("DOKIDKRAJ", "PL");
    text("OSWIAD26R", "N");
    text("PPK", "N");
    text("ULGAKLSRA", "N");
    text("ODLICZENIE", "N");
    // These two have no place on the form, so a new person is stored with them as set here.
    // values_of() does not load them, so a later change of the person does not carry them. Any
    // AKTYWNY other than "N" puts the person in the active view.
    v.set("AKTYWNY", Value("T"));
    v.set("RODZOBOW", Value("1"));
    // The six PPK values are edited in ppk_window and not on the form, but they must exist with
    // their types beforehand, as the window reads the rates as numbers and the identifiers as
    // texts.
    for (const char* f : {"PPKZS1", "PPKZS2", "PPKPS2"}) v.set(f, Value(Decimal(0)));
    for (const char* f : {"PPKIDKADR", "PPKIDEPPK", "PPKIDPZIF"}) v.set(f, Value(std::string()));
    return v;
}

// The counterpart of defaults() for a stored person; the table must stand on the row. Texts are
// padded to the form's widths, dates and numbers are taken as they are.
Record values_of(const dbf::Table& t) {
    Record v;
    for (const Place& p : kPlaces) {
        const Value x = t.get(p.field);
        v.set(p.field, x.is_text() ? Value(PADR(x.text(), p.width)) : x);
    }
    for (const char* f : {"PPKZS1", "PPKZS2", "PPKPS2", "PPKIDKADR", "PPKIDEPPK", "PPKIDPZIF"}) v.set(f, t.get(f));
    return v;
}

// Gives the text for the first drawing of the form, before the entry fields take over. The office
// is the one field whose stored value, a record number, is replaced by a readable line.
std::string shown(const Record& v, const Place& p, dbf::Table* urzedy) {
    const std::string_view f = p.field;
    if (f == "SKARB") return PADR(office_line(urzedy, v.get("SKARB").number()), 58);
    const Value& x = v.get(p.field);
    if (x.is_date()) return DTOC(x.date());
    if (x.is_number()) return STR(x.number(), 8, 2);
    std::string text = x.text();
    const std::string_view pic = p.picture;
    if (pic.starts_with("@!S") || pic.starts_with("@S")) {
        // The digits after the S are the visible width of a scrolling field: "@!S19" gives 19, so
        // of the 20 characters of MIEJSC_UR the first 19 are drawn. From column 61 they end at
        // column 79; one more would run past the right edge of the form.
        const int n = std::stoi(std::string(pic.substr(pic.find('S') + 1)));
        return utf8::substr(PADR(text, n), 0, static_cast<size_t>(n));
    }
    return PADR(text, p.width);
}

// Draws all labels and values at once, so the user sees the full form from the start. The entry
// fields come later at the same columns, since both take them from value_col().
void draw_form(const Record& v, dbf::Table* urzedy) {
    Screen& s = current();
    s.clear(2, 0, 22, kCols - 1);
    shell::CENTER(2, kTitle);
    for (const Place& p : kPlaces) {
        shell::say(p.row, p.col, p.label);
        s.say(p.row, value_col(p), shown(v, p, urzedy));
    }
}

// Exactly one character must remain after trimming, so a blank field is refused as well as a
// letter outside the set.
bool letter_in(const Get& g, std::string_view letters) {
    const std::string t = ALLTRIM(g.value().text());
    return t.size() == 1 && letters.find(t[0]) != std::string_view::npos;
}

// A one-letter field with its hint on row 24 while it is entered.
void one_of(Get& g, std::string_view text, std::string_view letters) {
    g.when([text](Get&) {
         if (!text.empty()) hint(text);
         return true;
     }).valid([letters](Get& x) {
        if (went_up()) return true;
        if (!letter_in(x, letters)) return false;
        hint("");
        return true;
    });
}

// An account counts as entered only with a bank name and at least one digit in the number, so a
// bank with just "PL" as the account is still empty. The transfer choice depends on this.
bool account_empty(std::string_view bank, std::string_view account) {
    if (ALLTRIM(bank).empty()) return true;
    return std::none_of(account.begin(), account.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The office picker on the place and name typed (or the person's office).
bool choose_office(dbf::Table* urzedy, Record& v, Get& g) {
    if (went_up()) return true;
    const std::string typed = RTRIM(g.value().text());
    const Decimal before = v.get("SKARB").number();
    const std::string current_line = office_line(urzedy, before);
    if (!(before > Decimal(0) && typed == current_line)) {
        if (auto chosen = incometax::ui::pick_office(urzedy, before, typed))
            v.set("SKARB", Value(Decimal(static_cast<long long>(*chosen))));
    }
    g.set_value(Value(PADR(office_line(urzedy, v.get("SKARB").number()), 58)));
    return !v.get("SKARB").number().is_zero();
}

// The foreign kinds while the field is edited.
void kinds_box(bool show) {
    // Holds the screen under the box between the showing and the hiding call. It is emptied after
    // the restore, so hiding twice does nothing the second time; enter_person relies on this when
    // it hides the box after every read.
    static Region under;
    Screen& s = current();
    if (!show) {
        if (!under.empty()) s.restore(under);
        under = Region();
        return;
    }
    under = s.save(13, 30, 21, 79);
    s.box(13, 30, 21, 79, kBoxSingle);
    s.clear(14, 31, 20, 78);
    int row = 14;
    // A one-letter kind, the dash with its blanks and 44 characters of description make 48, which
    // is exactly the inside of the box from column 31 to 78.
    for (const std::string& k : foreign_id_kinds()) shell::say(row++, 31, k + " - " + LEFT(PRACDOKRODZAJSTR(k), 44));
}

// The entry of a person's fields; false after Esc.
bool enter_person(Record& v, dbf::Table* urzedy, uint32_t own_recno) {
    draw_form(v, urzedy);
    // A number or a birth date kept after the warning is not asked about again.
    std::string pesel_kept;
    // Both are shared by reference with the rules below and live for one entry only, so opening
    // the form again asks again.
    Date birth_kept;
    // Taken before the read, because the PPK field itself changes during it. ppk_window needs to
    // know whether the person was a participant when the form opened.
    const bool was_participant = ALLTRIM(v.get("PPK").text()) == "T";
    // SKARB is a number while the user types a place and name, so this field edits a text of its
    // own and choose_office carries the result over into v. It has to live until the read is over.
    Value office(PADR(office_line(urzedy, v.get("SKARB").number()), 58));
    GetList gets;
    for (const Place& p : kPlaces) {
        const std::string_view f = p.field;
        const int row = p.row, col = value_col(p);
        if (f == "SKARB") {
            gets.add(row, col, office, "@!S58").valid([urzedy, &v](Get& g) { return choose_office(urzedy, v, g); });
            continue;
        }
        std::string picture = p.picture;
        // A text without a picture gets one X for each character of its width, thirteen for NIP.
        // The date of birth has no picture either but is not a text, so its picture stays empty.
        if (picture.empty() && v.get(p.field).is_text()) picture = std::string(static_cast<size_t>(p.width), 'X');
        // The field is bound to the value in v. That is why later rules can look up what was
        // entered before, such as the surname, the kind of document or the bank.
        Get& g = gets.add(row, col, v[p.field], picture);
        if (f == "NAZWISKO" || f == "IMIE1") {
            // Surname and first name are required; the other names may stay empty.
            g.valid([](Get& x) { return went_up() || !ALLTRIM(x.value().text()).empty(); });
        } else if (f == "STATUS") {
            one_of(g, "Wpisz: E - pracownik etatowy , Z - pracownik na zlecenie lub U - uniwersalny", "EZU");
        } else if (f == "PLEC") {
            one_of(g, "Wpisz: M - mężczyzna lub K - kobieta", "MK");
        } else if (f == "RODZ_DOK") {
            one_of(g, "Wpisz: D - dowód osobisty lub P - paszport", "DP");
        } else if (f == "DOWOD_OSOB") {
            // An identity card is three letters and six digits.
            g.valid([&v](Get& x) {
                // The pattern holds for identity cards only, so with RODZ_DOK at P any passport
                // number is taken.
                if (went_up() || ALLTRIM(v.get("RODZ_DOK").text()) != "D") return true;
                const std::string n = ALLTRIM(x.value().text());
                if (n.empty()) return true;
                // The length is tested first, so the loop never reads past the end. "ABC123456"
                // passes, while "AB1234567" has the right length but stops at index 2, where a
                // digit stands in place of the third letter.
                bool ok = n.size() == 9;
                for (size_t i = 0; ok && i < 9; ++i)
                    ok = i < 3 ? (n[i] >= 'A' && n[i] <= 'Z') : (n[i] >= '0' && n[i] <= '9');
                if (!ok) shell::KOM(3, 0, "Numer dowodu osobistego: trzy litery i sześć cyfr");
                return ok;
            });
        } else if (f == "PESEL") {
            // Foreign and old numbers exist: a faulty one is warned about and may stay.
            g.valid([&pesel_kept](Get& x) {
                const std::string n = ALLTRIM(x.value().text());
                const std::string fault = pesel_fault(n);
                // The question comes once for each faulty number: keeping one stores it, and
                // typing another faulty one asks again. As pesel_kept starts empty, an empty
                // number also passes until a faulty one has been kept.
                if (went_up() || fault.empty() || n == pesel_kept) return true;
                if (!shell::TNESC(fault + ". Pozostawić? (T/N)")) return false;
                pesel_kept = n;
                return true;
            });
        } else if (f == "DATA_UR") {
            g.valid([&v, &birth_kept](Get& x) {
                const Date born = x.value().date();
                const std::string pesel = v.get("PESEL").text();
                // The comparison makes sense only with a date entered and a PESEL without a fault,
                // since a faulty number, even one the user kept, gives no date to rely on. A date
                // already confirmed against the warning passes too.
                if (went_up() || born.empty() || born == birth_kept || !pesel_fault(pesel).empty()) return true;
                const Date encoded = pesel_birth_date(pesel);
                if (encoded.empty() || encoded == born) return true;
                if (!shell::TNESC("Data urodzenia inna niż w numerze PESEL (" + DTOC(encoded) + "). Pozostawić? (T/N)"))
                    return false;
                birth_kept = born;
                return true;
            });
        } else if (f == "NAZW_RODU") {
            g.when([&v](Get& x) {
                // An empty family name is proposed from the surname typed above; one that is
                // already there is left as it is.
                if (ALLTRIM(x.value().text()).empty()) x.set_value(Value(PADR(v.get("NAZWISKO").text(), 30)));
                return true;
            });
        } else if (f == "ODLICZENIE" || f == "ULGAKLSRA") {
            one_of(g, "", "TN");
        } else if (f == "OSWIAD26R") {
            one_of(g, "N - brak ulgi,    T - ulga do 26 lat,    E - ulga dla emerytów", "NTE");
        } else if (f == "PPK") {
            one_of(g, "", "TN");
            g.valid([&v, was_participant, own_recno](Get& x) {
                if (went_up()) return true;
                if (!letter_in(x, "TN")) return false;
                // The window opens each time the field is confirmed with T, also for a person who
                // already takes part, as it is the only way to the rates and identifiers.
                if (ALLTRIM(x.value().text()) == "T") {
                    v.set("PPK", Value("T"));
                    ppk_window(v, was_participant, own_recno);
                }
                return true;
            });
        } else if (f == "JAKI_PRZEL") {
            g.when([&v](Get& x) {
                hint("Wpisz: K - kwotowo, P - w procentach lub N - nie przelewać");
                // Without a bank and account the choice is set to N on entering the field. The
                // user can still type K or P over it, so the rule on leaving tests the account
                // again.
                if (account_empty(v.get("BANK").text(), v.get("KONTO").text())) x.set_value(Value("N"));
                return true;
            });
            g.valid([&v](Get& x) {
                if (went_up()) return true;
                if (!letter_in(x, "KPN")) return false;
                if (ALLTRIM(x.value().text()) != "N" && account_empty(v.get("BANK").text(), v.get("KONTO").text())) {
                    shell::KOMUN("Niekompletne dane banku. Musisz wybrać opcję \"N\"");
                    return false;
                }
                hint("");
                return true;
            });
        } else if (f == "KW_PRZELEW") {
            g.when([&v](Get& x) {
                // With N there is no amount to enter: it is set to zero and the false result
                // passes over the field.
                if (ALLTRIM(v.get("JAKI_PRZEL").text()) == "N") x.set_value(Value(Decimal(0)));
                return ALLTRIM(v.get("JAKI_PRZEL").text()) != "N";
            });
        } else if (f == "DOKIDROZ") {
            g.when([](Get&) {
                 kinds_box(true);
                 return true;
             }).valid([](Get& x) {
                if (went_up()) {
                    kinds_box(false);
                    return true;
                }
                // The kind may stay empty; a letter is taken only if PRACDOKRODZAJSTR has a
                // description for it. The box stays up while the field is refused and goes away
                // once it is left.
                const std::string k = ALLTRIM(x.value().text());
                if (!k.empty() && PRACDOKRODZAJSTR(k).empty()) return false;
                kinds_box(false);
                return true;
            });
        }
    }
    const ReadResult r = shell::READ_(gets);
    // Esc can end the read inside a field, without its closing rule, so the box and the hint are
    // removed here before the result is looked at.
    kinds_box(false);
    hint("");
    if (r.escaped) return false;
    // The amount of the transfer on confirmation.
    const Decimal amount = v.get("KW_PRZELEW").number();
    // The limits are applied after the read because they depend on two fields, and the kind can be
    // changed after the amount was typed. With P, 150 becomes 100, while with K 150 stays as an
    // amount of money; a negative value becomes 0 either way.
    if (ALLTRIM(v.get("JAKI_PRZEL").text()) == "P" && amount > Decimal(100)) {
        shell::KOMUN("Nie może być więcej niz 100 procent");
        v.set("KW_PRZELEW", Value(Decimal(100)));
    } else if (amount < Decimal(0)) {
        shell::KOMUN("Wartość przelewu nie może być wartością ujemną");
        v.set("KW_PRZELEW", Value(Decimal(0)));
    }
    if (ALLTRIM(v.get("JAKI_PRZEL").text()) == "N") v.set("KW_PRZELEW", Value(Decimal(0)));
    // Whoever does not take part keeps no rates, also when T was chosen first and then taken back.
    // The three identifiers are left as they are.
    if (ALLTRIM(v.get("PPK").text()) != "T")
        for (const char* f : {"PPKZS1", "PPKZS2", "PPKPS2"}) v.set(f, Value(Decimal(0)));
    return true;
}

// Record values as the table keeps them (texts trimmed on the right).
Record stored_form(const Record& v) {
    // Undoes the padding that the form needs; dates and numbers pass through unchanged.
    Record out;
    for (const auto& [name, value] : v) out.set(name, value.is_text() ? Value(RTRIM(value.text())) : value);
    return out;
}

// ---- the declaration of a person (Enter) ----------------------------------------------

void declaration(dbf::Table& prac) {
    // An empty country or PL goes straight to the PIT-11. For any other, such as "DE", the user
    // picks the form first: 1 is the PIT-11, 2 the IFT-1, and 0 leaves without a declaration.
    const std::string country = ALLTRIM(prac.get("DOKIDKRAJ").text());
    bool ift = false;
    if (!country.empty() && country != "PL") {
        const int c = shell::MENUEX(12, 30, {"P - Deklaracja PIT-11", "I - Deklaracja IFT-1/IFT-1R"});
        if (c == 0) return;
        ift = c == 2;
    }
    const std::string output = shell::MENUDEKLARACJADRUK(14, false);
    // An empty answer means that no output was chosen, so nothing is started.
    if (output.empty()) return;
    if (ift) {
        (void)shell::call_routine("IFT1_ROB", {Value(output == "X")});
    } else {
        (void)shell::call_routine("PIT_811", {Value(0), Value(0), Value(1), Value(output)});
    }
}

void show_help() {
    help({"[↑/↓]...................poprzednia/następna pozycja", "[PgUp/PgDn].............poprzednia/następna strona",
          "[Home/End]..............pierwsza/ostatnia pozycja", "[Ins]...................wpisywanie",
          "[M].....................modyfikacja", "[Del]...................kasowanie",
          "[F10]...................szukanie", "[Enter].................deklaracja PIT-11 / IFT-1",
          "[A].....................ukrycie / przywrócenie pracownika",
          "[F5]....................pracownicy aktywni / nieaktywni", "[Esc]...................wyjście"});
}

}  // namespace

// Each pass of the loop loads the rows anew, draws the list, waits for one key and carries it out,
// so that a change shows at once. A branch reports back through three values: `stay` names the
// person to stand on, `row` the screen line, and `result` an error to report at the end of the
// pass. Only Esc and a failed load end the loop.
void PRACOW() {
    PersonTableSet tables;
    if (!tables.open({"PRAC", "ETATY", "UMOWY", "NIEOBEC", "WYPLATY", "ZALICZKI", "PRAC_HZ"})) return;
    // The offices serve only for display and choice, so the screen also runs without them:
    // `offices` is then null and office_line() gives an empty text. Opened after the set and
    // declared after it, this area also closes before it.
    auto ur = shell::open_in_new_area("URZEDY", "URZEDY", {}, "URZEDY", true);
    shell::OpenTable urzedy;
    if (ur.ok() && *ur) urzedy = std::move(*ur);
    dbf::Table* offices = urzedy ? urzedy.get() : nullptr;
    // Cannot be null here, since open() returned true only with every listed table open.
    dbf::Table& t = *tables.get("PRAC");
    (void)shell::workspace().select("PRAC");

    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    bool active = true;
    Rows rows;
    int row = kListTop;
    // Zero means no wish, as record numbers start at 1. It is used once at the top of the next
    // pass and cleared, so a branch that wants to keep its place sets it again.
    uint32_t stay = 0;  // the row to stand on after a change
    bool first = true;
    for (;;) {
        if (Status st = rows.load(t, active); !st) {
            report(st.error());
            break;
        }
        draw_frame(active);
        // Built anew in each pass because the number of rows may have changed. Its callbacks move
        // the table while the list is drawn, so the current record afterwards need not be the
        // highlighted one.
        IndexList list(rows.recnos.size(), kListTop, 1, kListBottom, 78, std::string(kListKeys),
                       [&](size_t i) { return t.go_to(rows.recnos[i]).ok() ? list_line(t) : std::string(); });
        // Does more than test: it moves the table to the highlighted person. The details and all
        // branches that work on a person depend on that move.
        auto on_row = [&] { return !list.empty() && t.go_to(rows.recnos[list.index()]).ok(); };
        list.list().PROC_SPE = [&] {
            if (on_row()) draw_details(t, offices);
        };
        if (stay) list.go_to(rows.index_of(stay));
        stay = 0;
        int key;
        if (rows.recnos.empty()) {
            s.clear(kListTop, 1, kListBottom, 78);
            s.clear(14, 0, 22, kCols - 1);
            // An empty list of the active persons opens the entry at once.
            key = first && active ? K_INS : s.inkey(kWaitForever);
        } else {
            row = list.browse(row);
            key = s.last_key();
        }
        first = false;
        // From here on, has_row also means that the table stands on the highlighted person, so the
        // branches below read their fields directly. On an empty list they are skipped, and only
        // adding, switching the view, help and Esc remain.
        const bool has_row = !rows.recnos.empty() && on_row();
        const uint32_t recno = has_row ? t.recno() : 0;
        Status result;
        if (key == K_ESC) break;
        if (key == K_F1) {
            show_help();
        } else if (key == K_F5) {
            // The other view starts at its top, as `stay` is still 0 and the old position has no
            // meaning there.
            active = !active;
            row = kListTop;
        } else if (key == K_INS || key == '0') {
            caption(kAdding);
            Record v = defaults();
            // The new person has no row yet, so the local PPK identifier is proposed from the row
            // count plus one. A changed person passes the record number it already has.
            if (enter_person(v, offices, t.reccount() + 1)) {
                Record fields = stored_form(v);
                auto added = person_add(
                    t, *tables.get("ETATY"), company(), fields,
                    [](int m) { hint("Dopisuje miesiąc " + STR(Decimal(m), 2)); }, table_lock(), append_lock());
                hint("");
                if (added.ok()) {
                    // The new person is stored as active, so the screen goes over to the active
                    // view; in the other one index_of() would not find the row.
                    stay = *added;
                    active = true;
                } else {
                    result = std::move(added).error();
                }
            }
            caption("");
        } else if ((key == 'M' || key == 'm') && has_row) {
            caption(kChanging);
            shell::EditLock lock(t);
            // The lock is taken before the values are read and held through the whole entry, so
            // the form does not work on values that another station is changing meanwhile. Without
            // it the entry does not open.
            if (lock.held()) {
                Record v = values_of(t);
                if (enter_person(v, offices, recno)) result = person_change(t, recno, stored_form(v), record_lock());
            }
            stay = recno;
            caption("");
        } else if ((key == K_DEL || key == '.') && has_row) {
            caption(kDeleting);
            const Person p = read_person(t);
            // A failed look into the contracts must not pass for "no contract", so it ends the
            // branch with the error before the question of deletion comes up.
            auto contract = person_has_contract(*tables.get("UMOWY"), p.REC_NO);
            if (!contract.ok()) {
                result = std::move(contract).error();
            } else if (!person_deletable(p, *contract, tax_year())) {
                shell::KOMUN(" Kasowanie niemożliwe. Pracownik pracował lub pracuje dla firmy ");
                stay = recno;
            } else if (shell::TNESC(kAskDelete)) {
                // `stay` remains 0 here, since the person is no longer in the list after the
                // deletion.
                result = person_delete(tables.person_tables(), recno, record_lock());
            } else {
                stay = recno;
            }
            caption("");
        } else if ((key == K_F10 || key == 247) && has_row) {
            caption(kSearching);
            // The search text is typed over the highlighted line, in the 29 characters that
            // list_line gives to the surname. The "@!" picture turns it into upper case, as the
            // names to compare with are.
            Value wanted(std::string(29, ' '));
            GetList gets;
            gets.add(row, 1, wanted, "@!");
            const ReadResult r = shell::READ_(gets);
            caption("");
            stay = recno;
            // Only as many characters are compared as were typed. With LAS, LIS and SOWA, "LI"
            // passes LAS and stops at LIS, "LO" stops at SOWA as the next in order, and "T" runs
            // past the end and is brought back to SOWA. The list cannot be empty here because
            // has_row holds.
            const std::string w = RTRIM(wanted.text());
            if (!r.escaped && !w.empty()) {
                // The first person whose surname begins so, else the next in order.
                size_t i = 0;
                while (i < rows.names.size() && rows.names[i].compare(0, w.size(), w) < 0) ++i;
                if (i >= rows.names.size()) i = rows.names.size() - 1;
                stay = rows.recnos[i];
                // Puts the person found on line (4 + 12) / 2 = 8, the middle of the list, with
                // neighbours on both sides where there are any.
                row = (kListTop + kListBottom) / 2;
            }
        } else if ((key == K_ENTER || key == K_LDBLCLK) && has_row) {
            stay = recno;
            declaration(t);
            (void)t.go_to(recno);
        } else if ((key == 'A' || key == 'a') && has_row) {
            stay = recno;
            // Only a person with a leaving date can be moved between the views, so nobody still
            // employed drops out of the active list.
            if (t.date("DATA_ZWOL").empty()) {
                shell::KOMUN(" Ukrywanie niemożliwe. Pracownik pracuje dla firmy ");
            } else if (shell::TNESC("Czy ukryć pracownika? (T/N)")) {
                // The same key hides and brings back: "N" becomes "T", and anything else, an empty
                // flag included, becomes "N", in line with how Rows::load reads it.
                const bool hidden = ALLTRIM(t.get("AKTYWNY").text()) == "N";
                result = write_fields(t, recno, Record{{"AKTYWNY", Value(hidden ? "T" : "N")}}, record_lock());
            }
        }
        // The one place where errors of the branches are shown. The loop then goes on with freshly
        // loaded rows.
        if (!result.ok()) report(result.error());
    }
}

// The PPK window of a participant.
void ppk_window(Record& v, bool was_participant, uint32_t own_recno) {
    Screen& s = current();
    shell::ScopedRegion under(10, 10, 18, 70);
    s.box(10, 10, 18, 70, kBoxDouble);
    s.clear(11, 11, 17, 69);
    // A new participant with no rate yet gets the general one from PARPK_SZ. For someone who took
    // part already, a zero rate is kept as a deliberate value.
    if (!was_participant && v.get("PPKZS1").number().is_zero()) v.set("PPKZS1", Value(data::PARPK_SZ.get()));
    // Only an empty identifier is filled in, so one given earlier stays: for record 57 the
    // proposal is "57".
    if (ALLTRIM(v.get("PPKIDKADR").text()).empty()) v.set("PPKIDKADR", Value(std::to_string(own_recno)));
    // Gives the identifiers their full room of 10, 20 and 50 characters for typing. The last is
    // longer than the 26 columns shown and scrolls.
    for (auto [f, w] : {std::pair{"PPKIDKADR", 10}, {"PPKIDEPPK", 20}, {"PPKIDPZIF", 50}})
        v.set(f, Value(PADR(v.get(f).text(), w)));
    const char* labels[] = {"Wpłata podstawowa pracownika", "Wpłata dodatkowa pracownika",
                            "Wpłata dodatkowa pracodawcy",  "Nr ident. lokalny",
                            "Nr ident. ewidencji PPK",      "Nr ident. inst. finans."};
    // The labels go to rows 11 to 16 in the order of the array, so they must keep the order of the
    // entry fields added below.
    for (int i = 0; i < 6; ++i) shell::say(11 + i, 12, labels[i]);
    GetList gets;
    gets.add(11, 42, v["PPKZS1"], "99.99");
    gets.add(12, 42, v["PPKZS2"], "99.99");
    gets.add(13, 42, v["PPKPS2"], "99.99");
    gets.add(14, 42, v["PPKIDKADR"], "@S26");
    gets.add(15, 42, v["PPKIDEPPK"], "@S26");
    gets.add(16, 42, v["PPKIDPZIF"], "@S26");
    (void)shell::READ_(gets);
}

// ---- the earlier periods ------------------------------------------------------------

void PRAC_HZ_POKAZ(dbf::Table& prac) {
    auto opened = shell::open_in_new_area("PRAC_HZ", "PRAC_HZ", {}, "PRAC_HZ");
    if (!opened.ok() || !*opened) {
        if (!opened.ok()) report(opened.error());
        return;
    }
    shell::OpenTable area = std::move(*opened);
    dbf::Table& t = *area;
    const Person p = read_person(prac);
    // The identifier is right-aligned to 8 places, so 42 becomes six blanks and "42". It has to
    // match the index key exactly, or no period is found.
    const std::string key = "+" + company() + STR(Decimal(static_cast<long long>(p.ID)), 8);
    Screen& s = current();
    shell::ScopedRegion saved(6, 24, 19, 56);
    shell::ScopedColour colour(shell::COLSTD());
    int row = 9;
    for (;;) {
        // Collected anew in each pass, so that added, changed and deleted periods show at once and
        // in index order.
        std::vector<uint32_t> recnos;
        Status walked = t.set_order(1);
        if (walked.ok()) walked = dbf::for_each_row(t, key, [&](dbf::Table&) { recnos.push_back(t.recno()); });
        if (!walked.ok()) {
            shell::report_read_error(walked.error());
            break;
        }
        s.box(6, 24, 18, 55, kBoxDouble);
        s.clear(7, 25, 17, 54);
        shell::say(7, 27, "Data przyj");
        shell::say(7, 41, "Data zwoln");
        s.say(8, 25, REPLICATE("─", 30));
        IndexList list(recnos.size(), 9, 25, 17, 54, "27,22,48,77,109,7,46,28", [&](size_t i) {
            if (!t.go_to(recnos[i]).ok()) return std::string();
            return "  " + DTOC(t.date("DATA_PRZY")) + "    " + DTOC(t.date("DATA_ZWOL"));
        });
        const int k = list.entry_key(row);
        if (k == K_ESC) break;
        // Zero for an empty list, which keeps the branches for changing and deleting from running
        // without a row.
        const uint32_t recno = recnos.empty() ? 0 : recnos[list.index()];
        Status result;
        // Reads both dates on the given line straight into `from` and `to`, and gives false after
        // Esc. It writes nothing to the table, so the callers store the dates only on true.
        auto edit = [&](int at, Value& from, Value& to) {
            GetList gets;
            gets.add(at, 27, from).valid([](Get& g) { return went_up() || !g.value().date().empty(); });
            gets.add(at, 41, to).valid([&from](Get& g) {
                return employment_dates_taken(from.date(), g) && (went_up() || !g.value().date().empty());
            });
            // After a refusal the same fields are read again with the dates as typed, until they
            // fit together or the user gives up with Esc.
            for (;;) {
                if (shell::READ_(gets).escaped) return false;
                // A hiring date moved past the leaving date is refused too.
                auto refusal = employment_refusal(from.date(), to.date());
                if (!refusal) return true;
                shell::KOMUN(refusal->message);
            }
        };
        if (k == K_F1) {
            help({"[Ins]...................wpisywanie", "[M].....................modyfikacja",
                  "[Del]...................kasowanie", "[Esc]...................wyjście"});
        } else if (k == K_INS || k == '0') {
            caption(kAdding);
            Value from = Date(), to = Date();
            // A new period is typed on the last line of the list, which is cleared first because a
            // long list may show a row there.
            s.clear(17, 25, 17, 54);
            if (edit(17, from, to)) {
                result = shell::DOPAP(t);
                if (result.ok()) {
                    // Wrapped in a function of its own so that TRYV leaves only this block on an
                    // error, and unlock_all() below runs in either case. Otherwise a failed write
                    // would leave the new row locked.
                    result = [&]() -> Status {
                        TRYV(t.put("DEL", Value("+")));
                        TRYV(t.put("FIRMA", Value(company())));
                        // DEL, FIRMA and PRACID together are what the key above looks for; without
                        // them the new period would not appear in the list.
                        TRYV(t.put("PRACID", Value(static_cast<long long>(p.ID))));
                        TRYV(t.put("DATA_PRZY", from));
                        TRYV(t.put("DATA_ZWOL", to));
                        return t.commit();
                    }();
                    t.unlock_all();
                }
            }
            caption("");
        } else if ((k == 'M' || k == 'm') && recno) {
            caption(kChanging);
            (void)t.go_to(recno);
            // Copies, so Esc leaves the stored dates as they were. Both are written together once
            // the entry is accepted.
            Value from = t.get("DATA_PRZY"), to = t.get("DATA_ZWOL");
            if (edit(row, from, to))
                result = write_fields(t, recno, Record{{"DATA_PRZY", from}, {"DATA_ZWOL", to}}, record_lock());
            caption("");
        } else if ((k == K_DEL || k == '.') && recno) {
            // The row is not removed but marked with "-" in DEL. It no longer matches the key,
            // which starts with "+", and so leaves the list.
            if (shell::TNESC("Czy skasować? (T/N)"))
                result = write_fields(t, recno, Record{{"DEL", Value("-")}}, record_lock());
        }
        if (!result.ok()) report(result.error());
    }
}

// ---- the pickers ----------------------------------------------------------------------

namespace {

// Shared by PRAC_ and PRACW_. On true the table stands on the chosen person and ZIDENT holds the
// identifier made from REC_NO; on false ZIDENT is untouched, though the table may have moved.
bool person_picker(dbf::Table& t, bool contract_workers, std::string_view pesel = {}) {
    const std::string key = "+" + company();
    std::vector<uint32_t> recnos;
    const Status walked = dbf::for_each_row(t, key, [&](dbf::Table&) {
        // Ends the walk at the first row that is deleted or of another company, instead of reading
        // on through the rest of the table.
        if (t.text("DEL") != "+" || t.get("FIRMA").text() != company()) return dbf::Walk::Stop;
        const std::string st = ALLTRIM(t.get("STATUS").text());
        // For contract work those with status U or Z are offered, so an E is left out; otherwise
        // every status is taken.
        if (!contract_workers || st == "U" || st == "Z") recnos.push_back(t.recno());
        return dbf::Walk::Next;
    });
    if (!walked.ok()) {
        shell::report_read_error(walked.error());
        return false;
    }
    if (recnos.empty()) {
        shell::KOMUN("Brak pracowników w katalogu");
        return false;
    }
    Screen& s = current();
    shell::ScopedRegion under(5, 14, 20, 68);
    shell::ScopedColour colour(shell::COLSTD());
    s.box(5, 14, 19, 67, kBoxDouble);
    s.clear(6, 15, 18, 66);
    IndexList list(recnos.size(), 6, 15, 18, 66, "27,13,1006", [&](size_t i) {
        if (!t.go_to(recnos[i]).ok()) return std::string();
        std::string line = PADR(t.get("NAZWISKO").text(), 22) + " " + PADR(t.get("IMIE1").text(), 12) + " " +
                           PADR(t.get("IMIE2").text(), 12);
        if (contract_workers) line += " " + PADR(t.get("STATUS").text(), 1);
        return line;
    });
    // Positioned on the person of a PESEL typed before, else on the first.
    const std::string wanted = ALLTRIM(pesel);
    for (size_t i = 0; !wanted.empty() && i < recnos.size(); ++i)
        if (t.go_to(recnos[i]).ok() && ALLTRIM(t.get("PESEL").text()) == wanted) {
            list.go_to(i);
            break;
        }
    const int row = list.browse(6);
    const int k = s.last_key();
    bool chosen = false;
    // The key decides as well as the row, since the list also ends on Esc, which must not count as
    // a choice.
    if (row >= 0 && (k == K_ENTER || k == K_LDBLCLK)) {
        (void)t.go_to(recnos[list.index()]);
        VarStore::global().set("ZIDENT", Value(person_ident(t.number("REC_NO").to_int())));
        chosen = true;
    }
    return chosen;
}

}  // namespace

// Offers contract workers only and shows their status, while PRACW_ below offers everybody and
// starts on the PESEL given, if it is found.
bool PRAC_(dbf::Table& prac) { return person_picker(prac, true); }
bool PRACW_(dbf::Table& prac, std::string_view pesel) { return person_picker(prac, false, pesel); }

// Returns the REC_NO of the persons marked. The result is empty after Esc, after an error, which
// has been reported by then, and when there are no candidates, so callers cannot tell these apart.
std::vector<int64_t> PRACWYBIERZ() {
    auto opened = shell::open_in_new_area("PRAC", "PRACWYB", {}, "PRAC", true);
    if (!opened.ok() || !*opened) {
        if (!opened.ok()) report(opened.error());
        return {};
    }
    shell::OpenTable area = std::move(*opened);
    const int month = shell::working_month().month.number();
    // A working month below 1 is taken as January, so that the candidates are always sought for a
    // real month.
    auto found = choice_candidates(*area, company(), month < 1 ? 1 : month, tax_year(), Date::today());
    if (!found.ok()) {
        report(found.error());
        return {};
    }
    // A reference into `found`, which therefore has to live as long as the list, whose callback
    // reads the candidates through it.
    const std::vector<Candidate>& c = *found;
    if (c.empty()) return {};
    Screen& s = current();
    shell::ScopedRegion under(3, 10, 22, 70);
    shell::ScopedColour colour(shell::COLSTD());
    s.box(3, 10, 21, 69, kBoxDouble);
    s.clear(4, 11, 20, 68);
    shell::say(3, 14, " W Y B Ó R     P R A C O W N I K Ó W ");
    hint("Spacja - zaznacz/odznacz   Enter - zatwierdź   ESC - anuluj");
    // Keeps the marks by index into the candidates and not by screen line, so they hold while the
    // list scrolls.
    MarkOrder marks;
    IndexList list(c.size(), 4, 11, 20, 68, "27,13,32",
                   [&](size_t i) { return candidate_line(c[i], marks.marked(i)); });
    int row = 4;
    std::vector<int64_t> out;
    for (;;) {
        // The line returned goes in again on the next round, so after a mark is set the highlight
        // stays where it was.
        row = list.browse(row);
        const int k = s.last_key();
        if (row < 0 || k == K_ESC) break;  // Esc cancels the whole choice
        if (k == K_SPACE) {
            marks.toggle(list.index());
            continue;
        }
        if (k == K_ENTER) {
            // Enter without a mark does not take the highlighted person but asks for one. The
            // message may cover the key hint, so the hint is written again.
            if (marks.chosen().empty()) {
                shell::KOMUN("Proszę zaznaczyć przynajmniej jednego pracownika");
                hint("Spacja - zaznacz/odznacz   Enter - zatwierdź   ESC - anuluj");
                continue;
            }
            // The only place that fills the result, so every other way out of the loop returns it
            // empty.
            for (size_t i : marks.chosen()) out.push_back(c[i].REC_NO);
            break;
        }
    }
    hint("");
    return out;
}

}  // namespace tvx::payroll::ui
