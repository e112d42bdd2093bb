// PARAM_F ("F - Informacje o firmie"): the current company's registration
// and tax data, counters and working options, kept in its FIRMA row.  The
// tax office, the authority, the register and the owner are chosen with the
// catalogues' pickers, which the tax-office room plugs in by name.
#include <array>

#include "base/codec.h"
#include "base/xbase.h"
#include "company/company.h"
#include "company/ui/company_screens.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "screen/get.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/settings_screen.h"
#include "shell/table_access.h"

namespace tvx::company::ui {

namespace {

using namespace screen;
using shell::settings_copy;

// The frame's lines from row 4, as the screen words them; a shorter line
// ends with blanks and "│" at column 79.
constexpr std::array<const char*, 15> kUpper = {
    "│ Nazwa skrócona..",
    "│ NIP.123-456-78-90 nipUE.PL-1234567890  REGON.12345678901 NKP..12345678901234 │",
    "│ Bank..                                 Konto..",
    "│ Urząd Skarbowy..",
    "│ Województwo.....                       Powiat.",
    "│ Nazwisko pełnomocnika lub właściciela.........",
    "│ Dekl.podpisuje: Nazwisko..               Imie..               Tel..",
    "│ Organ rej...                                 Data rejestracji....",
    "│ Nazwa rej...                                 Numer w rejestrze...",
    "│ Nazwa do dekl.ZUS.                                 KGN.         PKD.",
    "│ Platnik VAT.Tak        Formularz:VAT-      Info UE Mies/Kwart ?..",
    "│ Ryczalt...        Num.ks.(Roczn/Mies).     Pod.doch.oblicz Mies/Kwart ?..",
    "│ W rej.zak.VAT domyślna data księgowania do księgi (data Wpływu/Dokumentu) ?. │",
    "│ Haslo firmy...            Rodz.druku FA.   Rachunki wprowadzac bruttem ?.",
    "│ Adres e-mail...                            Rodzaj dokumentu sprzed..",
};
constexpr std::array<const char*, 2> kLower = {
    "│ Lp pocz.ewid.podstawowej...       Domyślna druga data:.",
    "│ Lp pocz.ewid.wyposażenia...      Nr biez.fakt.VAT:..... Wew:..... Rach:..... │",
};

constexpr std::string_view kStars = "**********";

// The second dates of an invoice and their descriptions.
constexpr std::array<std::pair<char, const char*>, 4> kSecondDates = {{
    {'D', "dokonanie dost.towar."},
    {'T', "zakonczenie dost.tow."},
    {'U', "wykonanie uslugi     "},
    {'Z', "zaliczka             "},
}};

// The fields written back to the row, in the order the save writes them
// (ODZUS is written as the row holds it).
constexpr std::array<const char*, 40> kSaved = {
    "NAZWA_SKR", "NR_REGON",  "NR_KONTA", "BANK",     "HASLO",    "SKARB",     "ORGAN",      "REJESTR",
    "DATA_REJ",  "NUMER_REJ", "NAZWISKO", "NIP",      "NIPUE",    "NKP",       "ODZUS",      "PRZEDM",
    "KGN1",      "EKD1",      "NR_FAKT",  "NR_FAKTW", "NR_RACH",  "LICZBA",    "LICZBA_WYP", "VAT",
    "VATFORDR",  "UEOKRES",   "PITOKRES", "DETAL",    "RYCZALT",  "PARAM_WOJ", "PARAM_POW",  "DEKLNAZWI",
    "DEKLIMIE",  "DEKLTEL",   "DATAKS",   "DATA2TYP", "RODZNRKS", "EMAIL",     "RODZAJDRFV", "RODZAJFNV",
};

// The text copies of the three catalogue fields (their record numbers are
// ZSKARB, ZORGAN and ZREJESTR, which the pickers set).
constexpr const char* kOfficeText = "URZAD_SKARB";
constexpr const char* kAuthorityText = "NAZWA_ORG";
constexpr const char* kRegisterText = "NAZWA_REJ";

std::string copy_text(std::string_view name) { return settings_copy(name).text(); }

// The VAT forms a company that is not a VAT payer may name: VAT-8, VAT-9M or none.
bool non_payer_form(std::string_view code) {
    const std::string v = PADR(code, 2);
    return v == "  " || v == "8 " || v == "9M";
}

// ---- the catalogues ---------------------------------------------------------

struct Catalogue {
    const char* table;
    const char* index;
    const char* notice;
};
constexpr std::array<Catalogue, 4> kCatalogues = {{
    {"ORGANY", "organy", " Najpierw wprowadź informacje o Organach Rejestrowych "},
    {"REJESTRY", "rejestry", " Najpierw wprowadź informacje o rejestrach gospodarczych "},
    {"SPOLKA", "spolka", " Najpierw wprowadź informacje o właścicielach "},
    {"URZEDY", "urzedy", " Najpierw wprowadź informacje o Urzędach Skarbowych "},
}};

enum class Opened { Yes, NoRow, NotOpen };

// Each catalogue in a work area of its own, on its first live row (an
// owner of this company for SPOLKA).
Opened open_catalogues() {
    for (const Catalogue& c : kCatalogues) {
        auto opened = shell::DOSTEPPRO(c.table, c.index);
        if (!opened.ok() || !*opened) return Opened::NotOpen;
        dbf::Table& t = *shell::workspace().table(c.table);
        const std::string key = std::string_view(c.table) == "SPOLKA" ? "+" + data::IDENT_FIR.get() : "+";
        if (!t.seek(key).ok() || !t.found()) {
            shell::KOM(3, 0, c.notice);
            return Opened::NoRow;
        }
    }
    return Opened::Yes;
}

dbf::Table& catalogue(const char* table) { return *shell::workspace().table(table); }

// The text of a catalogue row by its record number; "" for none.
std::string row_text(const char* table, const Decimal& recno, const std::function<std::string(dbf::Table&)>& text) {
    dbf::Table& t = catalogue(table);
    const int64_t n = recno.to_int();
    if (n < 1 || n > t.reccount() || !t.go_to(static_cast<uint32_t>(n)).ok() || t.eof()) return "";
    return text(t);
}

std::string office_text(dbf::Table& t) { return PADR(t.text("MIEJSC_US"), 20) + " - " + PADR(t.text("URZAD"), 25); }
std::string authority_text(dbf::Table& t) { return t.get("NAZWA_ORG").text(); }
std::string register_text(dbf::Table& t) { return t.get("NAZWA_REJ").text(); }

// Positions the catalogue on the live row of the key, or on the row before
// where it would stand; on the first row of the scope when there is none.
void position(dbf::Table& t, const std::string& scope, const std::string& key) {
    (void)t.seek(scope + key, true);
    if (t.found()) return;
    (void)t.skip(-1);
    if (t.bof() || t.eof() || t.current_key().compare(0, scope.size(), scope) != 0) (void)t.seek(scope, true);
}

std::string cut(std::string_view text, int width) {
    return PADR(utf8::substr(text, 0, static_cast<size_t>(width)), width);
}

// A catalogue field: its copy, the columns it shows and its catalogue.
struct PickedField {
    const char* copy;
    int columns;
    const char* table;
    const char* picker;
};

// The field check of a catalogue field: the picker opened on the row the
// typed text names; Enter or a double click there takes the chosen row.
// `take` fills the copy (pickers may fill it themselves) and the field then
// reads it, so that one choice is the field's value and the edit moves on.
bool pick(Get& g, const PickedField& f, const std::function<void(dbf::Table&)>& take,
          const std::function<bool(dbf::Table&)>& place) {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    dbf::Table& t = catalogue(f.table);
    const bool any = place(t);
    bool taken = false;
    if (any) {
        if (shell::has_routine(f.picker)) {
            shell::workspace().select(f.table);
            (void)shell::call_routine(f.picker);
            const int key = s.last_key();
            taken = key == K_ENTER || key == K_LDBLCLK;
        } else {
            shell::not_available(f.picker);
        }
    }
    saved.restore();
    if (taken) {
        take(t);
        g.set_value(settings_copy(f.copy));
        // The chosen text flashes in inverse for half a second, in the
        // field's own columns.
        s.write(g.row(), g.col(), cut(g.value().text(), f.columns), Attr(kBlack, kLightGrey));
        if (const int key = s.inkey(500); key != 0) s.push_front(key);
        g.display();
    }
    return any && !ALLTRIM(g.value().text()).empty();
}

bool pick_office(Get& g) {
    return pick(
        g, {kOfficeText, 48, "URZEDY", "URZEDY_"},
        [](dbf::Table& t) { settings_copy(kOfficeText) = Value(office_text(t)); },
        [&](dbf::Table& t) {
            const std::string typed = g.value().text();
            position(t, "+", PADR(utf8::substr(typed, 0, 20), 20) + RTRIM(utf8::substr(typed, 23)));
            return true;
        });
}

// The owner's picker sets the name's copy itself.
bool pick_owner(Get& g) {
    return pick(
        g, {"NAZWISKO", 30, "SPOLKA", "WLAS_"}, [](dbf::Table&) {},
        [&](dbf::Table& t) {
            const std::string scope = "+" + data::IDENT_FIR.get();
            (void)t.seek(scope, true);
            if (t.eof() || t.current_key().compare(0, scope.size(), from_utf8(scope)) != 0) return false;
            position(t, scope, RTRIM(g.value().text()));
            return true;
        });
}

bool pick_named(Get& g, const char* table, const char* picker, const char* text_copy,
                std::string (*text)(dbf::Table&)) {
    return pick(
        g, {text_copy, 30, table, picker},
        [text_copy, text](dbf::Table& t) { settings_copy(text_copy) = Value(PADR(text(t), 60)); },
        [&](dbf::Table& t) {
            position(t, "+", RTRIM(g.value().text()));
            return true;
        });
}

// ---- the screen ---------------------------------------------------------------

void draw() {
    Screen& s = current();
    shell::ScopedColour old(shell::COLSTD());
    s.clear(3, 0, 22, kCols - 1);
    s.box(3, 0, 22, kCols - 1, std::string(kBoxSingle));
    s.write(19, 0, "├" + REPLICATE("─", kCols - 2) + "┤", s.standard());
    auto line = [&](int row, std::string_view text) {
        shell::say(row, 0, text);
        if (utf8::length(text) < static_cast<size_t>(kCols)) shell::say(row, kCols - 1, "│");
    };
    for (size_t i = 0; i < kUpper.size(); ++i) line(4 + static_cast<int>(i), kUpper[i]);
    for (size_t i = 0; i < kLower.size(); ++i) line(20 + static_cast<int>(i), kLower[i]);
}

std::string month_or_quarter(std::string_view letter) { return ALLTRIM(letter) == "K" ? "Kwa" : "Mie"; }

std::string second_date_text(std::string_view letter) {
    for (const auto& [l, text] : kSecondDates)
        if (ALLTRIM(letter) == std::string(1, l)) return text;
    return kSecondDates[0].second;
}

std::string number5(const Value& v) { return PADR(ALLTRIM(STR(v.number(), 5)), 5); }

// SAY23: the copies as the screen shows them.
void SAY23() {
    using shell::settings_value;
    auto v = [](std::string_view name) { return copy_text(name); };
    settings_value(4, 18, cut(v("NAZWA_SKR"), 60));
    settings_value(5, 6, cut(v("NIP"), 13));
    settings_value(5, 26, cut(v("NIPUE"), 13));
    settings_value(5, 47, cut(v("NR_REGON"), 11));
    settings_value(5, 64, cut(v("NKP"), 14));
    settings_value(6, 8, cut(v("BANK"), 30));
    settings_value(6, 48, cut(v("NR_KONTA"), 30));
    settings_value(7, 18, cut(v(kOfficeText), 48));
    settings_value(8, 18, cut(v("PARAM_WOJ"), 20));
    settings_value(8, 48, cut(v("PARAM_POW"), 20));
    settings_value(9, 48, cut(v("NAZWISKO"), 30));
    settings_value(10, 28, cut(v("DEKLNAZWI"), 14));
    settings_value(10, 49, cut(v("DEKLIMIE"), 14));
    settings_value(10, 69, cut(v("DEKLTEL"), 10));
    settings_value(11, 14, cut(v(kAuthorityText), 30));
    settings_value(12, 14, cut(v(kRegisterText), 30));
    settings_value(
        11, 67,
        settings_copy("DATA_REJ").date().empty() ? std::string(10, ' ') : DTOC(settings_copy("DATA_REJ").date()));
    settings_value(12, 67, cut(v("NUMER_REJ"), 11));
    settings_value(13, 20, cut(v("PRZEDM"), 31));
    settings_value(13, 57, cut(v("KGN1"), 8));
    settings_value(13, 70, cut(v("EKD1"), 8));
    settings_value(14, 14, shell::yes_no(v("VAT")));
    settings_value(14, 39, cut(v("VATFORDR"), 2));
    settings_value(14, 67, month_or_quarter(v("UEOKRES")));
    settings_value(15, 12, shell::yes_no(v("RYCZALT")));
    settings_value(15, 40, cut(v("RODZNRKS"), 1));
    settings_value(15, 75, month_or_quarter(v("PITOKRES")));
    settings_value(16, 78, ALLTRIM(v("DATAKS")) == "W" ? "W" : "D");
    settings_value(17, 16, ALLTRIM(v("HASLO")).empty() ? std::string(10, ' ') : std::string(kStars));
    settings_value(17, 42, cut(v("RODZAJDRFV"), 1));
    settings_value(17, 75, shell::yes_no(v("DETAL")));
    settings_value(18, 17, cut(v("EMAIL"), 27));
    settings_value(18, 70, ALLTRIM(v("RODZAJFNV")) == "R" ? "Rachunek" : "Faktura ");
    settings_value(20, 29, number5(settings_copy("LICZBA")));
    settings_value(21, 29, number5(settings_copy("LICZBA_WYP")));
    settings_value(20, 56, cut(v("DATA2TYP"), 1));
    settings_value(20, 58, second_date_text(v("DATA2TYP")));
    settings_value(21, 52, number5(settings_copy("NR_FAKT")));
    settings_value(21, 62, number5(settings_copy("NR_FAKTW")));
    settings_value(21, 73, number5(settings_copy("NR_RACH")));
}

// The row's values with the screen's starting rules; `for_edit` also gives
// the one-letter fields shown with a default their letter.
Status load_row(bool for_edit) {
    std::vector<std::string> names(kSaved.begin(), kSaved.end());
    for (const char* extra : {"NAZWA", "VATOKRES"}) names.emplace_back(extra);
    const Record row = TRY(FIRMA_WCZYTAJ(names));
    for (const char* name : kSaved) settings_copy(name) = row.get(name);
    auto text = [&](const char* f) { return ALLTRIM(row.get(f).text()); };
    auto one_of = [&](const char* f, std::string_view letters, const char* fallback) {
        const std::string t = text(f);
        settings_copy(f) =
            Value(t.size() == 1 && letters.find(t) != std::string_view::npos ? t : std::string(fallback));
    };
    if (text("NAZWA_SKR").empty()) settings_copy("NAZWA_SKR") = Value(PADR(text("NAZWA"), 60));
    if (text("PARAM_WOJ").empty()) settings_copy("PARAM_WOJ") = Value(PADR(data::PARAM_WOJ.get(), 20));
    if (text("PARAM_POW").empty()) settings_copy("PARAM_POW") = Value(PADR(data::PARAM_POW.get(), 20));
    for (const char* counter : {"NR_FAKT", "NR_FAKTW", "NR_RACH"})
        if (row.get(counter).number() < Decimal(1)) settings_copy(counter) = Value(Decimal(1));
    settings_copy("VAT") = Value(text("VAT").empty() ? "N" : text("VAT"));
    settings_copy("UEOKRES") = Value(text("UEOKRES") == "K" ? "K" : "M");
    const std::string period = text("VATOKRES").empty() ? "M" : text("VATOKRES");
    settings_copy("VATFORDR") = Value(data::vat_form_code(row.get("VATFORDR").text(), period));
    if (text("VAT") != "T" && !non_payer_form(settings_copy("VATFORDR").text()))
        settings_copy("VATFORDR") = Value(std::string("  "));
    if (text("PITOKRES").empty()) settings_copy("PITOKRES") = Value("M");
    if (text("DETAL").empty()) settings_copy("DETAL") = Value("N");
    if (text("RYCZALT").empty()) settings_copy("RYCZALT") = Value("N");
    one_of("RODZAJDRFV", "GT", "T");
    one_of("RODZAJFNV", "FR", "F");
    if (for_edit) {
        // The entry starts from what the screen shows for them, so that a
        // blank stored value is the letter described and Enter takes it.
        one_of("DATAKS", "W", "D");
        one_of("DATA2TYP", "DTUZ", "D");
    }
    // The stored password is never shown: a set one reads as asterisks.
    settings_copy("HASLO") = Value(text("HASLO").empty() ? std::string(10, ' ') : std::string(kStars));
    settings_copy(kOfficeText) = Value(PADR(row_text("URZEDY", row.get("SKARB").number(), office_text), 48));
    settings_copy(kAuthorityText) = Value(PADR(row_text("ORGANY", row.get("ORGAN").number(), authority_text), 60));
    settings_copy(kRegisterText) = Value(PADR(row_text("REJESTRY", row.get("REJESTR").number(), register_text), 60));
    settings_copy("PRZEDM") = Value(PADR(utf8::substr(row.get("PRZEDM").text(), 0, 31), 31));
    return {};
}

bool vat_payer_edited() { return ALLTRIM(copy_text("VAT")) == "T"; }

// The VAT form is asked as the VAT flag being edited says: a VAT payer
// files JPK_V7M or JPK_V7K (or VAT-8, VAT-9M), a company that is not a VAT
// payer files no VAT return and names only VAT-8 or VAT-9M, or none.
constexpr std::string_view kPayerFormHint = "Wpisz \"7 \" - VAT-7, \"7K\" - VAT-7K, \"8 \" - VAT-8 lub \"9M\" - VAT-9M";
constexpr std::string_view kNonPayerFormHint =
    "Firma nie jest płatnikiem VAT: \"8 \" - VAT-8, \"9M\" - VAT-9M lub puste pole";

bool ask_vat_form(Get& g) {
    if (!vat_payer_edited() && !non_payer_form(g.value().text())) {
        settings_copy("VATFORDR") = Value(std::string("  "));
        g.display();
    }
    shell::hint_line(vat_payer_edited() ? kPayerFormHint : kNonPayerFormHint);
    return true;
}

bool letter_is_vat_form(Get& g) {
    const std::string v = PADR(g.value().text(), 2);
    const bool taken = vat_payer_edited() ? v == "7 " || v == "7K" || v == "8 " || v == "9M" : non_payer_form(v);
    // A refused form keeps its hint on row 24.
    if (taken) current().clear(24, 0, 24, kCols - 1);
    return taken;
}

std::vector<shell::SettingsField> fields() {
    using F = shell::SettingsField;
    const std::vector<std::pair<char, std::string>> month_quarter = {{'M', "ie"}, {'K', "wa"}};
    std::vector<F> f;
    f.push_back({.name = "NAZWA_SKR", .row = 4, .col = 18, .picture = "@!"});
    f.push_back({.name = "NIP", .row = 5, .col = 6, .picture = "@!"});
    f.push_back({.name = "NIPUE", .row = 5, .col = 26, .picture = "@!", .when = [](Get& g) {
                     if (ALLTRIM(g.value().text()).empty()) {
                         std::string nip = ALLTRIM(copy_text("NIP"));
                         nip.erase(std::remove(nip.begin(), nip.end(), '-'), nip.end());
                         settings_copy("NIPUE") = Value(PADR("PL-" + nip, 13));
                         g.display();
                     }
                     return true;
                 }});
    f.push_back({.name = "NR_REGON", .row = 5, .col = 47, .picture = "@S11 P-999999999-99999999-99-9-999-99999"});
    f.push_back({.name = "NKP", .row = 5, .col = 64, .picture = "@!S14"});
    f.push_back({.name = "BANK", .row = 6, .col = 8, .picture = "@!"});
    f.push_back({.name = "NR_KONTA", .row = 6, .col = 48, .picture = "@!S30"});
    f.push_back({.name = kOfficeText, .row = 7, .col = 18, .picture = "@!", .valid = pick_office});
    f.push_back({.name = "PARAM_WOJ", .row = 8, .col = 18, .picture = "@!"});
    f.push_back({.name = "PARAM_POW", .row = 8, .col = 48, .picture = "@!"});
    f.push_back({.name = "NAZWISKO", .row = 9, .col = 48, .picture = "@!S30", .valid = pick_owner});
    f.push_back({.name = "DEKLNAZWI", .row = 10, .col = 28, .picture = "@!S14"});
    f.push_back({.name = "DEKLIMIE", .row = 10, .col = 49, .picture = "@!S14"});
    f.push_back({.name = "DEKLTEL", .row = 10, .col = 69, .picture = "@!S10"});
    f.push_back({.name = kAuthorityText, .row = 11, .col = 14, .picture = "@!S30", .valid = [](Get& g) {
                     return pick_named(g, "ORGANY", "ORGANY_", kAuthorityText, authority_text);
                 }});
    f.push_back({.name = kRegisterText, .row = 12, .col = 14, .picture = "@!S30", .valid = [](Get& g) {
                     return pick_named(g, "REJESTRY", "REJESTR_", kRegisterText, register_text);
                 }});
    f.push_back({.name = "DATA_REJ", .row = 11, .col = 67});
    f.push_back({.name = "NUMER_REJ", .row = 12, .col = 67, .picture = "@!"});
    f.push_back({.name = "PRZEDM", .row = 13, .col = 20, .picture = "@!"});
    f.push_back({.name = "KGN1", .row = 13, .col = 57, .picture = "@!"});
    f.push_back({.name = "EKD1", .row = 13, .col = 70, .picture = "@!"});
    f.push_back({.name = "VAT", .row = 14, .col = 14, .letters = "TN"});
    f.push_back(
        {.name = "VATFORDR", .row = 14, .col = 39, .picture = "@!", .when = ask_vat_form, .valid = letter_is_vat_form});
    f.push_back({.name = "UEOKRES", .row = 14, .col = 67, .letters = "MK", .completions = month_quarter});
    f.push_back({.name = "RYCZALT", .row = 15, .col = 12, .letters = "TN"});
    f.push_back({.name = "RODZNRKS", .row = 15, .col = 40, .letters = "MR"});
    f.push_back({.name = "PITOKRES", .row = 15, .col = 75, .letters = "MK", .completions = month_quarter});
    f.push_back({.name = "DATAKS",
                 .row = 16,
                 .col = 78,
                 .letters = "WD",
                 .hint = "Wpisz W - podpowiadać datę wpływu lub D - datę wystawienia dokumentu"});
    f.push_back({.name = "HASLO", .row = 17, .col = 16});
    f.push_back({.name = "RODZAJDRFV",
                 .row = 17,
                 .col = 42,
                 .letters = "GT",
                 .hint = "Rodzaj wydruku faktury: G - graficznu   T - tekstowy"});
    f.push_back({.name = "DETAL", .row = 17, .col = 75, .letters = "TN"});
    f.push_back({.name = "EMAIL", .row = 18, .col = 17, .picture = "@S27"});
    // A VAT payer sells on invoices only: the field is skipped and holds "F".
    f.push_back({.name = "RODZAJFNV",
                 .row = 18,
                 .col = 70,
                 .letters = "FR",
                 .completions = {{'F', "aktura "}, {'R', "achunek"}},
                 .hint = "F - faktura             R - rachunek",
                 .when = [](Get& g) {
                     if (ALLTRIM(copy_text("VAT")) != "T") return true;
                     settings_copy("RODZAJFNV") = Value("F");
                     g.display();
                     shell::settings_value(18, 70, "Faktura ");
                     current().clear(24, 0, 24, kCols - 1);
                     return false;
                 }});
    f.push_back({.name = "LICZBA", .row = 20, .col = 29, .picture = "99999"});
    f.push_back({.name = "LICZBA_WYP", .row = 21, .col = 29, .picture = "99999"});
    f.push_back({.name = "DATA2TYP",
                 .row = 20,
                 .col = 56,
                 .letters = "DTUZ",
                 .hint = "Wpisz:D-dokonanie dostawy,T-zakonczenie dostawy,U-wykonanie uslugi,Z-zaliczka",
                 .valid = [](Get& g) {
                     shell::settings_value(20, 58, second_date_text(g.value().text()));
                     return true;
                 }});
    auto positive = [](Get& g) { return g.value().number() > Decimal(0); };
    f.push_back({.name = "NR_FAKT", .row = 21, .col = 52, .picture = "99999", .valid = positive});
    f.push_back({.name = "NR_FAKTW", .row = 21, .col = 62, .picture = "99999", .valid = positive});
    f.push_back({.name = "NR_RACH", .row = 21, .col = 73, .picture = "99999", .valid = positive});
    return f;
}

const std::vector<shell::SettingsField>& info_fields() {
    static const std::vector<shell::SettingsField> f = fields();
    return f;
}

// The row 0 panel of the company's kinds, as the company list left it.
void kinds_on_row_0() {
    Screen& s = current();
    shell::ScopedColour old(shell::COLSTA());
    s.clear(0, 0, 0, 40);
    std::string line;
    if (data::ZVAT.get() == "T") line += "VAT-" + ALLTRIM(data::ZVATFORDR.get()) + " ";
    if (data::ZRYCZALT.get() == "T") line += "Rycz ";
    if (data::DETALISTA.get() == "T") line += "Det ";
    s.say(0, 3, line);
}

Status save(const Decimal& liczba_before) {
    if (data::PARAM_LP.get() == "T" && settings_copy("LICZBA").number() != liczba_before) {
        renumber_ordinals({Value(data::IDENT_FIR.get()), settings_copy("LICZBA"), Value(copy_text("RODZNRKS"))});
    }
    Record values;
    for (const char* name : kSaved) values.set(name, settings_copy(name));
    const std::string typed = ALLTRIM(copy_text("HASLO"));
    if (typed == kStars) {
        values.erase("HASLO");
    } else {
        values.set("HASLO", Value(TRY(company_password_stored(typed))));
    }
    values.set("PRZEDM", Value(RTRIM(copy_text("PRZEDM"))));
    values.erase("ODZUS");  // kept as the row holds it
    TRYV(FIRMA_ZAPISZ(values));
    // Every current-company copy the screen edits follows the row.
    TRYV(refresh_current_company());
    kinds_on_row_0();
    return {};
}

}  // namespace

void PARAM_F() {
    struct Closer {
        ~Closer() { shell::CLOSE_(); }
    } closer;
    if (open_catalogues() != Opened::Yes) return;
    if (auto firma = shell::DOSTEPPRO("FIRMA", "firma"); !firma.ok() || !*firma) return;
    if (!load_row(false)) return;
    Decimal liczba_before = settings_copy("LICZBA").number();

    shell::SettingsScreen sc;
    sc.fields = info_fields();
    sc.draw = draw;
    // The row is read again for every showing, so an abandoned edit shows
    // what is stored.
    sc.show = [] {
        if (load_row(false)) SAY23();
    };
    sc.load = [] { return load_row(true); };
    sc.save = [&liczba_before]() -> Status {
        TRYV(save(liczba_before));
        liczba_before = settings_copy("LICZBA").number();
        return {};
    };
    sc.help = {"[M].....................modyfikacja", "[Esc]...................wyjście"};
    (void)shell::run_settings_screen(sc);
}

}  // namespace tvx::company::ui
