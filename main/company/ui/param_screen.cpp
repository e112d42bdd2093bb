// PARAM ("I - Inne parametry"): the program parameters of "param.mem" and
// the mouse switch of this workstation's profile, on the settings-screen
// pattern of the shell.
#include "base/xbase.h"
#include "company/company.h"
#include "company/profile.h"
#include "company/ui/company_screens.h"
#include "data/settings.h"
#include "data/settings_vars.h"
#include "print/graphic_report.h"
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
using data::PARAM_KW;
using data::PARAM_KW2;
using data::PARAM_KWD;

// Serves both as the display of a set password and as the mark of an unchanged one: load puts it
// into the field and save compares the typed text with it. It is eight characters wide, like the
// blank text used when no password is set, and says nothing about the real length.
constexpr std::string_view kStars = "********";
constexpr const char* kAmountPicture = "9 999 999.99";

// The amount in force on a day: the first one before the change date,
// the second from it on.
Decimal amount_in_force(const Decimal& before, const Date& from, const Decimal& after, const Date& day) {
    // With 3000 before 2022-01-01 and 5000 after, 2021-12-31 gives 3000 and 2022-01-01 itself
    // gives 5000. An empty change date means there is no earlier period, so the second amount
    // holds on every day.
    return !from.empty() && day < from ? before : after;
}

// Reads a program variable by its full name. The working copy of a field is kept under its name
// with "Z" in front, so "ZPARAM_HAS" is what settings_copy("PARAM_HAS") filled.
std::string text_of(std::string_view name) { return VarStore::global().get(name).text(); }

void draw() {
    shell::settings_clear_right_half();
    shell::settings_label(3, 44, "Hasło do programu");
    shell::settings_label(3, 64, "Rok ewidencyjny");
    shell::settings_label(6, 42, "Odlicz.od pod.doch.");
    shell::settings_label(6, 63, "Sygnał o VAT od");
    shell::settings_label(9, 42, "Auto.tworz.katalogu");
    shell::settings_label(10, 42, "kontrahentow");
    shell::settings_label(9, 62, "Dźwięki programu");
    shell::settings_label(12, 42, "Podatek liniowy %");
    shell::settings_label(14, 43, "Czy ma być wyświetlana L.p. z księgi");
    shell::settings_title(16, 56, "DOMYŚLNE");
    shell::settings_label(17, 45, "Województwo");
    shell::settings_label(17, 68, "Powiat");
    shell::settings_label(20, 42, "Obsługa myszki");
    shell::settings_label(21, 42, "Zachowaj rodzaj wydruku");
    shell::settings_label(22, 42, "Własny tytuł okna:");
}

// The mouse switch lives in the user profile, not in a PARAM variable. Without a profile record
// the mouse counts as off.
bool mouse_on() {
    const Value& p = print::HPROFILUZYTKOWNIKA.get();
    return p.is_record() && p.record().get("mysz").logical();
}

void show() {
    using shell::settings_value;
    settings_value(4, 48, data::start_password_empty(VarStore::global()) ? std::string(8, ' ') : std::string(kStars));
    settings_value(4, 69, PADR(data::PARAM_ROK.get(), 4));
    // Only the amount valid today is shown; the change date and the other amount are seen in the
    // window of PARMAKW3WHEN_.
    settings_value(
        7, 46,
        TRANSFORM(amount_in_force(PARAM_KW.get(), PARAM_KWD.get(), PARAM_KW2.get(), Date::today()), kAmountPicture));
    settings_value(7, 66, TRANSFORM(data::PARAM_VAT.get(), "999999.99"));
    settings_value(10, 56, shell::yes_no(data::PARAM_AUT.get()));
    settings_value(10, 69, shell::yes_no(data::PARAM_DZW.get()));
    settings_value(12, 70, TRANSFORM(data::PARAM_LIN.get(), "99"));
    settings_value(15, 60, shell::yes_no(data::PARAM_LP.get()));
    settings_value(18, 42, PADC(ALLTRIM(data::PARAM_WOJ.get()), 18));
    settings_value(18, 62, PADC(ALLTRIM(data::PARAM_POW.get()), 18));
    settings_value(20, 57, mouse_on() ? "Tak" : "Nie");
    settings_value(21, 66, shell::yes_no(data::PARAM_ZGT.get()));
    settings_value(22, 61, PADR(data::PARAM_TYT.get(), 19));
}

// Blanks at the ends are ignored and an empty field passes: "AB  " is accepted, "AB CD" is not.
bool no_blank_inside(Get& g) { return ALLTRIM(g.value().text()).find(' ') == std::string::npos; }

// Both limits are included and the fraction counts: with a high limit of 999999, the value
// 999999.50 fits the picture "999999.99" but is refused.
bool number_between(Get& g, long long low, long long high) {
    const Decimal n = g.value().number();
    return n >= Decimal(low) && n <= Decimal(high);
}

// The window of the tax-free amount over rows 7 to 10: the amount before
// the change date, the date and the amount from it.  Esc puts all three
// back.  The field itself is never edited.
bool PARMAKW3WHEN_(Get&) {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    // The window edits the working copies directly, so their values are kept here for Esc to put
    // back.
    const Value before = shell::settings_copy("PARAM_KW"), from = shell::settings_copy("PARAM_KWD"),
                after = shell::settings_copy("PARAM_KW2");
    // The blank added after the frame characters fills the inside of the box, so the screen
    // underneath does not show through.
    s.box(7, 42, 10, 79, std::string(kBoxSingle) + " ");
    shell::say(8, 44, "1. Kwota przed");
    shell::say(9, 44, "2. Od");
    shell::say(9, 62, "kwota");
    GetList gets;
    gets.add(8, 60, shell::settings_copy("PARAM_KW"), "9999999.99").valid([](Get& g) {
        return number_between(g, 0, 9999999);
    });
    gets.add(9, 50, shell::settings_copy("PARAM_KWD"));
    gets.add(9, 68, shell::settings_copy("PARAM_KW2"), "9999999.99").valid([](Get& g) {
        return number_between(g, 0, 9999999);
    });
    if (shell::READ_(gets).escaped) {
        shell::settings_copy("PARAM_KW") = before;
        shell::settings_copy("PARAM_KWD") = from;
        shell::settings_copy("PARAM_KW2") = after;
    }
    // The old screen goes back before the amount is written. The other way round, the saved
    // picture would cover the new amount with the old one.
    saved.restore();
    shell::settings_value(
        7, 46,
        TRANSFORM(amount_in_force(shell::settings_copy("PARAM_KW").number(), shell::settings_copy("PARAM_KWD").date(),
                                  shell::settings_copy("PARAM_KW2").number(), Date::today()),
                  kAmountPicture));
    return false;
}

std::vector<shell::SettingsField> fields() {
    std::vector<shell::SettingsField> f;
    f.push_back({.name = "PARAM_HAS", .row = 4, .col = 48, .picture = "@!", .valid = no_blank_inside});
    f.push_back({.name = "PARAM_ROK", .row = 4, .col = 69, .picture = "9999", .valid = no_blank_inside});
    // This entry is here to open the window: its condition runs PARMAKW3WHEN_, which does the
    // editing and then returns false, so the field itself stays closed.
    f.push_back({.name = "PARAM_KW", .row = 7, .col = 46, .picture = kAmountPicture, .when = PARMAKW3WHEN_});
    f.push_back({.name = "PARAM_VAT", .row = 7, .col = 66, .picture = "999999.99", .valid = [](Get& g) {
                     return number_between(g, 0, 999999);
                 }});
    f.push_back({.name = "PARAM_AUT", .row = 10, .col = 56, .letters = "TN"});
    f.push_back({.name = "PARAM_DZW", .row = 10, .col = 69, .letters = "TN"});
    f.push_back({.name = "PARAM_LIN", .row = 12, .col = 70, .picture = "99"});
    f.push_back({.name = "PARAM_LP", .row = 15, .col = 60, .letters = "TN", .valid = [](Get& g) {
                     // Switching the ordinal off is refused while PARAM_KSLP is "3", the ledger
                     // order that sorts by it. The copy is set back to "T" and redrawn before
                     // false is returned, so the field does not keep the refused "N".
                     if (g.value().text() != "N" || ALLTRIM(data::PARAM_KSLP.get()) != "3") return true;
                     shell::KOMUN("Nie można wyłączyć Lp. Jest włączone sortowanie po tym polu");
                     shell::settings_copy("PARAM_LP") = Value("T");
                     g.display();
                     return false;
                 }});
    f.push_back({.name = "PARAM_WOJ", .row = 18, .col = 42, .picture = "@!S18"});
    f.push_back({.name = "PARAM_POW", .row = 18, .col = 62, .picture = "@!S18"});
    f.push_back({.name = "MYSZ", .row = 20, .col = 57, .letters = "TN"});
    f.push_back({.name = "PARAM_ZGT", .row = 21, .col = 66, .letters = "TN"});
    f.push_back({.name = "PARAM_TYT", .row = 22, .col = 61});
    return f;
}

const std::vector<shell::SettingsField>& param_fields() {
    static const std::vector<shell::SettingsField> f = fields();
    return f;
}

// The fields whose copies go straight back into their variables.
std::vector<shell::SettingsField> plain_fields() {
    // The password and the mouse switch are left out because load and save treat them separately.
    // Copied like the rest, the asterisks would be written back as if they were a value.
    std::vector<shell::SettingsField> out;
    for (const auto& f : param_fields())
        if (f.name != "PARAM_HAS" && f.name != "MYSZ") out.push_back(f);
    return out;
}

// The window's date and second amount have no field of their own on the screen.
const std::vector<shell::SettingsField>& window_values() {
    // These two must go through load and save with the plain fields, or what is typed in the
    // window would never reach the variables. Only names are given, as nothing is placed on the
    // screen from this list.
    static const std::vector<shell::SettingsField> f = {{.name = "PARAM_KWD"}, {.name = "PARAM_KW2"}};
    return f;
}

Status load() {
    // The plain copies come first, because the lines below replace some of them with padded text.
    shell::copies_from_variables(plain_fields());
    shell::copies_from_variables(window_values());
    // The stored password is never shown: a set one reads as asterisks.
    shell::settings_copy("PARAM_HAS") =
        Value(data::start_password_empty(VarStore::global()) ? std::string(8, ' ') : std::string(kStars));
    // The padding sets how much can be typed: 19 characters fill columns 61 to 79, the end of the
    // row.
    shell::settings_copy("PARAM_TYT") = Value(PADR(data::PARAM_TYT.get(), 19));
    // Twenty characters can be edited here through a window of 18, as the "@!S18" picture scrolls.
    shell::settings_copy("PARAM_WOJ") = Value(PADR(data::PARAM_WOJ.get(), 20));
    shell::settings_copy("PARAM_POW") = Value(PADR(data::PARAM_POW.get(), 20));
    shell::settings_copy("MYSZ") = Value(mouse_on() ? "T" : "N");
    return {};
}

Status save() {
    // The variables are already changed when the password is stored, so an error from that step is
    // returned with the other settings in place.
    shell::copies_to_variables(plain_fields());
    shell::copies_to_variables(window_values());
    const std::string typed = ALLTRIM(text_of("ZPARAM_HAS"));
    // Only a typed password changes it; the asterisks leave it as it is.
    if (typed != kStars) TRYV(data::start_password_set(VarStore::global(), typed));
    return {};
}

// Takes the title from the variable, not from the working copy, so it must run after save. A blank
// title leaves only the program's name and version.
void set_window_title() {
    const std::string version = text_of("WERSPROG");
    const std::string title = ALLTRIM(data::PARAM_TYT.get());
    current().set_title(title.empty() ? "Talvorex " + version : title + " - Talvorex " + version);
}

void after_save() {
    // The question is asked after every save with the ordinal switched on, not only when it has
    // just been changed.
    if (data::PARAM_LP.get() == "T" && shell::TNESC("Czy odbudować numerację księgi? (T/N)")) {
        renumber_ordinals({Value("")});
    }
    if (shell::TNESC(data::kAskTaxFreeAllCompanies)) USTAWKWOTEWOLNAWFIRMACH();
    set_window_title();
    // When the parameter file cannot be written, the profile is left alone and the mouse switch is
    // not stored.
    if (!shell::save_settings_file(data::kParamMem)) return;
    Value profile = print::HPROFILUZYTKOWNIKA.get();
    // Only "mysz" is replaced, so the other entries of the profile survive; a missing profile
    // starts from the default one.
    Record r = profile.is_record() ? profile.record() : default_user_profile();
    const bool mouse = text_of("ZMYSZ") == "T";
    r.set("mysz", Value(mouse));
    // The variable has to be set before ZAPISZPROFILUZYTKOWNIKA, which takes no argument.
    print::HPROFILUZYTKOWNIKA.set(Value(std::move(r)));
    if (Status saved = ZAPISZPROFILUZYTKOWNIKA(); !saved) shell::KOMUN(saved.error().message);
    if (mouse) current().enable_mouse(true);
}

void restore() {
    data::SettingsContext ctx = shell::settings_context();
    const std::string year = data::DOMPARROK(ctx);
    // Without a year nothing is restored and no message appears.
    if (year.empty()) return;
    if (auto done = data::DOMPARPRZYWROC_PARAM(ctx, true, year); !done.ok()) shell::KOMUN(done.error().message);
}

}  // namespace

void USTAWKWOTEWOLNAWFIRMACH() {
    Screen& s = current();
    shell::ScopedColour old(shell::COLINF());
    s.clear(24, 0, 24, kCols - 1);
    shell::CENTER(24, PADC("Ustawianie kwoty wolnej...", kCols));
    // Puts the message on the screen before the work on the owners starts.
    s.flush();
    const Status done = set_tax_free_amount_in_owners();
    // Row 24 is cleared in the standard colours before the caller's are put back, and a failure is
    // reported only after both.
    shell::COLSTD();
    s.clear(24, 0, 24, kCols - 1);
    old.restore();
    if (!done) shell::KOMUN(done.error().message);
}

// The callbacks depend on each other: load fills the working copies, the fields edit them, save
// moves them into the variables, and after_save relies on those variables for the title, the
// questions and the file.
void PARAM() {
    shell::SettingsScreen sc;
    sc.file = std::string(data::kParamMem);
    sc.fields = param_fields();
    sc.draw = draw;
    sc.show = show;
    sc.load = load;
    sc.save = save;
    sc.after_save = after_save;
    sc.help = {"[M].....................modyfikacja", "[D].....................przywróc domyślne",
               "[Esc]...................wyjście"};
    sc.restore_question = "Czy przywrócić domyślne parametry ? (Tak/Nie)";
    sc.restore = restore;
    (void)shell::run_settings_screen(sc);
    shell::CLOSE_();
}

void renumber_ordinals(const List& args) {
    // The routine is called by name through the routine table. A text result is an error message
    // to show; any other result passes silently.
    const Value failure = shell::call_routine("RIZUZI_PRZENUMERUJ", args);
    if (failure.is_text()) shell::KOMUN(failure.text());
}

}  // namespace tvx::company::ui
