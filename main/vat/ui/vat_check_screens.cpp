/*
 * Runs the VAT status checks a user starts by hand and shows their outcome. A single check reads
 * its fields, puts a waiting text on row 24, asks the white-list or VIES routine and turns the
 * answer into a message or a text view. An identifier from a register is split first, and its
 * country decides which of the two dialogs opens. The batch check takes its options from a dialog,
 * then hands the rows to the vat layer with hooks that draw progress and watch for Esc, and
 * reports afterwards. Screen, colours and keys are shared state, borrowed through guard objects
 * for the length of a dialog.
 */
#include "vat/ui/vat_check_ui.h"

#include "base/codec.h"
#include "base/helpers.h"
#include "base/xbase.h"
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
#include "shell/table_access.h"
#include "vat/white_list.h"

namespace tvx::vat::ui {

namespace {

using screen::current;
using screen::Get;
using screen::GetList;
using screen::ScopedKey;
using screen::Screen;

constexpr std::string_view kWaiting = "Trwa sprawdzanie statusu VAT... Proszę czekać...";
constexpr std::string_view kFailed = "Sprawdzanie statusu nie powiodło się.";
constexpr std::string_view kBadNipFormat = "Nieprawidłowy nr NIP (niewłaściwy format)";
constexpr std::string_view kBadNipDigit = "Nieprawidłowy nr NIP (niewłaściwa suma kontrolna)";

// Row 24 in the information colours ("" clears it).
void bottom_line(std::string_view text) {
    Screen& s = current();
    shell::ScopedColour old(shell::COLINF());
    s.clear(24, 0, 24, screen::kCols - 1);
    if (!text.empty()) shell::CENTER(24, text);
    old.restore();
    s.flush();
}

// A framed dialog box with its title in the top border.
void dialog_box(int top, int left, int bottom, int right, std::string_view title) {
    Screen& s = current();
    s.box(top, left, bottom, right, screen::kBoxDouble);
    s.fill(top + 1, left + 1, bottom - 1, right - 1, U' ', s.standard());
    const std::string t = " " + std::string(title) + " ";
    // The title is centred by characters, not bytes, since Polish letters take two bytes in UTF-8.
    // A 34-letter title with its two spaces is 36 wide; in columns 14 to 65 (52 wide) it starts at
    // 14 + (52 - 36) / 2 = 22.
    s.write(top, left + (right - left + 1 - static_cast<int>(utf8::length(t))) / 2, t, s.standard());
}

// The cache table for one check, in a work area of its own.
Result<shell::OpenTable> open_cache() { return shell::open_in_new_area("KONTRSPR", {}, "kontrspr"); }

bool not_blank(Get& g) { return !ALLTRIM(g.value().text()).empty() || g.value().is_date(); }

}  // namespace

// The day and the number are both checked while the fields are read, so the lookup runs only after
// a read that did not end with Esc. An unopened cache table and a failed lookup end in the same
// failure message.
void VAT_SPRZWDZ_NIP_DLG(std::string_view nip) {
    Screen& s = current();
    // Alt+F8 opens this very dialog, so its handler is replaced by an empty one while the dialog
    // is up.
    ScopedKey no_f8(s, screen::K_ALT_F8, {});
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLDLG());
    dialog_box(9, 14, 13, 65, "SPRAWDZENIE STATUSU PODMIOTU W VAT");
    shell::say(10, 16, "          Stan na dzień:");
    shell::say(11, 16, "Identyfikator podatkowy:");
    Value day = Date::today();
    // Padding to ten places gives the field its full width even when the identifier is empty.
    Value number = PADR(NORMALIZUJNIPPL(nip), 10);
    GetList gets;
    gets.add(10, 41, day).valid([](Get& g) { return !g.value().date().empty(); });
    // A refused number says why on the bottom row, in the words of the
    // library's own NIP check.
    gets.add(11, 41, number, "9999999999").valid([](Get& g) {
        const std::string nip = ALLTRIM(g.value().text());
        if (SPRAWDZNIPSUMA(nip)) {
            bottom_line("");
            return true;
        }
        // Reached only for a refused number, to choose the message: ten digits can only have
        // failed the checksum, while nine digits, a letter or an empty field is a format error.
        const bool digits = nip.size() == 10 && nip.find_first_not_of("0123456789") == std::string::npos;
        bottom_line(digits ? kBadNipDigit : kBadNipFormat);
        return false;
    });
    const screen::ReadResult r = shell::READ_(gets);
    old.restore();
    if (r.escaped) {
        return;
    }
    bottom_line(kWaiting);
    Value data;
    bool found = false;
    // The cache table lives only as long as this if statement, so it is released before any result
    // is shown.
    if (auto cache = open_cache(); cache && *cache)
        found = WLAPISZUKAJNIP(**cache, ALLTRIM(number.text()), day.date(), data);
    bottom_line("");
    if (!found) {
        // The old screen comes back before the message, so the message does not appear on top of
        // the dialog.
        saved.restore();
        shell::KOMUN(kFailed);
        return;
    }
    // A reference into data, which therefore has to outlive every use of subject below.
    const Record& subject = data.record();
    // A status that is not text is shown as "nieznany" instead of being read as a string.
    const std::string status = subject.get("statusVat").is_text() ? subject.get("statusVat").text() : "nieznany";
    s.clear(0, 0, 0, screen::kCols - 1);
    shell::say(0, 0, "       Status podmiotu w VAT:");
    s.say(0, 30, "  " + status + "  ", s.enhanced());
    shell::WYSWIETLTEKST(white_list_report(subject), 3, 22, "Statusu VAT podmiotu");
}

void VAT_SPRZWDZ_NIP_DLGK() { VAT_SPRZWDZ_NIP_DLG(""); }

// Unlike the white-list dialog, this one takes the screen down right after the read, and the
// answer is shown as a message over the caller's screen. The number is only required to be
// non-blank; no checksum is tested here.
void VAT_SPRAWDZ_VIES_DLG(std::string_view country, std::string_view nip) {
    Screen& s = current();
    ScopedKey no_f8(s, screen::K_ALT_F8, {});
    ScopedKey no_f9(s, screen::K_ALT_F9, {});
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLDLG());
    dialog_box(9, 14, 13, 65, "SPRAWDZENIE STATUSU PODMIOTU W VIES");
    shell::say(10, 16, "              Kod kraju:");
    shell::say(11, 16, "Identyfikator podatkowy:");
    Value code = PADR(UPPER(ALLTRIM(country)), 2);
    Value number = PADR(UPPER(ALLTRIM(nip)), 12);
    GetList gets;
    gets.add(10, 41, code, "!!").valid([](Get& g) {
        const std::string c = ALLTRIM(g.value().text());
        // PL is accepted by name, so a Polish number can be checked here whatever KRAJUE says of
        // that code.
        return KRAJUE(c) || c == "PL";
    });
    gets.add(11, 41, number, "@!").valid(not_blank);
    const screen::ReadResult r = shell::READ_(gets);
    // Colours and screen are put back before Esc is tested, so both ways out leave the caller's
    // screen, and the waiting text is drawn on it.
    old.restore();
    saved.restore();
    if (r.escaped) return;
    bottom_line(kWaiting);
    Record details;
    // A result of 1 means registered and 0 not registered; any other value is reported as a failed
    // check, never as a missing registration.
    const int result = VIES_CHECKVAT(ALLTRIM(code.text()), Value(ALLTRIM(number.text())), details);
    bottom_line("");
    if (result == 1) {
        const auto part = [&](const char* key, const char* missing) {
            const Value& v = details.get(key);
            return v.is_text() && !v.empty() ? v.text() : std::string(missing);
        };
        std::string address = part("address", "");
        // The message text separates its lines with semicolons, so an address "A\nB" has to become
        // "A;B" to keep its two lines.
        for (char& c : address)
            if (c == '\n') c = ';';
        shell::KOMUNIKAT("Podmiot JEST zarejestrowany w VIES;;Kraj: " + part("countryCode", "??") +
                         "   NIP: " + part("vatNumber", "???") + ";" + part("name", "") + ";" + address);
    } else if (result == 0) {
        shell::KOMUNIKAT("Podmiot nie jest zarejestrowany w VIES");
    } else {
        shell::KOMUNIKAT(kFailed);
    }
}

void VAT_SPRAWDZ_VIES_DLGF() { VAT_SPRAWDZ_VIES_DLG("", ""); }

// The VIES dialog gets the split country and number, but the white-list dialog gets the whole
// identifier, because it normalises the number itself.
void VAT_SPRZWDZ_NIP_REJ(std::string_view identifier) {
    std::string country;
    const std::string number = PODZIELNIP(identifier, country);
    if (KRAJUE(country)) {
        VAT_SPRAWDZ_VIES_DLG(country, number);
    } else {
        VAT_SPRZWDZ_NIP_DLG(identifier);
    }
}

namespace {

// The batch's dialog; false after Esc.
bool batch_dialog(BatchOptions& o) {
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLDLG());
    dialog_box(8, 14, 14, 65, "GRUPOWA WERYFIKACJA PODMIOTU W VAT");
    shell::say(9, 16, "Sprawdz na dzień:");
    shell::say(10, 16, "   Stan na dzień:");
    shell::say(11, 16, "  Sprawdź w VIES:");
    shell::say(12, 16, "Rodzaj raportu (Pełny/Skrócony):");
    // Starting choices: a day given by the user, today as that day, VIES included and the short
    // report.
    Value kind = "Z", day = Date::today(), vies = "T", report = "S";
    // The area under the list of kinds is saved before the first field draws the list. It is put
    // back only when a letter is accepted, so the list stays visible while wrong letters are
    // refused.
    const screen::Region under_list = s.save(15, 14, 20, 40);
    GetList gets;
    gets.add(9, 50, kind, "!")
        .when([&](Get&) {
            s.box(15, 14, 20, 40, screen::kBoxSingle);
            const char* lines[] = {"R - Rejestru", "W - Wystawienia", "T - Transakcji", "Z - Zdefiniowany"};
            for (int i = 0; i < 4; ++i) s.write(16 + i, 15, PADR(lines[i], 25), s.standard());
            return true;
        })
        .valid([&](Get& g) {
            const std::string k = ALLTRIM(g.value().text());
            // The length test is needed because searching for an empty string finds it at position
            // 0, which would let a blank field through.
            if (k.size() != 1 || std::string_view("RWTZ").find(k) == std::string_view::npos) return false;
            s.restore(under_list);
            return true;
        });
    // The day is asked for only with kind Z. For R, W and T the field is skipped and day keeps
    // today's date.
    gets.add(10, 50, day).when([&](Get&) { return ALLTRIM(kind.text()) == "Z"; }).valid([](Get& g) {
        return !g.value().date().empty();
    });
    gets.add(11, 50, vies, "!").valid([](Get& g) {
        const std::string v = ALLTRIM(g.value().text());
        return v == "T" || v == "N";
    });
    gets.add(12, 50, report, "!")
        .when([](Get&) {
            bottom_line("P - pełny raport (wszystkie dokumenty) | S - Skrócony raport (tylko nie-vatowcy)");
            return true;
        })
        .valid([](Get& g) {
            const std::string v = ALLTRIM(g.value().text());
            return v == "P" || v == "S";
        });
    const screen::ReadResult r = shell::READ_(gets);
    // Clears the hint that the report field put on the bottom row, after Esc as well.
    bottom_line("");
    old.restore();
    saved.restore();
    if (r.escaped) return false;
    // front() needs a non-empty text, which the field's own check ensures by refusing a blank
    // kind.
    o.day_kind = ALLTRIM(kind.text()).front();
    o.day = day.date();
    o.vies = ALLTRIM(vies.text()) == "T";
    o.full_report = ALLTRIM(report.text()) == "P";
    return true;
}

// Indexed by the step number, 1 to 4, with an unused entry at 0. The box titles below use the same
// numbers but are blank for step 1, so both tables must keep five entries in the same order.
constexpr const char* kSteps[] = {
    "", "Krok 1/4 ...Wybieranie danych...", "Krok 2/4 ...Wyszukiwanie statusu w lokalnej bazie...",
    "Krok 3/4 ...Wyszukiwanie statusu w bazie MF...", "Krok 4/4 ...Wyszukiwanie statusu w bazie VIES..."};
constexpr const char* kBoxes[] = {"", "", "Wyszukiwanie w bazie lokalnej", "Wyszukiwanie w bazie MF",
                                  "Wyszukiwanie w bazie VIES"};

// The framed progress box of a step: rows done / rows in all and the bar.
void progress_box(int step, size_t done, size_t total) {
    Screen& s = current();
    shell::ScopedColour old(shell::COLDLG());
    dialog_box(10, 15, 14, 64, kBoxes[step]);
    const std::string count = std::to_string(done) + " / " + std::to_string(total);
    // The box spans columns 15 to 64, 50 in all. "7 / 120" has 7 characters and starts at 15 + (50
    // - 7) / 2 = 36. The bar of 46 starting at column 17 leaves one blank column inside each
    // border.
    s.write(11, 15 + (50 - static_cast<int>(count.size())) / 2, count, s.standard());
    s.write(12, 17, shell::PROGRESSBAR(Decimal(static_cast<int64_t>(done)), Decimal(static_cast<int64_t>(total)), 46),
            s.standard());
    old.restore();
    s.flush();
}

// Filters the rows first; when nothing is left to show, a message takes the place of the report.
void show_batch_report(const List& rows, bool full) {
    const List shown = batch_report_rows(rows, full);
    if (shown.empty()) {
        shell::KOMUN("Wszystkie podmioty mają \"czynny\" status VAT");
        return;
    }
    // The text view is the default when no choice routine is registered. With one, 1 prints the
    // form, 2 shows the text and any other number shows nothing.
    int choice = 2;
    if (shell::has_routine("GRAFICZNYCZYTEKST")) {
        const Value c = shell::call_routine("GRAFICZNYCZYTEKST", List{Value("WerVAT")});
        choice = static_cast<int>(c.number().to_int());
    }
    if (choice == 1) {
        shell::call_routine("FRDRUKUJ", List{Value("frf/wervat.frf"), Value(Record{{"dane", shown}})});
    } else if (choice == 2) {
        shell::WYSWIETLTEKST(batch_text_report(shown), 3, 22, "Raport sprawdzenia statusu VAT podmiotów");
    }
}

}  // namespace

void VAT_SPRZWDZ_GRPNIP_WLAPI(std::string_view, const List& rows) {
    BatchOptions o;
    if (!batch_dialog(o)) return;
    o.year = static_cast<int>(VAL(data::PARAM_ROK.get()).to_int());
    o.today = Date::today();
    Screen& s = current();
    auto saved = shell::ScopedRegion::whole_screen();
    // Stays empty until the check delivers a list; without one no report is shown. It is declared
    // outside the block so that the cache table is closed before the report opens.
    std::optional<List> checked;
    {
        auto cache = open_cache();
        if (!cache || !*cache) {
            return;
        }
        BatchHooks hooks;
        hooks.step = [](int step) { bottom_line(kSteps[step]); };
        hooks.progress = [](int step, size_t done, size_t total) { progress_box(step, done, total); };
        // Esc stops the run; other keys typed meanwhile are kept, in their
        // order, for what follows.
        std::vector<int> typed;
        // Called by the check while it runs. Only Esc asks it to stop; a result of 0 means no key
        // and is not stored.
        hooks.interrupted = [&s, &typed] {
            const int key = s.inkey();
            if (key == screen::K_ESC) return true;
            if (key != 0) typed.push_back(key);
            return false;
        };
        // The vat:: prefix is required: without it the name would find this function itself, not
        // the check in the outer namespace.
        checked = vat::VAT_SPRZWDZ_GRPNIP_WLAPI(**cache, rows, o, hooks);
        // Each key goes to the front of the queue, so they are pushed last to first: for A then B,
        // B goes in first and A ends up ahead of it.
        for (auto it = typed.rbegin(); it != typed.rend(); ++it) s.push_front(*it);
    }
    bottom_line("");
    saved.restore();
    if (checked) show_batch_report(*checked, o.full_report);
}

void register_vat_check_routines() {
    using shell::register_routine;
    using Args = std::span<const Value>;
    // A missing or non-text argument becomes an empty string, which the dialogs treat as an empty
    // field.
    const auto text = [](Args a, size_t i) { return i < a.size() && a[i].is_text() ? a[i].text() : std::string(); };
    register_routine("VAT_SPRZWDZ_NIP_DLG", [text](Args a) {
        VAT_SPRZWDZ_NIP_DLG(text(a, 0));
        return Value();
    });
    register_routine("VAT_SPRZWDZ_NIP_DLGK", [](Args) {
        VAT_SPRZWDZ_NIP_DLGK();
        return Value();
    });
    register_routine("VAT_SPRAWDZ_VIES_DLG", [text](Args a) {
        VAT_SPRAWDZ_VIES_DLG(text(a, 0), text(a, 1));
        return Value();
    });
    register_routine("VAT_SPRAWDZ_VIES_DLGF", [](Args) {
        VAT_SPRAWDZ_VIES_DLGF();
        return Value();
    });
    // The entry field's check and the browse's check take the identifier the
    // same way.
    for (const char* name : {"VAT_SPRZWDZ_NIP_REJ", "VAT_SPRZWDZ_NIP_REJE"})
        register_routine(name, [text](Args a) {
            VAT_SPRZWDZ_NIP_REJ(text(a, 0));
            return Value();
        });
    register_routine("VAT_SPRZWDZ_GRPNIP_WLAPI", [text](Args a) {
        // Without a second argument the batch gets an empty list of rows.
        VAT_SPRZWDZ_GRPNIP_WLAPI(text(a, 0), a.size() > 1 ? a[1].list() : List{});
        return Value();
    });
}

}  // namespace tvx::vat::ui
