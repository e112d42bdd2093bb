// SPOLKA: the owners of the current company, one owner a page.
#include <map>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "incometax/owners.h"
#include "incometax/shares.h"
#include "incometax/ui/common.h"
#include "incometax/ui/incometax_ui.h"
#include "incometax/ui/pickers.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/list_browser.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::incometax::ui {
namespace {

using namespace screen;

// Columns of the two halves of the card. A left value of 17 characters runs from 23 to 39, just
// short of the right labels at 41; a 56-character value starting at 23 takes the whole line up to
// column 78.
constexpr int kLeftLabel = 1, kLeftValue = 23, kRightLabel = 41, kRightValue = 62;

// One field of the card. `picture` governs entry and `shown` the width on the page, while the
// stored width is set in values_of, so a text can be longer than what is visible. The table is
// walked for labels, values and entry alike, so moving a row also changes the order in which the
// cursor visits the fields.
struct Place {
    const char* field;
    const char* label;
    int row;
    bool right;
    const char* picture;
    int shown;  // characters shown
};

// The card, in the entry order of the fields.
constexpr Place kPlaces[] = {
    {"NAZ_IMIE", "Nazwisko i imiona....", 4, false, "@S56", 56},
    {"RODZ_DOK", "Rodzaj dokumentu.....", 5, false, "!", 1},
    {"PESEL", "PESEL................", 6, false, "", 11},
    {"NIP", "NIP.................", 6, true, "", 13},
    {"PLEC", "Płeć.................", 7, false, "!", 1},
    {"DOWOD_OSOB", "Numer dokumentu.....", 5, true, "!!!999999", 9},
    {"NAZW_RODU", "Nazwisko rodowe.....", 7, true, "@S17", 17},
    {"OBYWATEL", "Obywatelstwo.........", 8, false, "@S17", 17},
    {"MIEJSC_UR", "Miejsce urodzenia...", 8, true, "@S17", 17},
    {"DATA_UR", "Data urodzenia.......", 9, false, "", 10},
    {"IMIE_O", "Imię ojca...........", 9, true, "", 15},
    {"IMIE_M", "Imię matki...........", 10, false, "", 15},
    {"PARAM_WOJ", "Województwo.........", 10, true, "@S17", 17},
    {"PARAM_POW", "Powiat...............", 11, false, "@S17", 17},
    {"KRAJ", "Kraj................", 11, true, "", 10},
    {"GMINA", "Gmina................", 12, false, "@S17", 17},
    {"MIEJSC_ZAM", "Miejscowość.........", 12, true, "@S17", 17},
    {"ULICA", "Ulica................", 13, false, "@S17", 17},
    {"NR_DOMU", "Nr domu/mieszkania..", 13, true, "@S7", 7},
    {"NR_MIESZK", "", 13, true, "@S8", 8},
    {"KOD_POCZT", "Kod pocztowy.........", 14, false, "99-999", 6},
    {"POCZTA", "Poczta..............", 14, true, "@S17", 17},
    {"TELEFON", "Telefon..............", 15, false, "", 10},
    {"RYCZSTZDR", "Składka zdrowotna...", 16, true, "9", 1},
    {"SPOSOB", "Opodatkowanie (P/L).", 15, true, "!", 1},
    {"PARAM_KW", "Kwota wolna..........", 16, false, "", 10},
    {"ODLICZ2", "Wydatki mieszkaniowe.", 17, false, "@S17", 17},
    {"ODLICZ1", "Inne odl. od dochodu", 17, true, "@S17", 17},
    {"S_RODZAJ", "Inne odl. od podatku.", 18, false, "@S17", 17},
    {"SKARB", "Urząd skarbowy.......", 19, false, "", 56},
    {"KOD_TYTU", "Kod tytułu ubezp....", 18, true, "999999", 6},
};
// The caption of the shares stands on this row and the months on the two rows below it, 21 and 22.
constexpr int kSharesRow = 20;

int value_col(const Place& p) {
    // The flat number shares its line with the house number: that one fills columns 62 to 68, the
    // slash stands at 69 and this value starts at 70.
    if (std::string_view(p.field) == "NR_MIESZK") return kRightValue + 8;
    return p.right ? kRightValue : kLeftValue;
}

// The entry picture: a long text is entered in the columns it is shown in
// (the rest of it is kept as it stands).
std::string entry_picture(const Place& p) {
    const std::string_view pic = p.picture;
    // "@S17" becomes seventeen X's, for example; a picture without @S, the empty one included, is
    // passed on unchanged.
    if (pic.starts_with("@S")) return std::string(static_cast<size_t>(p.shown), 'X');
    return std::string(pic);
}

// Six months to a row: months 1 to 6 fall on row 21, months 7 to 12 on row 22.
int share_row(int m) { return kSharesRow + 1 + (m - 1) / 6; }
// Each month has a cell of 13 columns: 4 for its "NN: " label, then the 7 characters of the share.
// Month 1 has its share at column 5, month 6 at 70, and month 7 is back at 5.
int share_col(int m) { return 1 + ((m - 1) % 6) * 13 + 4; }

// The company number as it stands in the FIRMA part of the owners' key. The fallback is three
// characters wide because the key is compared as text, blanks included.
std::string firma() { return data::IDENT_FIR.get().empty() ? "  0" : data::IDENT_FIR.get(); }

// The office as the card shows it: place and name.
std::string office_line(dbf::Table* urzedy, const Decimal& skarb) {
    // SKARB holds a record number of the offices table, with 0 for no office. Without the table,
    // without a number or after a failed read the line is empty, so the card shows a blank office
    // and goes on.
    const uint32_t recno = static_cast<uint32_t>(skarb.to_int());
    if (urzedy == nullptr || recno == 0) return {};
    auto o = read_office(*urzedy, recno);
    if (!o.ok()) return {};
    return RTRIM(o->MIEJSC_US) + " - " + RTRIM(o->URZAD);
}

// The tax-free amount in force today.
Decimal tax_free_today(const Record& v) {
    const Date from = v.get("PARAM_KWD").date();
    // PARAM_KW2 applies from the day PARAM_KWD itself, PARAM_KW before it. With an empty date the
    // second amount never comes into force, whatever it holds.
    return (!from.empty() && Date::today() >= from) ? v.get("PARAM_KW2").number() : v.get("PARAM_KW").number();
}

// The tables the page works on, borrowed from the handles that SPOLKA holds open. `urzedy` may be
// null, so whatever uses it has to allow for that; the other two are set before the card is built.
struct Card {
    dbf::Table* spolka = nullptr;
    dbf::Table* dane_mc = nullptr;
    dbf::Table* urzedy = nullptr;
};

void draw_labels() {
    Screen& s = current();
    // Clears rows 2 to 22 completely, so labels must be drawn before the values, and the bottom
    // line with its hints stays untouched.
    s.clear(2, 0, 22, kCols - 1);
    shell::CENTER(2, "I N F O R M A C J E   O   W Ł A Ś C I C I E L U");
    for (const Place& p : kPlaces) {
        // The flat number has an empty label, since it is covered by the house number's label and
        // the slash drawn below.
        if (*p.label == 0) continue;
        shell::say(p.row, p.right ? kRightLabel : kLeftLabel, p.label);
    }
    shell::say(13, kRightValue + 7, "/");
    shell::say(kSharesRow, kLeftLabel, "Udział w firmie od miesiąca:");
    for (int m = 1; m <= 12; ++m) s.say(share_row(m), share_col(m) - 4, STR(Decimal(m), 2) + ": ");
    shell::say(1, 47, "[F1]-pomoc");
}

// The values of the current owner (or the defaults of a new one).
Record values_of(const dbf::Table* t) {
    Record v;
    // Every text is padded to a fixed width, so that the entry has room to type in. A null table
    // means a new owner and takes the fallback, which is blank unless one is given.
    auto text = [&](const char* f, int width, std::string fallback = {}) {
        v.set(f, Value(PADR(t ? t->text(f) : fallback, width)));
    };
    text("NAZ_IMIE", 60);
    text("RODZ_DOK", 1, "D");
    text("PESEL", 11);
    text("NIP", 13);
    text("PLEC", 1, "M");
    text("DOWOD_OSOB", 9);
    text("NAZW_RODU", 30);
    text("OBYWATEL", 22, "POLSKIE");
    text("MIEJSC_UR", 20);
    v.set("DATA_UR", Value(t ? t->date("DATA_UR") : Date()));
    text("IMIE_O", 15);
    text("IMIE_M", 15);
    text("PARAM_WOJ", 20, data::PARAM_WOJ.get());
    text("PARAM_POW", 20, data::PARAM_POW.get());
    text("KRAJ", 10, "POLSKA");
    text("GMINA", 20);
    text("MIEJSC_ZAM", 20);
    text("ULICA", 20);
    text("NR_DOMU", 10);
    text("NR_MIESZK", 10);
    text("KOD_POCZT", 6);
    text("POCZTA", 20);
    text("TELEFON", 10);
    text("RYCZSTZDR", 1, "0");
    // Not a field of the card: the amount travels in the record so that previous_revenue_dialog
    // can edit it and the save gets it with the rest.
    v.set("RYCZPRZPR", Value(t ? t->number("RYCZPRZPR") : Decimal(0)));
    text("SPOSOB", 1, "P");
    // A new owner starts with the tax-free amounts and their date from the settings; an existing
    // one keeps the values in its own record.
    v.set("PARAM_KW", Value(t ? t->number("PARAM_KW") : data::PARAM_KW.get()));
    v.set("PARAM_KWD", Value(t ? t->date("PARAM_KWD") : data::PARAM_KWD.get()));
    v.set("PARAM_KW2", Value(t ? t->number("PARAM_KW2") : data::PARAM_KW2.get()));
    text("ODLICZ2", 30);
    text("ODLICZ1", 30);
    text("S_RODZAJ", 30);
    v.set("SKARB", Value(t ? t->number("SKARB") : Decimal(0)));
    for (int m = 1; m <= 12; ++m) {
        const std::string f = "UDZIAL" + std::to_string(m);
        // A blank share still carries its slash, three blanks on each side, to fit the "###/###"
        // picture of the entry.
        v.set(f, Value(t ? PADR(t->get(f).text(), 7) : std::string("   /   ")));
    }
    text("KOD_TYTU", 6, "051000");
    return v;
}

// The text of one field on the page. Office and tax-free amount are worked out from the record,
// not shown raw, and the health-contribution digit is left blank unless ZRYCZALT is "T".
std::string shown(const Record& v, const Place& p, dbf::Table* urzedy) {
    const std::string_view f = p.field;
    if (f == "SKARB") return PADR(office_line(urzedy, v.get("SKARB").number()), p.shown);
    if (f == "PARAM_KW") return STR(tax_free_today(v), 10, 2);
    if (f == "RYCZSTZDR" && data::ZRYCZALT.get() != "T") return " ";
    const Value& x = v.get(f);
    if (x.is_date()) return DTOC(x.date());
    // Cut by characters and not by bytes, because Polish letters take more than one byte in UTF-8.
    // A name kept at 60 characters shows its first 56.
    return utf8::substr(PADR(x.text(), p.shown), 0, static_cast<size_t>(p.shown));
}

void draw_values(const Record& v, dbf::Table* urzedy) {
    Screen& s = current();
    for (const Place& p : kPlaces) s.say(p.row, value_col(p), shown(v, p, urzedy));
    for (int m = 1; m <= 12; ++m) s.say(share_row(m), share_col(m), v.get("UDZIAL" + std::to_string(m)).text());
}

// SAY3: the page of the current owner; an empty page when there is none.
void SAY3(const Card& c, bool has_owner) {
    // The labels come first because drawing them wipes the area the values go into.
    draw_labels();
    draw_values(values_of(has_owner ? c.spolka : nullptr), c.urzedy);
}

// Clears the whole line before writing, so a shorter hint leaves no tail of a longer one; an empty
// text just clears it.
void hint(std::string_view text) {
    Screen& s = current();
    s.clear(24, 0, 24, kCols - 1);
    if (!text.empty()) shell::CENTER(24, text);
}

// True for exactly one character out of `letters`. An empty field fails, and so does a letter of
// two bytes, as the size is counted in bytes.
bool letter_in(const Get& g, std::string_view letters) {
    const std::string t = ALLTRIM(g.value().text());
    return t.size() == 1 && letters.find(t[0]) != std::string_view::npos;
}

// Validators that ask this let the cursor leave upwards with an unfinished value. The one-letter
// fields and the name do not ask it, so they hold the cursor until their value is right.
bool went_up() { return current().last_key() == K_UP; }

// A one-letter field with its hint on the bottom line while it is entered.
void one_of(Get& g, std::string_view text, std::string_view letters) {
    // The lambdas keep views, not copies, of the two texts, so these must live until the read has
    // ended; the callers pass literals. After a wrong letter the hint stays on the line, since it
    // is cleared only once the value is accepted.
    g.when([text](Get&) {
         hint(text);
         return true;
     }).valid([letters](Get& x) {
        if (!letter_in(x, letters)) return false;
        hint("");
        return true;
    });
}

// The tax-free amount's dialog (SPOLKAWHENPARAMKW); the field itself is never entered.
bool tax_free_dialog(Record& v, int row, int col) {
    Screen& s = current();
    shell::ScopedRegion under(row - 1, 20, row + 3, 60);
    s.box(row - 1, 20, row + 3, 60, kBoxDouble);
    s.clear(row, 21, row + 2, 59);
    shell::say(row, 22, "1. Kwota przed");
    shell::say(row + 1, 22, "2. Od");
    shell::say(row + 2, 22, "   kwota");
    // Editing works on copies, which go back into the record only if the dialog was not left with
    // Esc; the three values therefore change together or not at all.
    Value kw = v.get("PARAM_KW"), kwd = v.get("PARAM_KWD"), kw2 = v.get("PARAM_KW2");
    // Both ends are allowed. The picture would take 9999999.50, but this check refuses it.
    auto range = [](Get& g) { return g.value().number() >= Decimal(0) && g.value().number() <= Decimal(9999999); };
    GetList gets;
    gets.add(row, 40, kw, "9999999.99").valid(range);
    gets.add(row + 1, 40, kwd);
    gets.add(row + 2, 40, kw2, "9999999.99").valid(range);
    if (!shell::READ_(gets).escaped) {
        v.set("PARAM_KW", kw);
        v.set("PARAM_KWD", kwd);
        v.set("PARAM_KW2", kw2);
    }
    // The restore has to come before the new amount is written: the box covers rows 15 to 19 and
    // columns 20 to 60, and the field at row 16, column 23 lies beneath it.
    under.restore();
    s.say(row, col, STR(tax_free_today(v), 10, 2));
    // As the result of the field's `when`, false makes the cursor pass over the field once the
    // dialog is done.
    return false;
}

// The previous year's revenue of a flat-rate owner in a bracket 1 to 3.
void previous_revenue_dialog(Record& v) {
    Screen& s = current();
    shell::ScopedRegion under(10, 20, 14, 62);
    s.box(10, 20, 14, 62, kBoxDouble);
    s.clear(11, 21, 13, 61);
    shell::say(12, 22, "Kwota przychodów za ubiegły rok");
    hint("Wprowadź kwotę przychodów uzyskanych w poprzednim roku kalendarzowym");
    // A copy again, so Esc leaves the earlier amount in the record.
    Value amount = v.get("RYCZPRZPR");
    GetList gets;
    gets.add(12, 50, amount, "999999999.99");
    if (!shell::READ_(gets).escaped) v.set("RYCZPRZPR", amount);
}

// V3_14: the office picker, on the owner's office or the place typed.
bool choose_office(Card& c, Record& v, Get& g, std::string& typed) {
    // Moving up skips the picker; the office in the record stays as it was.
    if (went_up()) return true;
    const Decimal before = v.get("SKARB").number();
    const auto chosen = pick_office(c.urzedy, before, typed);
    // Without a choice the old SKARB stays. The field is then rewritten from SKARB, so text that
    // was typed but matches no chosen office does not remain on the card.
    if (chosen) v.set("SKARB", Value(Decimal(static_cast<long long>(*chosen))));
    typed = PADR(office_line(c.urzedy, v.get("SKARB").number()), 56);
    g.set_value(Value(typed));
    // An office is required only while there is a picker to choose it with; otherwise the user
    // could never get past an empty field.
    return !v.get("SKARB").number().is_zero() || !office_picker_present();
}

// A faulty PESEL or NIP goes on into the owner's declarations, whose
// receivers refuse it; foreign and old numbers exist, so the fault is
// warned about and the user may keep the number (asked once per value).
bool number_kept(Get& x, std::string (*fault_of)(std::string_view), std::string& kept) {
    const std::string n = ALLTRIM(x.value().text());
    const std::string fault = fault_of(n);
    // `kept` belongs to one run of enter_owner. Once a faulty number has been accepted, passing
    // the field again asks nothing, but changing it to another faulty number asks anew.
    if (went_up() || fault.empty() || n == kept) return true;
    if (!shell::TNESC(fault + ". Pozostawić? (T/N)")) return false;
    kept = n;
    return true;
}

// The entry of an owner's fields; false after Esc.
bool enter_owner(Card& c, Record& v, uint32_t recno) {
    draw_values(v, c.urzedy);
    GetList gets;
    // The validators below hold references to these locals, so they must be declared here, outside
    // the loop, and outlive the read.
    std::string pesel_kept, nip_kept;
    Date birth_kept;
    std::string office = PADR(office_line(c.urzedy, v.get("SKARB").number()), 56);
    // Only the text in the field; what gets saved is the record number in SKARB, set by
    // choose_office.
    Value office_value(office);
    const bool flat_rate = data::ZRYCZALT.get() == "T";
    for (const Place& p : kPlaces) {
        const std::string_view f = p.field;
        const int row = p.row, col = value_col(p);
        if (f == "SKARB") {
            gets.add(row, col, office_value, "@!").valid([&c, &v, &office](Get& g) {
                office = g.value().text();
                return choose_office(c, v, g, office);
            });
            continue;
        }
        if (f == "PARAM_KW") {
            // The value is computed and its setter does nothing, since the amount shown may come
            // from either of two fields. The changes are made in the dialog, which opens when the
            // cursor reaches the field.
            gets.add(
                    row, col, [&v] { return Value(tax_free_today(v)); }, [](const Value&) {}, "9999999.99")
                .when([&v, row, col](Get&) { return tax_free_dialog(v, row, col); });
            continue;
        }
        if (f == "KOD_TYTU") {
            // The twelve shares come between the office and the title code.
            for (int m = 1; m <= 12; ++m) {
                // Only an accepted share lets the cursor go on. One above 100% gets a message,
                // other refusals just keep the cursor in the field.
                gets.add(share_row(m), share_col(m), v["UDZIAL" + std::to_string(m)], "###/###").valid([](Get& x) {
                    if (went_up()) return true;
                    const ShareCheck check = check_owner_share(x.value().text());
                    if (check == ShareCheck::Over100) shell::KOM(3, 0, kShareOver100);
                    return check == ShareCheck::Accepted;
                });
            }
        }
        // The field is left out of the entry, but its value stays in the record and is saved
        // unchanged, "0" for a new owner.
        if (f == "RYCZSTZDR" && !flat_rate) continue;
        // The field edits the entry in `v` directly, so validators further down can read what was
        // typed earlier, as the birth date does with PESEL.
        Get& g = gets.add(row, col, v[std::string(f)], entry_picture(p));
        if (f == "NAZ_IMIE") {
            // The name must be filled in and not yet taken in this company. `recno` is 0 for a new
            // owner. If the lookup itself fails, the name is let through.
            g.valid([&c, recno](Get& x) {
                if (ALLTRIM(x.value().text()).empty()) return false;
                auto taken = owner_name_taken(*c.spolka, firma(), x.value().text(), recno);
                if (taken.ok() && *taken) {
                    shell::KOM(3, 0, "Taka osoba już istnieje");
                    return false;
                }
                return true;
            });
        } else if (f == "RODZ_DOK") {
            one_of(g, "Wpisz: D - dowód osobisty lub P - paszport", "DP");
        } else if (f == "PESEL") {
            g.valid([&pesel_kept](Get& x) { return number_kept(x, pesel_fault, pesel_kept); });
        } else if (f == "NIP") {
            g.valid([&nip_kept](Get& x) { return number_kept(x, nip_fault, nip_kept); });
        } else if (f == "DATA_UR") {
            g.valid([&v, &birth_kept](Get& x) {
                const Date born = x.value().date();
                const std::string pesel = v.get("PESEL").text();
                // The comparison needs a birth date and a PESEL without a fault. It is skipped
                // when moving up, and for a date the user has already chosen to keep.
                if (went_up() || born.empty() || born == birth_kept || !pesel_fault(pesel).empty()) return true;
                const Date encoded = pesel_birth_date(pesel);
                if (encoded.empty() || encoded == born) return true;
                if (!shell::TNESC("Data urodzenia inna niż w numerze PESEL (" + DTOC(encoded) + "). Pozostawić? (T/N)"))
                    return false;
                birth_kept = born;
                return true;
            });
        } else if (f == "PLEC") {
            one_of(g, "Wpisz: M - mężczyzna lub K - kobieta", "MK");
        } else if (f == "RYCZSTZDR") {
            g.when([](Get&) {
                 hint("0 - na podst. przychodu,    1 - 60%,    2 - 100%,    3 - 180%");
                 return true;
             }).valid([&v](Get& x) {
                if (!letter_in(x, "0123")) return false;
                hint("");
                if (ALLTRIM(x.value().text()) != "0") {
                    // The digit goes into the record before the dialog opens. Digits 1 to 3 ask
                    // for last year's revenue; 0 skips the question.
                    v.set("RYCZSTZDR", x.value());
                    previous_revenue_dialog(v);
                }
                return true;
            });
        } else if (f == "SPOSOB") {
            g.valid([](Get& x) { return letter_in(x, "PL"); });
        } else if (f == "KOD_TYTU") {
            // All six characters are needed: "05100" keeps the cursor here, "051000" passes.
            g.valid([](Get& x) { return went_up() || LEN(ALLTRIM(x.value().text())) == 6; });
        }
    }
    // Nothing is written to the table here. Fields edited before Esc have already changed `v`, so
    // the caller must throw the record away when the result is false.
    const ReadResult r = shell::READ_(gets);
    hint("");
    return !r.escaped;
}

void show_help() {
    help({"[PgUp/PgDn].............poprzedni/następny właściciel",
          "[Home/End]..............pierwszy/ostatni właściciel", "[Ins]...................wpisywanie",
          "[M].....................modyfikacja", "[Del]...................kasowanie", "[Esc]...................wyjście",
          "   Udzial=0/1..............odejście wspólnika"});
}

}  // namespace

// Opens the tables, then loops: draw the current owner's page, take a key, act on it, report an
// error if there was one. The position of the SPOLKA table decides which owner is current, so each
// action must leave it on the owner to show next.
void SPOLKA() {
    auto sp = shell::open_in_new_area("SPOLKA", "SPOLKA", {}, "SPOLKA");
    if (!sp.ok()) return report(sp.error());
    if (!*sp) return;
    shell::OpenTable spolka = std::move(*sp);
    auto dm = shell::open_in_new_area("DANE_MC", "DANE_MC", "dane_mc");
    if (!dm.ok()) return report(dm.error());
    if (!*dm) return;
    shell::OpenTable dane_mc = std::move(*dm);
    auto ur = shell::open_in_new_area("URZEDY", "URZEDY", {}, "URZEDY", true);
    shell::OpenTable urzedy;
    // The offices are optional: if they cannot be opened, the office line is blank and the picker
    // shows its notice.
    if (ur.ok() && *ur) urzedy = std::move(*ur);

    Card c{spolka.get(), dane_mc.get(), urzedy ? urzedy.get() : nullptr};
    dbf::Table& t = *c.spolka;
    (void)t.set_order(1);
    // A live mark "+" followed by the company; for company "  7" the key is "+  7". The same text
    // is compared with DEL and FIRMA to tell where the company's owners begin and end.
    const std::string key = "+" + firma();
    shell::TableSource source(t);
    shell::ListScreen ls;
    ls.TOP = [&t, key] { return t.bof() || (!t.eof() && (t.text("DEL") + t.get("FIRMA").text()) != key); };
    ls.BOT = [&t, key] { return t.eof() || (t.text("DEL") + t.get("FIRMA").text()) != key; };
    ls.STOP = key;
    ls.SBOT = key + "■";
    ls.source = &source;
    // Looks at the table's current row at each call, so the answer can change after every seek or
    // move.
    auto has_owner = [&] { return !t.eof() && !t.bof() && (t.text("DEL") + t.get("FIRMA").text()) == key; };
    // One row of this list is a whole page, so the routine draws it itself and hands back an empty
    // text.
    ls.PROC = [&] {
        SAY3(c, has_owner());
        return std::string();
    };

    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour colour(shell::COLSTD());
    (void)t.seek(key);
    caption("");
    // A company without owners opens the entry at once; Esc there leaves.
    bool first = true;
    for (;;) {
        SAY3(c, has_owner());
        int k = !has_owner() && first ? K_INS : s.inkey(kWaitForever);
        // With no owner on the page, any key but Esc and F1 starts the entry, so changing and
        // deleting always have a row to work on.
        if (!has_owner() && k != K_ESC && k != K_F1) k = K_INS;
        // Noted before `first` is cleared; the Esc branch of the entry needs it to tell the
        // automatic entry from one the user asked for.
        const bool opened_empty = first && !has_owner();
        first = false;
        Status result;
        // Movement keys are handled by the list; the loop then only has to redraw the page.
        if (shell::STER(ls, k)) continue;
        if (k == K_ESC) {
            // Leaving with Esc is allowed once the company's shares add up. Otherwise the user
            // gets the matching message and returns to the first owner; if the shares cannot be
            // read at all, the error is shown and the screen closes.
            auto shares = company_shares(t, firma());
            if (!shares.ok()) {
                report(shares.error());
                break;
            }
            const ShareSums sums = check_share_sums(*shares);
            if (sums == ShareSums::Ok) break;
            shell::KOMUN(sums == ShareSums::NoShare ? kSharesMissing : kSharesNotWhole);
            (void)t.seek(key);
            continue;
        }
        if (k == K_F1) {
            show_help();
        } else if (k == K_INS || k == '0') {
            caption(kAdding);
            Record v = values_of(nullptr);
            // The row to come back to if the entry is cancelled, 0 when there was no owner.
            const uint32_t keep = has_owner() ? t.recno() : 0;
            SAY3(c, false);
            if (enter_owner(c, v, 0)) {
                // The first callback shows the progress by month on the bottom line, which is
                // cleared again afterwards. On success the table moves to the new owner, so its
                // page comes up next.
                auto added = owner_add(
                    t, *c.dane_mc, firma(), v,
                    [](int m) {
                        current().clear(24, 0, 24, kCols - 1);
                        shell::say(24, 30, "Dopisuje miesiąc " + STR(Decimal(m), 2));
                    },
                    [](dbf::Table& x) { return shell::DOPAP(x); }, record_lock());
                hint("");
                if (added.ok()) (void)t.go_to(*added);
                else result = std::move(added).error();
            } else if (keep) {
                (void)t.go_to(keep);
            } else {
                (void)t.seek(key);
                // Esc leaves the screen only out of the entry that opened by itself. If the user
                // started it by a key on an empty page, the empty page comes back.
                if (opened_empty && !has_owner()) break;
            }
            caption("");
        } else if ((k == 'M' || k == 'm') && has_owner()) {
            caption(kChanging);
            // Remembered because the name check and the save work on the same table; the page
            // returns to this owner whether the change was saved, refused or cancelled.
            const uint32_t recno = t.recno();
            Record v = values_of(&t);
            if (enter_owner(c, v, recno)) result = owner_change(t, recno, v, record_lock());
            (void)t.go_to(recno);
            caption("");
        } else if ((k == K_DEL || k == '.') && has_owner()) {
            caption(kDeleting);
            const uint32_t recno = t.recno();
            if (shell::TNESC(kAskDelete)) {
                // After a deletion the page goes to the first remaining owner; after a refusal the
                // same owner stays. When the last one is gone the empty page waits for a key, as
                // `first` is already false.
                result = owner_delete(t, *c.dane_mc, recno, record_lock());
                (void)t.seek(key);
            } else {
                (void)t.go_to(recno);
            }
            caption("");
        }
        // A failed action is reported here, after its caption has been removed, and the loop goes
        // on.
        if (!result.ok()) report(result.error());
    }
}

}  // namespace tvx::incometax::ui
