/*
 * Builds the e-declaration settings screen from three parts that must agree: the field list, the
 * labels and the display of current values. The shared settings-screen runner gets them with the
 * file name and edits working copies, while the display reads the variables themselves. Rows and
 * columns are written out separately in each part, so moving a setting means changing its field,
 * its label and its value together. When the runner returns, the digest and checker kinds go to
 * the online-services library and the tables are closed.
 */
#include "base/xbase.h"
#include "company/ui/edek_settings.h"
#include "data/settings.h"
#include "data/settings_registry.h"
#include "data/settings_vars.h"
#include "online/online_lib.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/settings_screen.h"
#include "shell/table_access.h"

namespace tvx::company::ui {

namespace {

using namespace data;
using shell::settings_value;

// The fields of the outside sending program are open only while the method
// being edited is "Z".
bool outside_method(screen::Get&) { return UPPER(ALLTRIM(shell::settings_copy("PARAM_EDMO").text())) == "Z"; }

// "Tak  ", "Nie  " or "Pytaj".
std::string yes_no_ask(std::string_view letter) {
    // A blank or unknown letter falls through to "Nie". The three words are all five characters
    // wide, so a shorter one wipes the end of a "Pytaj" shown before it.
    const std::string l = ALLTRIM(letter);
    return l == "T" ? "Tak  " : l == "P" ? "Pytaj" : "Nie  ";
}

// The rest of the word after the typed letter: "P" plus "ytaj" gives the same text as yes_no_ask.
const std::vector<std::pair<char, std::string>> kYesNoAsk = {{'T', "ak"}, {'N', "ie"}, {'P', "ytaj"}};

std::vector<shell::SettingsField> fields() {
    std::vector<shell::SettingsField> f;
    // outside_method reads the working copy of this field, so typing "Z" opens the next five
    // fields before anything is saved.
    f.push_back({.name = "PARAM_EDMO", .row = 3, .col = 75, .letters = "WZ"});
    // A longer path scrolls in a window of 36 characters, columns 43 to 78, the same width that
    // EDEKKONFIGPOKAZ shows.
    f.push_back({.name = "PARAM_EDKA", .row = 6, .col = 43, .picture = "@S36", .when = outside_method});
    f.push_back({.name = "PARAM_EDPR", .row = 9, .col = 43, .picture = "@S36", .when = outside_method});
    f.push_back({.name = "PARAM_EDPZ", .row = 11, .col = 68, .letters = "TN", .when = outside_method});
    f.push_back({.name = "PARAM_EDPW",
                 .row = 14,
                 .col = 63,
                 .letters = "TNP",
                 .completions = kYesNoAsk,
                 .when = outside_method});
    f.push_back({.name = "PARAM_EDPV",
                 .row = 17,
                 .col = 63,
                 .letters = "TNP",
                 .completions = kYesNoAsk,
                 .when = outside_method});
    // A wrong checker letter stays in the field, which holds the cursor
    // until "M" or "L" is typed.
    f.push_back(
        {.name = "PARAM_EDRV", .row = 18, .col = 78, .picture = "!", .up_passes = false, .valid = [](screen::Get& g) {
             // The "!" picture has already made the letter a capital, so a typed "m" passes as
             // "M"; a blank is refused.
             const std::string l = ALLTRIM(g.value().text());
             return l == "M" || l == "L";
         }});
    // The JPK method is a setting of its own: the sending-program fields above follow PARAM_EDMO
    // alone, whatever is chosen here.
    f.push_back({.name = "PARAM_EJMO", .row = 19, .col = 76, .letters = "WZ", .up_passes = false});
    // The test gateway shows as its letter alone.
    f.push_back(
        {.name = "PARAM_EJTS", .row = 20, .col = 76, .letters = "TN", .completions = {{'T', ""}}, .up_passes = false});
    f.push_back({.name = "PARAM_EDSH", .row = 21, .col = 78, .letters = "12", .up_passes = false});
    f.push_back({.name = "PARAM_EIKU", .row = 22, .col = 62, .picture = "@!"});
    f.push_back({.name = "PARAM_EVKU", .row = 22, .col = 76, .picture = "@!"});
    return f;
}

void draw() {
    // Clearing has to come first, as it would wipe labels drawn before it.
    shell::settings_clear_right_half();
    // Double lines between the groups.
    for (int row : {2, 4, 7, 10, 12, 15}) shell::settings_label(row, 42, REPLICATE("═", 38));
    shell::settings_label(3, 42, " Metoda obsługi (Własna/Zewn.)");
    shell::settings_label(5, 42, " Katalog zapisu plików eDeklaracji");
    shell::settings_label(8, 42, " Plik programu wysyłającego");
    shell::settings_label(11, 42, " Czy pytać o nazwę pliku?");
    shell::settings_label(13, 42, " Czy automatycznie wysyłać deklarację?");
    shell::settings_label(14, 42, " (Tak / Nie / Pytaj)");
    shell::settings_label(16, 42, " Czy weryfikować deklarację ?");
    shell::settings_label(17, 42, " (Tak / Nie / Pytaj)");
    shell::settings_label(18, 42, " Sp.weryfikacji (M-MSXML, L-libXml):");
    shell::settings_label(19, 42, " JPK - Metoda obsługi  (Wł/Zew):");
    shell::settings_label(20, 42, " JPK - Bramka testowa (Tak/Nie):");
    shell::settings_label(21, 42, " Rodzaj SHA (1 - SHA1, 2 - SHA256):");
    shell::settings_label(22, 42, " Kod urzędu IFT-2R:        VIU-DO:");
}

// An empty setting gives one blank rather than an empty text, so the letter shown before is
// overwritten.
std::string letter(const TextVar& v) { return PADR(ALLTRIM(v.get()), 1); }

}  // namespace

void EDEKKONFIGPOKAZ() {
    settings_value(3, 75, letter(PARAM_EDMO));
    settings_value(6, 43, PADR(PARAM_EDKA.get(), 36));
    settings_value(9, 43, PADR(PARAM_EDPR.get(), 36));
    settings_value(11, 68, shell::yes_no(PARAM_EDPZ.get()));
    settings_value(14, 63, yes_no_ask(PARAM_EDPW.get()));
    settings_value(17, 63, yes_no_ask(PARAM_EDPV.get()));
    settings_value(18, 78, letter(PARAM_EDRV));
    settings_value(19, 76, letter(PARAM_EJMO));
    settings_value(20, 76, letter(PARAM_EJTS));
    settings_value(21, 78, letter(PARAM_EDSH));
    settings_value(22, 62, PADR(PARAM_EIKU.get(), 4));
    settings_value(22, 76, PADR(PARAM_EVKU.get(), 4));
}

void EDEKKONFIG() {
    static const std::vector<shell::SettingsField> f = fields();
    shell::SettingsScreen sc;
    sc.file = std::string(kParamEdekMem);
    sc.when_missing = shell::MissingFile::WriteAndGoOn;
    sc.fields = f;
    sc.draw = draw;
    sc.show = EDEKKONFIGPOKAZ;
    sc.help = {"[M].....................modyfikacja", "[Esc]...................wyjście"};
    (void)shell::run_settings_screen(sc);
    // The digest and the checker take effect at once, not at the next start.
    online_signing_settings_changed(signature_hash_kind(), schema_checker_kind());
    shell::CLOSE_();
}

}  // namespace tvx::company::ui
