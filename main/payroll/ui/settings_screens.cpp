// The program-wide settings screens of the payroll and the postings, on the
// settings-screen pattern: PARAM_P (payroll and social-insurance rates),
// PARAM_PRYCZ (the flat-rate owners' health base), PARAM_RO (the day limits
// of the corrections for unpaid invoices) and MENUKONFIGRIZUZI (the ledger
// posting settings).
#include "base/xbase.h"
#include "data/settings.h"
#include "data/settings_registry.h"
#include "data/settings_vars.h"
#include "payroll/ui/payroll_ui.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/settings_screen.h"
#include "shell/table_access.h"

namespace tvx::payroll::ui {

namespace {

using namespace screen;
using shell::settings_label;
using shell::settings_value;
using shell::SettingsField;

// Describes four settings screens as data and hooks, and hands each to the shared screen runner. A
// screen is a list of fields with positions and checks, a function that draws the labels, one that
// shows the stored values, and optional steps for restoring defaults or acting after a save.
// Values are found by name in the global variable store, so the names in the field lists must
// match it. Labels contain blanks where values go, so drawing has to come before showing.
// Positions in the labels and in the field lists are kept separately and must be changed together.
std::filesystem::path folder() {
    return shell::data_folder().empty() ? std::filesystem::current_path() : shell::data_folder();
}

// Looks the variable up by the same name the field carries, which lets the show functions work
// straight from a field list.
Decimal num(std::string_view name) { return VarStore::global().get(name).number(); }
std::string text(std::string_view name) { return VarStore::global().get(name).text(); }

// A number field with its range; Up passes before the check.
SettingsField number(const char* name, int row, int col, const char* picture, long long low = 0, long long high = -1) {
    SettingsField f{.name = name, .row = row, .col = col, .picture = picture};
    // The defaults 0 and -1 form an empty range and mean no check, leaving the picture as the only
    // limit set here. Equal bounds are still a range, of one value.
    if (high >= low)
        f.valid = [low, high](Get& g) {
            // Both ends are allowed: with 0 and 999, the values 0 and 999 pass and -1 is refused.
            // The bounds are captured by value because the check is called after number() has
            // returned.
            const Decimal n = g.value().number();
            return n >= Decimal(low) && n <= Decimal(high);
        };
    return f;
}

// Formats with the field's own picture, so a value looks the same when shown as when edited.
void show_number(int row, int col, std::string_view name, const char* picture) {
    settings_value(row, col, TRANSFORM(Value(num(name)), picture));
}

// Goes with screens that also pass through with_restore(), since it offers the D key; the other
// screens use kHelpPlain.
const std::vector<std::string> kHelpRestore = {
    "[M]...............modyfikacja", "[D]...............przywróc domyślne wartości", "[Esc].............wyjście"};
const std::vector<std::string> kHelpPlain = {"[M]...............modyfikacja", "[Esc].............wyjście"};

void report(const Error& e) { shell::KOMUN(e.message); }

// ---- PARAM_P -------------------------------------------------------------------

std::vector<SettingsField> param_p_fields() {
    std::vector<SettingsField> f;
    f.push_back(number("PARAP_LDW", 3, 77, "999", 0, 999));
    f.push_back(number("PARAP_KOS", 4, 73, "9999.99", 0, 9999));
    f.push_back(number("PARAP_CHO", 5, 75, "99"));
    f.push_back(number("PARAP_PLI", 6, 72, "99999.99", 0, 99999));
    f.push_back(number("PARAP_P51", 9, 73, "9999.99", 0, 9999));
    f.push_back(number("PARAP_P52", 10, 73, "9999.99", 0, 9999));
    // From here the column tells whose rate it is: 65 stands under the "Ubezpieczony" heading and
    // 75 under "Płatnik". Row 12, for example, holds PARAP_PUR on the left and PARAP_FUR on the
    // right.
    f.push_back(number("PARAP_PUE", 11, 65, "99.99"));
    f.push_back(number("PARAP_FUE", 11, 75, "99.99"));
    f.push_back(number("PARAP_PUR", 12, 65, "99.99"));
    f.push_back(number("PARAP_FUR", 12, 75, "99.99"));
    f.push_back(number("PARAP_PUZ", 13, 65, "99.99"));
    f.push_back(number("PARAP_FUZ", 13, 75, "99.99"));
    f.push_back(number("PARAP_FZL", 14, 75, "99.99"));
    f.push_back(number("PARAP_PUC", 15, 65, "99.99"));
    f.push_back(number("PARAP_FUC", 15, 75, "99.99"));
    f.push_back(number("PARAP_PF3", 17, 65, "99.99"));
    f.push_back(number("PARAP_FF3", 17, 75, "99.99"));
    f.push_back(number("PARAP_PFP", 19, 65, "99.99"));
    f.push_back(number("PARAP_FFP", 19, 75, "99.99"));
    f.push_back(number("PARAP_PFG", 20, 65, "99.99"));
    f.push_back(number("PARAP_FFG", 20, 75, "99.99"));
    // A text field among numbers, so it is built without number() and has no range; param_p_show()
    // picks it out by this name.
    f.push_back({.name = "PARAP_RKC", .row = 21, .col = 75, .picture = "99!"});
    f.push_back(number("PARPK_SZ", 22, 57, "99.99"));
    f.push_back(number("PARPK_SP", 22, 74, "99.99"));
    return f;
}

void param_p_draw() {
    shell::settings_clear_right_half();
    settings_label(3, 42, "-liczba dni wolnych finans.100%");
    settings_label(4, 42, "-koszt uzyskania przychodu");
    settings_label(5, 42, "-staw.zas.chorobowego (do33dni)     % ");
    settings_label(6, 42, "-limit odlicz. zdrow. dl lin.");
    // The rule runs from column 41 to the right edge; on 80 columns that is 39 characters, the
    // last at column 79.
    settings_label(8, 41, REPLICATE("═", kCols - 41));
    shell::ScopedColour old(shell::SETCOLOR("/W+"));
    shell::say(8, 60, "Ubezpieczony");
    shell::say(8, 73, "Płatnik");
    // Restored right after the two headings, so that the heading colour does not stay in force for
    // the labels below.
    old.restore();
    settings_label(9, 42, " Dla    podstawa do ZUS(51,53)");
    settings_label(10, 42, " wlasc.          do zdrow.(52)");
    settings_label(11, 42, "-emerytalne");
    settings_label(12, 42, "-rentowe");
    settings_label(13, 42, "-zdrowotne do ZUS");
    settings_label(14, 42, "-zdrowotne do ZUS liniowo");
    settings_label(15, 42, "-chorobowe");
    settings_label(16, 42, "-wypadkowe - wpisz w parametrach firmy");
    settings_label(17, 42, "-III filar");
    settings_label(18, 42, " Na fundusze:");
    settings_label(19, 42, "-Fundusz Pracy");
    settings_label(20, 42, "-Fundusz GŚP");
    settings_label(21, 42, " Domyślny symbol Kasy Chorych");
    // The two five-blank gaps fall on columns 57 to 61 and 74 to 78, just where the 99.99 fields
    // at 57 and 74 are shown. Changing the wording shifts the gaps away from the values.
    settings_label(22, 42, " PPK st.pracow.     % st.pracod.     %");
}

void param_p_show() {
    for (const SettingsField& f : param_p_fields()) {
        // The symbol is text, so it skips the numeric formatting and is padded to three
        // characters, the width of its picture "99!".
        if (f.name == "PARAP_RKC") settings_value(f.row, f.col, PADR(text(f.name), 3));
        else show_number(f.row, f.col, f.name, f.picture.c_str());
    }
}

// "D": the tax year's built-in values of the group, the year asked for when needed.
void restore_group(Result<data::RestoreOutcome> (*restore)(const data::SettingsContext&, bool, std::string_view)) {
    data::SettingsContext ctx = shell::settings_context();
    const std::string year = data::DOMPARROK(ctx);
    // An empty year ends the restore before any value is touched.
    if (year.empty()) return;
    // Only a failure is reported here; a successful restore ends without a message.
    if (auto done = restore(ctx, false, year); !done.ok()) report(done.error());
}

// The screen's restore hook takes no arguments, so this binds the shared routine to the group of
// this screen.
void param_p_restore() { restore_group(data::DOMPARPRZYWROC_PARAM_P); }

// ---- PARAM_PRYCZ ------------------------------------------------------------------

std::vector<SettingsField> param_prycz_fields() {
    // Rows 8 to 10 are three pairs with matching numbers: RK1 to RK3 hold the revenue amount at
    // column 55, RS1 to RS3 the percentage of the base at column 75. None of these fields has a
    // range check.
    return {number("PARAP_FRP", 5, 70, "99999.99"), number("PARAP_RK1", 8, 55, "999999.99"),
            number("PARAP_RS1", 8, 75, "999"),      number("PARAP_RK2", 9, 55, "999999.99"),
            number("PARAP_RS2", 9, 75, "999"),      number("PARAP_RK3", 10, 55, "999999.99"),
            number("PARAP_RS3", 10, 75, "999"),     number("PARAP_RPZ", 13, 76, "99")};
}

void param_prycz_draw() {
    current().clear(3, 42, 22, kCols - 1);
    settings_label(3, 42, "Przeciętne miesięczne wynagrodzenie w ");
    settings_label(4, 42, "sektorze przedsiębiorstw w 4.kwartale ");
    settings_label(5, 42, "roku poprzedniego");
    settings_label(6, 42, REPLICATE("═", kCols - 42));
    settings_label(7, 42, "Miesięczna podstawa wymiaru składki");
    // The same label serves all three pairs; its gaps cover columns 54 to 65 for the amount and 74
    // to 78 for the percentage.
    for (int row = 8; row <= 10; ++row) settings_label(row, 42, "Przychody od            podstawa     %");
    settings_label(11, 42, REPLICATE("═", kCols - 42));
    settings_label(12, 42, "Procent zapłaconej składki zdrowotnej ");
    settings_label(13, 42, "o jaki będą pomniejszane przych.     %");
}

void param_prycz_show() {
    for (const SettingsField& f : param_prycz_fields()) show_number(f.row, f.col, f.name, f.picture.c_str());
}

void param_prycz_restore() { restore_group(data::DOMPARPRZYWROC_PARAM_PRYCZ); }

// ---- PARAM_RO -------------------------------------------------------------------

std::vector<SettingsField> param_ro_fields() {
    // All four are whole numbers of days, up to three digits. On row 8 the label's gap covers
    // columns 70 to 74 and the value fills 71 to 73.
    return {number("PARAR_TER", 8, 71, "999"), number("PARAR_VAT", 9, 71, "999"), number("PARAR_KOK", 14, 71, "999"),
            number("PARAR_KOD", 17, 71, "999")};
}

void param_ro_draw() {
    shell::settings_clear_right_half();
    // 38 characters from column 42 end at column 79, the same width as the labels of this screen.
    const std::string rule = REPLICATE("═", 38);
    settings_label(4, 42, rule);
    shell::settings_title(5, 42, "    PARAMETRY DO OBLICZANIA KOREKT    ");
    settings_label(6, 42, rule);
    settings_label(8, 42, " Krotkie terminy zaplaty do:     dni  ");
    settings_label(9, 42, " Korekta VAT gdy uplynie...:     dni  ");
    settings_label(11, 42, rule);
    settings_label(13, 42, " Korekta dla krotkich terminow");
    settings_label(14, 42, " po terminie zaplaty        +    dni  ");
    settings_label(16, 42, " Korekta dla dluzszych terminow");
    settings_label(17, 42, " po zaliczeniu w koszty     +    dni  ");
    settings_label(18, 42, rule);
}

void param_ro_show() {
    for (const SettingsField& f : param_ro_fields()) show_number(f.row, f.col, f.name, f.picture.c_str());
}

// ---- MENUKONFIGRIZUZI ---------------------------------------------------------------

constexpr std::string_view kOrdinalOff = "Ta opcja dostępna jest jedyne przy włączonej Lp. księgi";

// Any value other than "2" or "3", an empty one included, reads as order 1. The three texts have
// equal length, so a new one fully covers the one shown before.
std::string order_text(std::string_view kslp) {
    const std::string k = ALLTRIM(kslp);
    if (k == "2") return "2 - Dzień        ";
    if (k == "3") return "3 - Lp/Dzień     ";
    return "1 - Nr dok./Dzień";
}

std::vector<SettingsField> konfig_fields() {
    // These settings are single characters held as text, so they list their permitted letters
    // instead of a number picture and range.
    std::vector<SettingsField> f;
    f.push_back({.name = "PARAM_KS5V", .row = 3, .col = 76, .letters = "12"});
    f.push_back({.name = "PARAM_KS5D", .row = 9, .col = 76, .letters = "12"});
    // The completions repeat the wording of order_text(), so a change to one belongs in the other
    // too.
    SettingsField order{
        .name = "PARAM_KSLP",
        .row = 14,
        .col = 62,
        .letters = "123",
        .completions = {{'1', " - Nr dok./Dzień        "}, {'2', " - Dzień"}, {'3', " - Lp/Dzień     "}}};
    order.valid = [](Get& g) {
        // Orders 1 and 2 pass at once; order 3 needs PARAM_LP to be "T".
        if (ALLTRIM(g.value().text()) != "3" || ALLTRIM(data::PARAM_LP.get()) == "T") return true;
        shell::KOMUN(kOrdinalOff);
        // The previous choice stays.
        shell::settings_copy("PARAM_KSLP") =
            Value(ALLTRIM(data::PARAM_KSLP.get()).empty() ? std::string("1") : ALLTRIM(data::PARAM_KSLP.get()));
        // Redrawn after the copy is put back, so the field shows the value it now holds. With "2"
        // stored and "3" typed while PARAM_LP is "N", the message appears, the field returns to
        // "2" and the entry is refused.
        g.display();
        return false;
    };
    f.push_back(order);
    // The letters follow the label on the row: N for no notice, T for the current month, R for the
    // year.
    f.push_back({.name = "PARAM_KSND", .row = 17, .col = 74, .letters = "NTR"});
    f.push_back({.name = "PARAM_KSKW", .row = 20, .col = 72, .letters = "TN"});
    f.push_back({.name = "PARAM_KSV7", .row = 22, .col = 72, .letters = "TN"});
    return f;
}

void konfig_draw() {
    shell::settings_clear_right_half();
    const std::string line = REPLICATE("─", 38);
    settings_label(3, 42, " Nliczanie 50% VAT na poj. (1/2)");
    settings_label(4, 42, " 1 - Księga: Netto + 50% VAT");
    settings_label(5, 42, " 2 - Księga: 50% Netto + 50% VAT");
    settings_label(6, 42, line);
    settings_label(7, 42, " Obliczanie podstawy opodatkowania");
    settings_label(8, 42, " deklaracji VAT-7 (pole 43.)");
    settings_label(9, 42, " dla 50% VAT na pojazdy (1/2):");
    settings_label(10, 42, " 1 - 100%     2 - 50%");
    settings_label(11, 42, line);
    settings_label(12, 42, " Sortowanie dokumentów w księdze");
    settings_label(13, 42, " (1 - Nr dok./Dzień, 2 - Dzień)");
    settings_label(14, 42, " (3 - Lp./Dzień )");
    settings_label(15, 42, line);
    settings_label(16, 42, " Inf. o wprowadzeniu dok. z istn. nr");
    settings_label(17, 42, " (N-nie, T-akt.miesiac, R-rok):");
    settings_label(18, 42, line);
    settings_label(19, 42, " Odliczanie kwoty wolnej po przekr.");
    settings_label(20, 42, " progu (Tak/Nie)");
    settings_label(21, 42, line);
    settings_label(22, 42, " Obsługa pól JPK_V7 (Tak/Nie)");
}

// Rows and columns are written out here instead of taken from konfig_fields(), so moving a field
// means changing both places.
void konfig_show() {
    settings_value(3, 76, PADR(ALLTRIM(data::PARAM_KS5V.get()), 1));
    settings_value(9, 76, PADR(ALLTRIM(data::PARAM_KS5D.get()), 1));
    settings_value(14, 62, PADR(order_text(data::PARAM_KSLP.get()), 25));
    settings_value(17, 74, PADR(ALLTRIM(data::PARAM_KSND.get()), 1));
    settings_value(20, 72, shell::yes_no(data::PARAM_KSKW.get()));
    settings_value(22, 72, shell::yes_no(data::PARAM_KSV7.get()));
}

void konfig_after_save() {
    // The rule start-up follows, so the register order stays the same at the next start.
    shell::WERSJA4.set(ALLTRIM(data::PARAM_KSLP.get()) != "2");
}

}  // namespace

namespace {

// Fills in what the four screens have in common. Restore, after-save and missing-file handling
// keep their defaults until the caller sets them.
shell::SettingsScreen screen_of(std::string_view file, std::vector<SettingsField> fields, void (*draw)(),
                                void (*show)(), const std::vector<std::string>& help) {
    shell::SettingsScreen sc;
    sc.file = std::string(file);
    sc.fields = std::move(fields);
    sc.draw = draw;
    sc.show = show;
    sc.help = help;
    return sc;
}

// Sets the question and the action together, so a screen gets both or neither.
void with_restore(shell::SettingsScreen& sc, void (*restore)()) {
    sc.restore_question = "Czy przywrócić domyślne wartości parametrów ? (Tak/Nie)";
    sc.restore = restore;
}

}  // namespace

void PARAM_P() {
    // Either file missing: both are written and the screen returns.
    bool missing = false;
    for (std::string_view file : {data::kParamPMem, data::kParamPpkMem}) {
        // A file that is present is skipped, so with only the second one absent, only that one is
        // written. A failed write leaves at once, without looking at the remaining file.
        if (data::settings_file_present(folder(), file)) continue;
        missing = true;
        if (!shell::save_settings_file(file)) return;
    }
    // A call that had to create a file does not go on to the editor; the next call finds both
    // files and opens it.
    if (missing) return;
    shell::SettingsScreen sc = screen_of(data::kParamPMem, param_p_fields(), param_p_draw, param_p_show, kHelpRestore);
    // The screen description names a single file, so the second one, which this screen also looks
    // after, is written by this hook after a save.
    sc.after_save = [] { (void)shell::save_settings_file(data::kParamPpkMem); };
    with_restore(sc, param_p_restore);
    (void)shell::run_settings_screen(sc);
}

void PARAM_PRYCZ() {
    // Works on the same settings file as PARAM_P but offers a different set of its variables, with
    // its own restore routine.
    shell::SettingsScreen sc =
        screen_of(data::kParamPMem, param_prycz_fields(), param_prycz_draw, param_prycz_show, kHelpRestore);
    with_restore(sc, param_prycz_restore);
    (void)shell::run_settings_screen(sc);
}

// No restore action is attached, which is why the plain help without the D key is passed.
void PARAM_RO() {
    (void)shell::run_settings_screen(
        screen_of(data::kParamRMem, param_ro_fields(), param_ro_draw, param_ro_show, kHelpPlain));
}

void MENUKONFIGRIZUZI() {
    shell::SettingsScreen sc = screen_of(data::kParksgMem, konfig_fields(), konfig_draw, konfig_show, kHelpPlain);
    // Here a missing file is written and the screen still opens, unlike PARAM_P, which returns
    // after creating its files.
    sc.when_missing = shell::MissingFile::WriteAndGoOn;
    sc.after_save = konfig_after_save;
    (void)shell::run_settings_screen(sc);
}

}  // namespace tvx::payroll::ui
