// The pattern every settings screen of the program follows: the values
// shown on the right half of the screen, and a loop until Esc over
//   "M"  edit: row 23 shows "M O D Y F I K A C J A" over a frame of "■", the
//        fields are edited on copies named "Z" + the value's name in the
//        program-wide store (ZPARAM_LP for PARAM_LP); unless the edit ends
//        with Esc the copies are saved and the screen's own steps run;
//   F1   the help lines in inverse at the bottom, a key other than Esc or F1
//        then acts on the screen;
//   "D"  where the screen offers it: a Tak/Nie question, then the restore of
//        the tax year's built-in values.
// A screen declares its fields and a few callbacks and calls
// run_settings_screen; the pattern owns the keys, the copies, the one-letter
// fields and the settings file.
//
//     shell::SettingsScreen s;
//     s.file = "param_r.mem";
//     s.fields = {{.name = "PARAR_TER", .row = 5, .col = 70, .picture = "999"}};
//     s.draw = [] { shell::settings_label(5, 42, "Termin płatności"); };
//     s.show = [] { shell::settings_value(5, 70, STR(PARAR_TER.get(), 3)); };
//     s.help = {"[M].....................modyfikacja", "[Esc]...................wyjście"};
//     shell::run_settings_screen(s);
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/value.h"
#include "data/settings.h"
#include "screen/get.h"

namespace tvx::shell {

// One field, edited on its copy "Z" + name.
struct SettingsField {
    // The value's name: a program-wide variable ("PARAM_LP") or, on the
    // screens of a company row, the row's field ("VATOKRESDR").
    std::string name;
    int row = 0, col = 0;
    std::string picture;  // as for an entry field ("@!", "9999", "@!S30")
    // A one-letter field: the letters it takes, typed in upper case
    // ("TN").  Another letter puts the previous value back and the field is
    // refused.  Empty: any value.
    std::string letters;
    // Written right after an accepted letter (and cleared while the field
    // is edited).  Letters "TN" without completions get "ak" and "ie".
    std::vector<std::pair<char, std::string>> completions;
    // Centred on row 24 in the information colours while the field is
    // edited; an accepted value clears the row, a refused one keeps it.
    std::string hint;
    // Up (key code 5) leaves the field without its checks, so the user can
    // move back through fields that are not valid yet.
    bool up_passes = true;
    // The screen's own checks: `when` false skips the field; `valid` runs
    // after the letter rule and may refuse the value.
    screen::Get::Check when;
    screen::Get::Check valid;
};

// What a screen does when its settings file is missing at the start.
enum class MissingFile {
    WriteAndReturn,  // the file is written from the current values; nothing is shown
    WriteAndGoOn,    // the file is written and the screen opens
};

struct SettingsScreen {
    // The settings file of the screen's group (written with the registry's
    // mask after every completed edit and when missing); "" for screens whose
    // values live elsewhere (a company's row).
    std::string file;
    MissingFile when_missing = MissingFile::WriteAndReturn;
    std::vector<SettingsField> fields;

    // The labels and titles, once at the start (the helpers below).
    std::function<void()> draw;
    // The current values, at the start and after every change.
    std::function<void()> show;
    // Before an edit: fills the copies.  Default: Z<name> := <name> for
    // every field.
    std::function<Status()> load;
    // After an edit not ended with Esc: the copies back into the values.
    // Default: <name> := Z<name> for every field, then the settings file.
    std::function<Status()> save;
    // The screen's own steps after the save (questions, titles, profiles).
    std::function<void()> after_save;

    // The F1 lines, as the screen words them.
    std::vector<std::string> help;
    // "D": the question (empty: the screen has no "D") and the restore run on
    // "Tak"; the values are shown again afterwards.
    std::string restore_question;
    std::function<void()> restore;
};

// Runs the screen until Esc.  A load or save that fails (a file that cannot
// be written, a row that cannot be locked) goes to the program's error
// handler and is returned; nothing is counted as saved then.
Status run_settings_screen(const SettingsScreen& screen);

// ---- helpers for the screens' draw and show ----------------------------

// The right half of rows 2 to 22 (from column 41) cleared.
void settings_clear_right_half();
// A title line in the title colours (COLSTA).
void settings_title(int row, int col, std::string_view text);
// A label in the standard colours (COLSTD).
void settings_label(int row, int col, std::string_view text);
// A value in bright white.
void settings_value(int row, int col, std::string_view text);
// "Tak" for "T", else "Nie".
std::string yes_no(std::string_view letter);

// The copy of a value: Z<name> in the program-wide store.
Value& settings_copy(std::string_view name);
// The copies of the fields from the values and back.
void copies_from_variables(const std::vector<SettingsField>& fields);
void copies_to_variables(const std::vector<SettingsField>& fields);

// The restore routines' context for the program's screens: the year menu,
// the yes/no question, the program's waits for exclusive opens and table
// locks, and USTAWKWOTEWOLNAWFIRMACH called by name.
data::SettingsContext settings_context();

// Writes a settings file of the data folder; a failure goes to the error
// handler and is returned.
Status save_settings_file(std::string_view file);

}  // namespace tvx::shell
