/*
 * Runs a settings screen described by data: it draws the values, then waits for keys that edit,
 * restore or show help until Esc ends it. Editing works on copies kept in the same variable store
 * under prefixed names, so leaving the edit with Esc copies nothing back. An accepted edit goes
 * from the copies to the variables and the file, or through the screen's own save. Failures are
 * reported to the error handler and also returned as a status. Row 23 carries the edit frame and
 * row 24 the field hints.
 */
#include "shell/settings_screen.h"

#include <algorithm>
#include <memory>

#include "base/codec.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/settings_registry.h"
#include "dbf/dbf.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/error_handler.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::shell {

namespace {

using namespace screen;

constexpr std::string_view kEditCaption = "M O D Y F I K A C J A";

// Asked for at each use, so a data folder set later is followed; until then the current directory
// serves.
std::filesystem::path folder() { return data_folder().empty() ? std::filesystem::current_path() : data_folder(); }

// The copy shares the store with the real variables, so no other variable may bear a field's name
// with Z in front.
std::string copy_name(std::string_view name) { return "Z" + VarStore::normalize(name); }

int width_of(std::string_view s) { return static_cast<int>(utf8::length(s)); }

// The handler's answer is not used: the caller still holds the error and decides how to go on.
void report(const Error& e, std::string_view operation) {
    RunError r;
    r.gen_code = EG_WRITE;
    r.subsystem = "TVX";
    r.subcode = e.code;
    r.description = e.message;
    r.operation = std::string(operation);
    r.can_default = true;
    r.where = e.where;
    (void)runtime_error(r);
}

void clear_row(int row) {
    ScopedColour old(COLSTD());
    current().clear(row, 0, row, kCols - 1);
}

void edit_frame() {
    Screen& s = current();
    // `old` holds the colour from before COLSTB, so the COLSTA below needs no guard of its own.
    ScopedColour old(COLSTB());
    s.write(23, 0, REPLICATE("■", kCols), s.standard());
    COLSTA();
    CENTER(23, kEditCaption);
}

// The completion of an accepted letter, and the widest of a field's
// completions (the columns cleared while it is edited).
std::vector<std::pair<char, std::string>> completions_of(const SettingsField& f) {
    // The letter itself stands in the field and only the rest of the word is listed: T with "ak"
    // reads "Tak", N with "ie" reads "Nie".
    if (!f.completions.empty() || f.letters != "TN") return f.completions;
    return {{'T', "ak"}, {'N', "ie"}};
}

void write_completion(const SettingsField& f, char letter) {
    const auto all = completions_of(f);
    int widest = 0;
    for (const auto& [l, text] : all) widest = std::max(widest, width_of(text));
    if (widest == 0) return;
    std::string text;
    for (const auto& [l, t] : all)
        if (l == letter) text = t;
    // Padding to the widest completion wipes a longer one left from before; a letter without a
    // completion writes blanks.
    settings_value(f.row, f.col + 1, PADR(text, widest));
}

void clear_completion(const SettingsField& f) {
    int widest = 0;
    for (const auto& [l, text] : completions_of(f)) widest = std::max(widest, width_of(text));
    // For a field at column 10 with "ak" and "ie" the widest is 2, so columns 11 to 12 are
    // cleared.
    if (widest > 0) current().clear(f.row, f.col + 1, f.row, f.col + widest);
}

// The callbacks keep a reference to `f`, so the field list must stay in place until the read is
// over. `previous` is shared between them: the entry check fills it and the exit check reads it.
void add_field(GetList& gets, const SettingsField& f, std::shared_ptr<Value> previous) {
    const std::string copy = copy_name(f.name);
    std::string picture = f.picture;
    if (picture.empty() && !f.letters.empty()) picture = "!";
    Get& g = gets.add(
        f.row, f.col, [copy] { return VarStore::global().get(copy); },
        [copy](const Value& v) { VarStore::global().set(copy, v); }, picture);
    // The value is remembered before the field's own condition runs, so a later refusal brings
    // back what stood there on entry.
    g.when([&f, previous](Get& get) {
        *previous = get.value();
        // A field the screen skips keeps its hint row and its completion.
        if (f.when && !f.when(get)) return false;
        if (!f.hint.empty()) hint_line(f.hint);
        if (!f.letters.empty()) clear_completion(f);
        return true;
    });
    g.valid([&f, previous](Get& get) {
        // Up leaves such a field without any check, so the user can go back from an unfinished
        // entry.
        if (f.up_passes && current().last_key() == K_UP) return true;
        if (!f.letters.empty()) {
            const std::string letter = UPPER(ALLTRIM(get.value().text()));
            // The size is in bytes, so an empty entry and a letter of more than one byte are both
            // refused.
            if (letter.size() != 1 || f.letters.find(letter[0]) == std::string::npos) {
                // The field takes its previous value again from the copy.
                settings_copy(f.name) = *previous;
                get.display();
                return false;
            }
            // Stores the trimmed upper-case form, so "t" becomes "T" before the field's own check
            // and the completion look at it.
            if (letter != get.value().text()) settings_copy(f.name) = Value(letter);
        }
        // Runs after the letter check, so it meets only listed letters in a lettered field; a
        // refusal leaves the hint on row 24.
        if (f.valid && !f.valid(get)) return false;
        if (!f.letters.empty()) write_completion(f, get.value().text()[0]);
        if (!f.hint.empty()) clear_row(24);
        return true;
    });
}

void help_box(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    WYSWIETLPOMOC(lines, "N/W");
}

Status edit(const SettingsScreen& sc) {
    Screen& s = current();
    // Takes away the ten characters of "[F1]-pomoc", columns 47 to 56; the key loop writes them
    // again after the edit.
    s.clear(1, 47, 1, 56);
    edit_frame();
    if (Status loaded = sc.load ? sc.load() : Status(); !loaded) {
        clear_row(23);
        report(loaded.error(), "M");
        return loaded;
    }
    // A screen with its own load has to fill the copies there, since the fields read nothing else.
    if (!sc.load) copies_from_variables(sc.fields);
    // A one-letter copy holds its letter alone, so the field is one column.
    for (const SettingsField& f : sc.fields) {
        if (f.letters.empty()) continue;
        Value& v = settings_copy(f.name);
        const std::string t = ALLTRIM(v.text());
        // "Tak" becomes "T"; an empty text becomes one space, so the field still has a column to
        // type in.
        v = Value(t.empty() ? std::string(" ") : t.substr(0, 1));
    }
    GetList gets;
    std::vector<std::shared_ptr<Value>> previous;
    for (const SettingsField& f : sc.fields) {
        previous.push_back(std::make_shared<Value>());
        add_field(gets, f, previous.back());
    }
    const ReadResult r = READ_(gets);
    // Esc can end the read inside a field, before its exit check has cleared the hint.
    clear_row(24);
    Status saved;
    if (!r.escaped) {
        if (sc.save) {
            // The screen's own save takes over everything here, the copying back to the variables
            // included.
            saved = sc.save();
        } else {
            copies_to_variables(sc.fields);
            if (!sc.file.empty()) saved = data::settings_save(VarStore::global(), folder(), sc.file);
        }
        if (!saved) report(saved.error(), sc.file.empty() ? std::string_view("M") : std::string_view(sc.file));
        else if (sc.after_save) sc.after_save();
    }
    // Repaints after Esc and after a failed save too, as the fields have drawn over the values.
    if (sc.show) sc.show();
    clear_row(23);
    return saved;
}

}  // namespace

// Gives a reference into the store, so an assignment through it changes the copy that the edited
// field reads.
Value& settings_copy(std::string_view name) { return VarStore::global().ref(copy_name(name)); }

void copies_from_variables(const std::vector<SettingsField>& fields) {
    VarStore& store = VarStore::global();
    for (const SettingsField& f : fields) store.set(copy_name(f.name), store.get(f.name));
}

void copies_to_variables(const std::vector<SettingsField>& fields) {
    VarStore& store = VarStore::global();
    for (const SettingsField& f : fields) store.set(f.name, store.get(copy_name(f.name)));
}

// Reports a failure before returning it, so a caller need only pass it on.
Status save_settings_file(std::string_view file) {
    Status saved = data::settings_save(VarStore::global(), folder(), file);
    if (!saved) report(saved.error(), file);
    return saved;
}

Status run_settings_screen(const SettingsScreen& sc) {
    // A missing file is first written from the current variables; with WriteAndReturn the work
    // ends there and nothing is drawn. A screen without a file name skips this step.
    if (!sc.file.empty() && !data::settings_file_present(folder(), sc.file)) {
        TRYV(save_settings_file(sc.file));
        if (sc.when_missing == MissingFile::WriteAndReturn) return {};
    }
    Screen& s = current();
    ScopedColour old(COLSTD());
    if (sc.draw) sc.draw();
    if (sc.show) sc.show();
    Status result;
    for (;;) {
        // Selected anew on each pass, since the callbacks and boxes of the last key may have left
        // another colour.
        COLSTD();
        shell::say(1, 47, "[F1]-pomoc");
        const int key = s.inkey(kWaitForever);
        if (key == K_ESC) break;
        if (key == 'M' || key == 'm') {
            // Keeps the latest failure for the caller; the loop goes on, so the user can try the
            // edit again.
            if (Status st = edit(sc); !st) result = st;
        } else if (key == K_F1) {
            help_box(sc.help);
        } else if ((key == 'D' || key == 'd') && !sc.restore_question.empty() && sc.restore) {
            if (TNESC(sc.restore_question)) {
                sc.restore();
                if (sc.show) sc.show();
            }
        }
    }
    return result;
}

void settings_clear_right_half() {
    ScopedColour old(COLSTD());
    // Stays within rows 2 to 22, so the key hint on row 1 and the frame and hints on rows 23 and
    // 24 survive.
    current().clear(2, 41, 22, kCols - 1);
}

void settings_title(int row, int col, std::string_view text) {
    ScopedColour old(COLSTA());
    shell::say(row, col, text);
}

void settings_label(int row, int col, std::string_view text) {
    ScopedColour old(COLSTD());
    shell::say(row, col, text);
}

void settings_value(int row, int col, std::string_view text) {
    Screen& s = current();
    // Uses `show`, which leaves the cursor alone, because completions are written while a field is
    // being edited.
    shell::show(row, col, text, Attr(kWhite, s.standard().bg()));
}

// Anything but "T" counts as no, an empty text included.
std::string yes_no(std::string_view letter) { return ALLTRIM(letter) == "T" ? "Tak" : "Nie"; }

data::SettingsContext settings_context() {
    data::SettingsContext ctx{VarStore::global(), folder(), {}, nullptr};
    ctx.ui.menuex = [](int top, int left, const std::vector<std::string>& items) { return MENUEX(top, left, items); };
    ctx.ui.ask = [](std::string_view question) { return TNESC(question); };
    ctx.ui.set_tax_free_amount_in_companies = [] { (void)call_routine("USTAWKWOTEWOLNAWFIRMACH"); };
    ctx.ui.open_exclusive = [](const std::filesystem::path& file,
                               std::string_view alias) -> Result<std::unique_ptr<dbf::Table>> {
        // Only a busy table is tried again: after the notice Esc gives up and returns the busy
        // error, and another key repeats the attempt. Other errors go back at once.
        for (;;) {
            auto t = dbf::Table::open(file, {dbf::Share::Exclusive, dbf::Access::ReadWrite});
            if (t.ok() || t.error().code != dbf::kErrBusy) return t;
            KOMUN(std::string(kWaitExclusive) + UPPER(alias));
            if (current().last_key() == K_ESC) return std::move(t).error();
        }
    };
    ctx.ui.lock_table = [](dbf::Table& table, std::string_view) { return BLOKADAPRO(table); };
    return ctx;
}

}  // namespace tvx::shell
