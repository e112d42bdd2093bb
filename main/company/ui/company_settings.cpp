// The small settings screens of the current company's row: PARAM_FI (SAF-T
// import dates and the VAT signal), PARAM_PF (the health base months and the
// accident-insurance rates), PARAM_PPK (the identifiers of the PPK files).
#include <array>

#include "base/xbase.h"
#include "company/company.h"
#include "company/ui/company_screens.h"
#include "data/company.h"
#include "data/folder.h"
#include "data/settings.h"
#include "data/settings_registry.h"
#include "data/settings_vars.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/say.h"
#include "shell/settings_screen.h"
#include "shell/table_access.h"

namespace tvx::company::ui {

namespace {

using namespace screen;
using shell::settings_copy;

// Edits fields of the current company's FIRMA row on three screens built on one pattern. Each
// PARAM_ function opens the table, describes its fields in a SettingsScreen and hands drawing,
// showing, loading and saving to run_settings_screen as callbacks. The values travel from the row
// through load into the settings copies, which are shared and found by field name, and from there
// through values_of back into the row. Two of the screens then bring the program's own variables
// in line with what was saved.
const std::vector<std::string> kHelp = {"[M].....................modyfikacja", "[Esc]...................wyjście"};

// A one-letter field of the row, with what a stored value outside its
// letters reads as.
struct RowLetter {
    const char* field;
    // The allowed letters, written together: "TN" allows "T" or "N".
    const char* letters;
    // Has to be one of the letters itself, since the show functions test for one letter and take
    // anything else as the other.
    const char* otherwise;
};

std::string copy_text(std::string_view name) { return ALLTRIM(settings_copy(name).text()); }

// The copies of the row's fields; letters outside a field's own read as
// its fallback.
Status load(const std::vector<RowLetter>& letters, const std::vector<std::string>& others = {}) {
    // Reads all the fields in one go. Those in `others` are copied as they are, which suits the
    // numeric rates; the rest go through the letter check. If the read fails, TRY returns before
    // any copy has changed.
    std::vector<std::string> names = others;
    for (const RowLetter& l : letters) names.emplace_back(l.field);
    const Record row = TRY(FIRMA_WCZYTAJ(names));
    for (const std::string& name : others) settings_copy(name) = row.get(name);
    for (const RowLetter& l : letters) {
        // The length is tested first because find alone is not enough: an empty string is found in
        // any text, and "TN" is found in "TN". An empty VATOKRESDR therefore reads as "N" and an
        // empty SYGNALVAT as "T".
        const std::string v = ALLTRIM(row.get(l.field).text());
        settings_copy(l.field) =
            Value(v.size() == 1 && std::string_view(l.letters).find(v) != std::string_view::npos ? v : l.otherwise);
    }
    return {};
}

// The reverse of load: gathers the copies into a record under the same field names, ready for
// FIRMA_ZAPISZ.
Record values_of(const std::vector<std::string>& names) {
    Record r;
    for (const std::string& n : names) r.set(n, settings_copy(n));
    return r;
}

// The screens of the row open FIRMA first; a table that cannot be opened
// ends the screen with nothing shown.
bool open_company() {
    // Also false when no company is current (record number 0), since there would be no row to read
    // or write.
    auto opened = shell::DOSTEPPRO("FIRMA", "firma");
    return opened.ok() && *opened && data::current_recno() != 0;
}

// Each screen declares it before open_company, so the tables are closed even when the opening
// fails.
struct Closer {
    ~Closer() { shell::CLOSE_(); }
};

// ---- PARAM_FI ----------------------------------------------------------------

const std::vector<RowLetter> kFiLetters = {{"VATOKRESDR", "TN", "N"}, {"SYGNALVAT", "TN", "T"}};

void fi_draw() {
    shell::settings_clear_right_half();
    shell::settings_title(3, 42, "══ Parametry importu z JPK ═══════════");
    shell::settings_label(4, 42, " Zezwól na import dokumentów z datą   ");
    shell::settings_label(5, 42, " inną niż aktualny miesiąc            ");
    shell::settings_title(6, 42, "══ Inne parametry ════════════════════");
    shell::settings_label(7, 42, " Sygnał o VAT (Tak/Nie)               ");
}

// Reads the row again before showing it, which overwrites the copies: the screen shows what is
// stored, not what was typed and left unsaved. The other two show functions do the same.
void fi_show() {
    if (!load(kFiLetters)) return;
    shell::settings_value(5, 70, copy_text("VATOKRESDR") == "T" ? "Tak" : "Nie");
    shell::settings_value(7, 66, copy_text("SYGNALVAT") == "N" ? "Nie" : "Tak");
}

// ---- PARAM_PF ----------------------------------------------------------------

const std::vector<RowLetter> kPfLetters = {
    {"ZUSPODMIE", "BP", "P"}, {"ZUSPODNAR", "MN", "N"}, {"ZUSSKLMIE", "BN", "N"}};

void pf_draw() {
    shell::settings_clear_right_half();
    shell::settings_title(3, 42, "══ Podstawa do zdrowotnego ═══════════");
    shell::settings_label(4, 42, " Dochód za");
    shell::settings_label(5, 42, " Dochód naliczaj");
    shell::settings_label(6, 42, " Składki odliczaj w");
    shell::settings_title(10, 42, "══Stawki na ubezpieczenie wypadkowe═══");
    shell::settings_label(11, 42, "                    finansuje: ");
    ColourSpec payer = current().colours();
    payer.apply("/W+");
    shell::show(11, 73, "Płatnik", payer.standard());
    shell::settings_label(12, 42, " Na ubezpieczenia wypadkowe:");
    shell::settings_label(13, 42, " pracowników");
    shell::settings_label(14, 42, " właścicieli");
}

void pf_show() {
    if (!load(kPfLetters, {"PARAP_FUW", "PARAP_FWW"})) return;
    // The two texts of a pair are equally wide, here 17 characters and on row 6 16, so that one
    // fully covers the other when the setting changes.
    shell::settings_value(4, 62, copy_text("ZUSPODMIE") == "B" ? "Bieżący miesiąc  " : "Poprzedni miesiąc");
    shell::settings_value(5, 62, copy_text("ZUSPODNAR") == "N" ? "Narastająco" : "Miesięcznie");
    shell::settings_value(6, 62, copy_text("ZUSSKLMIE") == "B" ? "Bieżący miesiąc " : "Następny miesiąc");
    shell::settings_value(13, 75, TRANSFORM(settings_copy("PARAP_FUW").number(), "99.99"));
    shell::settings_value(14, 75, TRANSFORM(settings_copy("PARAP_FWW").number(), "99.99"));
}

// The order counts: the row first, then the program's variables, then the parameter file. If the
// row cannot be written, TRYV returns and the other two keep their old values.
Status pf_save() {
    Record values = values_of({"ZUSPODMIE", "ZUSPODNAR", "ZUSSKLMIE", "PARAP_FUW", "PARAP_FWW"});
    // The insured person pays no part of the accident rate: the payer
    // finances it whole.
    values.set("PARAP_PUW", Value(Decimal(0)));
    TRYV(FIRMA_ZAPISZ(values));
    data::PARAP_FUW.set(settings_copy("PARAP_FUW").number());
    data::PARAP_FWW.set(settings_copy("PARAP_FWW").number());
    data::PARAP_PUW.set(Decimal(0));
    // Saves from the global store, so the three variables have to be set before this call.
    return data::settings_save(VarStore::global(), data::folder_or_current(shell::data_folder()), data::kParamPMem);
}

// ---- PARAM_PPK ---------------------------------------------------------------

const std::vector<RowLetter> kPpkLetters = {
    {"PPKEIDKADR", "TN", "N"}, {"PPKEIDEPPK", "TN", "N"}, {"PPKEIDPZIF", "TN", "N"}};

void ppk_draw() {
    shell::settings_clear_right_half();
    shell::settings_title(6, 42, "══ Parametry struktury pliku PPK ═════");
    shell::settings_label(7, 42, " Dołącz wewnętrzny identyfikator      ");
    shell::settings_label(8, 42, " Dołącz identyfikator ewid. PPK       ");
    shell::settings_label(9, 42, " Dołącz identyfikator inst.finan.     ");
}

void ppk_show() {
    if (!load(kPpkLetters)) return;
    // The index gives both the field and the row, 7 to 9, so kPpkLetters must keep the order of
    // the labels in ppk_draw. PARAM_PPK counts its rows the same way.
    for (int i = 0; i < 3; ++i) shell::settings_value(7 + i, 76, shell::yes_no(copy_text(kPpkLetters[i].field)));
}

// Lets the save of a screen write the very fields its load checked, from a single list.
std::vector<std::string> names_of(const std::vector<RowLetter>& letters) {
    std::vector<std::string> out;
    for (const RowLetter& l : letters) out.emplace_back(l.field);
    return out;
}

}  // namespace

void PARAM_FI() {
    Closer closer;
    if (!open_company()) return;
    shell::SettingsScreen sc;
    // These two take only "T" or "N", whichever key leaves them.
    sc.fields = {{.name = "VATOKRESDR", .row = 5, .col = 70, .letters = "TN", .up_passes = false},
                 {.name = "SYGNALVAT", .row = 7, .col = 66, .letters = "TN", .up_passes = false}};
    sc.draw = fi_draw;
    sc.show = fi_show;
    sc.load = [] { return load(kFiLetters); };
    sc.save = []() -> Status {
        // The variables below change after the row has been written; a failed write leaves them as
        // they were.
        TRYV(FIRMA_ZAPISZ(values_of(names_of(kFiLetters))));
        data::ZVATOKRESDR.set(copy_text("VATOKRESDR"));
        data::FSYGNALVAT.set(copy_text("SYGNALVAT"));
        return {};
    };
    sc.help = kHelp;
    (void)shell::run_settings_screen(sc);
}

void PARAM_PF() {
    Closer closer;
    if (!open_company()) return;
    shell::SettingsScreen sc;
    sc.file = std::string(data::kParamPMem);
    // Each completion is the rest of the word after its letter: "B" and "ieżący miesiąc  " make
    // the text that pf_show prints at the same place. A change of wording is needed in both.
    sc.fields = {
        {.name = "ZUSPODMIE",
         .row = 4,
         .col = 62,
         .letters = "BP",
         .completions = {{'B', "ieżący miesiąc  "}, {'P', "oprzedni miesiąc"}},
         .hint = "P - poprzedni miesiąc      B - bieżący miesiąc"},
        {.name = "ZUSPODNAR",
         .row = 5,
         .col = 62,
         .letters = "MN",
         .completions = {{'N', "arastająco"}, {'M', "iesięcznie"}},
         .hint = "M - miesięcznie            N - narastająco"},
        {.name = "ZUSSKLMIE",
         .row = 6,
         .col = 62,
         .letters = "BN",
         .completions = {{'B', "ieżący miesiąc "}, {'N', "astępny miesiąc"}},
         .hint = "B - bieżący miesiąc      N - następny miesiąc"},
        {.name = "PARAP_FUW", .row = 13, .col = 75, .picture = "99.99"},
        {.name = "PARAP_FWW", .row = 14, .col = 75, .picture = "99.99"},
    };
    sc.draw = pf_draw;
    sc.show = pf_show;
    // The two rates are named here as in pf_show; a rate left out would not be refreshed before
    // editing, yet pf_save would still write its copy.
    sc.load = [] { return load(kPfLetters, {"PARAP_FUW", "PARAP_FWW"}); };
    sc.save = pf_save;
    sc.help = kHelp;
    (void)shell::run_settings_screen(sc);
}

void PARAM_PPK() {
    Closer closer;
    if (!open_company()) return;
    shell::SettingsScreen sc;
    for (int i = 0; i < 3; ++i)
        sc.fields.push_back(
            {.name = kPpkLetters[static_cast<size_t>(i)].field, .row = 7 + i, .col = 76, .letters = "TN"});
    sc.draw = ppk_draw;
    sc.show = ppk_show;
    sc.load = [] { return load(kPpkLetters); };
    // Writes the row alone; unlike the other two screens it sets no variables afterwards.
    sc.save = [] { return FIRMA_ZAPISZ(values_of(names_of(kPpkLetters))); };
    sc.help = kHelp;
    (void)shell::run_settings_screen(sc);
}

}  // namespace tvx::company::ui
