/*
 * Takes a finished declaration or SAF-T document from its writer, has it checked, and puts it into
 * the document store or into an outside file, as the settings say. The public storing calls wrap a
 * text or a staged file in Generated, so that both kinds go through store_internally or
 * store_by_settings, then EDEKWERYFIKUJ, then storing or moving. Checking comes first because it
 * reads the staged file where it still lies. The dialogs about a correction do not touch that
 * path: callers run them beforehand and pass the answers on.
 */
#include "edecl/ui/store_screens.h"

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "base/dialogs.h"
#include "base/files.h"
#include "base/xbase.h"
#include "data/settings_vars.h"
#include "edecl/store.h"
#include "edecl/ui/manager.h"
#include "edecl/ui/outside.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/alert.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/memo_editor.h"
#include "shell/messages.h"
#include "online/online_lib.h"
#include "xsdcheck/xsdcheck.h"
#include "shell/say.h"
#include "shell/screen_guards.h"
#include "shell/table_access.h"

namespace tvx::edecl::ui {

namespace fs = std::filesystem;
using namespace screen;

namespace {

constexpr std::string_view kVerifying = "Weryfikacja deklaracji... Proszę czekać...";

// Row 24 in the status colours while the library verifies.
void status_line(std::string_view text) {
    Screen& s = current();
    shell::ScopedColour old(shell::COLSTA());
    s.clear(24, 0, 24, kCols - 1);
    if (!text.empty()) shell::CENTER(24, text);
    // The check that follows holds up the program until it answers, so the text has to reach the
    // screen now.
    s.flush();
}

// Runs after status_line has given its colour back, so the row is blanked in the colour that was
// set before, not in COLSTA.
void clear_status_line() { current().clear(24, 0, 24, kCols - 1); }

// A temporary copy of a text, removed however the verification ends.
class TemporaryFile {
public:
    // Writes the text to a new file and closes it, so that path() can be opened by name. When
    // creating, writing or closing fails, path() stays empty, and callers must test for that.
    explicit TemporaryFile(std::string_view text) {
        std::string name = (fs::temp_directory_path() / "tvx-edek-XXXXXX.xml").string();
        // The 4 is the length of the suffix ".xml", which mkstemps leaves alone while it replaces
        // the six X in place; hence the name sits in a writable string.
        const int fd = ::mkstemps(name.data(), 4);
        if (fd < 0) return;
        size_t done = 0;
        bool ok = true;
        while (ok && done < text.size()) {
            // A single write may take less than it was given, so the loop goes on from `done`.
            // With 10 bytes of which 6 are taken, the next round offers the last 4.
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            ok = n > 0;
            if (ok) done += static_cast<size_t>(n);
        }
        // The close stands on the left of && so that the descriptor is closed even after a failed
        // write. An error reported by the close itself also counts as a failed copy.
        ok = ::close(fd) == 0 && ok;
        m_path = name;
        if (!ok) m_path.clear(), (void)::unlink(name.c_str());
    }
    ~TemporaryFile() {
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    // Two objects with one path would both remove the file, the first of them while the other
    // still needs it.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A one-letter question on row 24 ("T" or "N"); Esc gives nothing.
std::optional<std::string> letter_on_row_24(std::string_view question, std::string_view start,
                                            std::string_view letters) {
    Screen& s = current();
    shell::ScopedRegion saved(24, 0, 24, kCols - 1);
    shell::ScopedColour old(shell::COLINB());
    s.clear(24, 0, 24, kCols - 1);
    shell::say(24, 1, question);
    Value answer{std::string(start)};
    GetList gets;
    gets.add(24, 1 + static_cast<int>(LEN(question)), answer, "@!").valid([&](Get& g) {
        return std::string_view(letters).find(g.value().text().substr(0, 1)) != std::string_view::npos;
    });
    const ReadResult r = shell::READ_(gets);
    // Colour and region are put back before the answer is looked at, so whatever the caller shows
    // next is drawn on the screen as it was.
    old.restore();
    saved.restore();
    if (r.escaped) return std::nullopt;
    return answer.text();
}

// The outside sending program, brought to the front when it runs already.
void start_sending_program() {
    std::string program = ALLTRIM(data::PARAM_EDPR.get());
    // The setting may hold a path with backslashes; std::filesystem on Linux splits at "/" alone,
    // and both filename() and parent_path() below depend on the split.
    for (char& c : program)
        if (c == '\\') c = '/';
    const fs::path path(program);
    // A result other than 0 ends the work here, so a second copy is not started.
    if (tvx::KVRZNAJDZPOKAZPROCES(path.filename().string()) != 0) return;
    if (!start_program(path, {}, path.parent_path()))
        shell::KOMUN("Nie można uruchomić programu wysyłającego " + program);
}

// The SAF-T file's place chosen in the save dialog, and the file put there
// by `put`.
bool save_saft_externally(std::string_view file_name, const std::function<Status(const fs::path&)>& put) {
    Dialogs* d = dialogs();
    if (d == nullptr) return false;
    SaveFileRequest request;
    request.title = "Zapisz plik JPK";
    request.filters = {{"Pliki XML", "*.xml"}, {"Wszystkie pliki", "*.*"}};
    request.default_name = std::string(file_name);
    request.default_extension = "xml";
    const std::string chosen = d->save_file(request).path;
    // A cancelled dialog or a file that cannot be written stores nothing,
    // and the caller hears so.
    if (chosen.empty()) return false;
    // `put` runs once the user has chosen a place, so a cancelled dialog leaves the generated
    // document untouched.
    if (Status w = put(chosen); !w.ok()) {
        shell::ALERT("Nie można zapisać pliku JPK: " + w.error().message, {"OK"});
        return false;
    }
    shell::KOMUN("Utworzono plik JPK");
    return true;
}

// External mode of a declaration: the file in PARAM_EDKA, then the sending
// program when the settings ask for it.
bool save_declaration_externally(std::string_view xml, std::string_view file_name) {
    std::string name = std::string(file_name);
    if (data::PARAM_EDPZ.get() == "T") {
        Screen& s = current();
        shell::ScopedRegion saved(24, 0, 24, kCols - 1);
        shell::ScopedColour old(shell::COLINB());
        s.clear(24, 0, 24, kCols - 1);
        shell::say(24, 0, "Nazwa pliku ");
        // Padding to 250 gives room to type a name longer than the suggested one, while @S67
        // scrolls it within columns 12 to 78. ALLTRIM takes the padding off again before the name
        // is used.
        Value v{PADR(name, 250)};
        GetList gets;
        gets.add(24, 12, v, "@S67").valid([](Get& g) { return !ALLTRIM(g.value().text()).empty(); });
        const ReadResult r = shell::READ_(gets);
        old.restore();
        saved.restore();
        if (r.escaped) return false;
        name = ALLTRIM(v.text());
    }
    const Status saved = save_external_declaration(external_folder(data::PARAM_EDKA.get()), name, xml);
    if (!saved.ok()) {
        // A missing folder gets the fixed text kMsgNoFolder; other errors show the message they
        // carry.
        shell::ALERT(saved.error().code == kErrStoreFolder ? std::string(kMsgNoFolder) : saved.error().message, {"OK"});
        return false;
    }
    const std::string send = data::PARAM_EDPW.get();
    // With no program named in PARAM_EDPR the declaration is just written to the folder, whatever
    // PARAM_EDPW says.
    if (!ALLTRIM(data::PARAM_EDPR.get()).empty()) {
        if (send == "P") {
            const auto answer = letter_on_row_24("Czy wysłać deklarację? (Tak / Nie) ", "N", "TN");
            if (!answer || *answer != "T") return false;
            start_sending_program();
        } else if (send == "T") {
            // "Send automatically": the program starts without the question.
            start_sending_program();
        }
    }
    return true;
}

}  // namespace

// ---- working values -------------------------------------------------------------

void EDEKINICJUJ() {
    CZY_EDEKLARACJA.set(true);
    ROB_EDEKLARACJA.set(false);
    WYS_EDEKLARACJA.set(data::PARAM_EDPW.get() == "T");
    EDEKLARACJA_PLIK.set("");
}

void EDEKKONCZ() {
    CZY_EDEKLARACJA.set(false);
    ROB_EDEKLARACJA.set(false);
    WYS_EDEKLARACJA.set(false);
    EDEKLARACJA_PLIK.set("");
}

// ---- the purpose of a document ------------------------------------------------------

int EDEKCZYKOREKTA(int row, int col) {
    Screen& s = current();
    // Keys pressed before the box appeared would otherwise answer the question unseen.
    s.clear_typeahead();
    shell::ScopedRegion saved(row, col, row + 2, col + 36);
    shell::ScopedColour old(shell::COLDLG());
    s.box(row, col, row + 2, col + 36, std::string(kBoxSingle) + " ");
    const std::string_view q = "Deklaracja czy korekta? (D/K): ";
    shell::say(row + 1, col + 2, q);
    Value answer{std::string("D")};
    GetList gets;
    // The field begins right behind the question: its 31 characters put it at col + 33, which is
    // column 55 for the default col of 22, inside the box that ends at column 58.
    gets.add(row + 1, col + 2 + static_cast<int>(LEN(q)), answer, "@!").valid([](Get& g) {
        const std::string v = g.value().text();
        return v == "D" || v == "K";
    });
    const ReadResult r = shell::READ_(gets);
    old.restore();
    saved.restore();
    if (r.escaped) return 0;
    return answer.text() == "K" ? 2 : 1;
}

int EDEKRODZAJKOREKTY(int row, int col) {
    Screen& s = current();
    s.clear_typeahead();
    shell::ScopedRegion saved(row, col, row + 8, col + 36);
    shell::ScopedColour old(shell::COLDLG());
    s.box(row, col, row + 8, col + 36, std::string(kBoxSingle) + " ");
    const std::string q = "        Rodzaj korekty  (1/2): ";
    shell::say(row + 1, col + 2, q);
    const char* const lines[] = {"1 - korekta dekl., o której mowa", "    w art. 81 Ordynacji podat.",
                                 "2 - korekta dekl. składana w toku", "    postępowania w spr. unikania",
                                 "    opodatkowania - art.81b p.1a"};
    // The five lines fill rows row + 3 to row + 7, just above the lower edge at row + 8. A further
    // line needs a taller box and an equally taller saved region.
    for (int i = 0; i < 5; ++i) shell::say(row + 3 + i, col + 2, lines[i]);
    Value kind{Decimal(1)};
    GetList gets;
    gets.add(row + 1, col + 2 + static_cast<int>(LEN(q)), kind, "9").valid([](Get& g) {
        const Decimal v = g.value().number();
        return v == Decimal(1) || v == Decimal(2);
    });
    const ReadResult r = shell::READ_(gets);
    old.restore();
    saved.restore();
    if (r.escaped) return 0;
    return static_cast<int>(kind.number().to_int());
}

std::optional<std::string> EDEKORDZUTRESCPOBIERZ(std::string_view symbol, int64_t first, int64_t second) {
    Screen& s = current();
    // Read before anything is drawn, so a failure needs no screen restored. It ends like Esc, with
    // nothing returned, and the caller then stores no document.
    auto stored = EDEKWCZYTAJTRESCKOR(symbol, first, second);
    if (!stored.ok()) {
        shell::KOMUN(stored.error().message);
        return std::nullopt;
    }
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLDLG());
    s.box(3, 4, 22, 75, std::string(kBoxDouble) + " ");
    const std::string_view title = " Treść uzasadnienia korekty ";
    const std::string_view footer = " Zatwierdzenie - Alt-W      |      Anulowanie - ESC ";
    shell::show(3, (kCols - static_cast<int>(LEN(title))) / 2, title, s.standard());
    shell::show(22, (kCols - static_cast<int>(LEN(footer))) / 2, footer, s.standard());
    const std::optional<std::string> text = shell::MEMOEDIT(*stored, 5, 6, 20, 73);
    old.restore();
    saved.restore();
    if (!text) return std::nullopt;
    // A blank text goes back to the caller but is not written, so a justification already stored
    // under this key stays.
    if (!ALLTRIM(*text).empty()) {
        // A failed write is reported and no more: the text is still returned, and the document can
        // be made with it.
        if (Status w = EDEKZAPISZTRESCKOR(symbol, first, second, *text); !w.ok()) shell::KOMUN(w.error().message);
    }
    return text;
}

// ---- verification -------------------------------------------------------------------

std::unique_ptr<xsdcheck::CheckBesideWriter> early_check(std::string_view code) {
    if (!is_saft(code)) return nullptr;
    const std::string verify = data::PARAM_EDPV.get();
    // A SAF-T file is checked in internal mode (PARAM_EJMO is "W") whatever PARAM_EDPV says,
    // otherwise for "T" and perhaps for "P", where the user is asked later. Outside these cases an
    // early check would be wasted work.
    if (data::PARAM_EJMO.get() != "W" && verify != "T" && verify != "P") return nullptr;
    // The library's own check reads the schemas beside it: without them
    // the check is left to the library.
    const std::filesystem::path folder = online_library_folder();
    // With an error code passed in, is_directory answers false for an unreadable folder instead of
    // throwing.
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder / "xsd", ec)) return nullptr;
    return std::make_unique<xsdcheck::CheckBesideWriter>(folder / "xsd");
}

int EDEKWERYFIKUJ(std::string_view content, std::string_view /*code*/, Content kind, std::string_view option,
                  bool show_success, xsdcheck::CheckBesideWriter* early) {
    // The answers below are positions in this list: 1 stops, 2 copies the message, 3 is the
    // caller's option. An empty option leaves two choices, so 4 cannot be returned then.
    std::vector<std::string> choices = {"Przerwij", "Kopiuj komunikat"};
    if (!option.empty()) choices.emplace_back(option);
    // Declared at this level because the temporary file must outlive the check; it is removed when
    // the function returns.
    std::optional<TemporaryFile> copy;
    std::string file(content);
    if (kind == Content::Text) {
        copy.emplace(content);
        file = copy->path();
    }
    // The answer of a check made while the file was written, as the online
    // library's check would give it.
    std::string early_error;
    auto early_answer = [&] {
        const Result<int32_t> r = early->result();
        if (r.ok()) return static_cast<int>(*r);
        early_error = r.error().message;
        return static_cast<int>(r.error().code);
    };
    // For an empty path, the sign of a failed temporary copy, the 1 just means "not valid" and
    // opens the failure dialog. It is not the return value 1, which stands for Esc.
    const int result = early != nullptr ? early_answer() : file.empty() ? 1 : tvx::KVREDEKWERYFIKUJ(file);
    if (result == 0) {
        if (show_success) shell::KOM(5, 0, "Weryfikacja: dokument jest poprawny");
        return 0;
    }
    std::string error = early != nullptr ? early_error
                        : file.empty()   ? "Nie można zapisać pliku tymczasowego"
                                         : tvx::KVREDEKBLADTEKST();
    // ALERT starts a new line at ";", so line feeds become that and carriage returns go: "a\r\nb"
    // is shown from "a;b". The clipboard gets `error` with its own line breaks.
    std::string shown;
    for (char c : error) {
        if (c == '\r') continue;
        shown.push_back(c == '\n' ? ';' : c);
    }
    // Copying the message does not settle the question, so the dialog comes back until the user
    // stops, leaves with Esc or takes the third choice.
    for (;;) {
        const int answer =
            shell::ALERT("Weryfikacja zakończona niepowodzeniem !;;" + shown, choices, shell::CCOLINF.get());
        if (answer == 2) {
            current().set_clipboard(error);
            shell::KOM(5, 0, "Komunikat błędu został skopiowany do schowka.");
            continue;
        }
        if (answer == 1) return 2;
        if (answer == 3) return 4;
        return 1;
    }
}

// ---- storing -----------------------------------------------------------------------

namespace {

// The document's text, or the staged file it was written to.
struct Generated {
    // Exactly one of `text` and `file` is in use, and a non-null `file` decides. Nothing here is
    // owned: the text, the staged file and the check must live until the storing call returns.
    std::string_view text;
    StagedFile* file = nullptr;
    xsdcheck::CheckBesideWriter* early = nullptr;  // the file's check, made while it was written
    int verify(std::string_view code, std::string_view option = kSaveDespiteError, bool show_success = true) const {
        if (file != nullptr)
            return EDEKWERYFIKUJ(file->path().string(), code, Content::File, option, show_success, early);
        return EDEKWERYFIKUJ(text, code, Content::Text, option, show_success);
    }
    Result<uint32_t> store(const NewDocument& d) const {
        return file != nullptr ? store_document(*file, d) : store_document(text, d);
    }
    // A staged file is moved rather than copied, so this comes last, after any verify, which needs
    // the file at its first path.
    Status put(const fs::path& target) const {
        return file != nullptr ? file->move_to(target) : write_file_atomic(target, text);
    }
};

bool store_internally(const Generated& xml, std::string_view code, bool correction, int month, int person) {
    status_line(kVerifying);
    // The empty option takes "save despite the error" out of the dialog: the store accepts no
    // document that failed its check. Success is not announced, as the question about the list
    // follows at once.
    const int verified = xml.verify(code, "", false);
    clear_status_line();
    if (verified != 0) return false;
    auto id = xml.store({std::string(code), correction, month, person});
    if (!id.ok()) {
        // Cancelling was the user's own act and needs no message; the caller still gets false.
        if (id.error().code != kErrStoreCancelled) shell::ALERT(id.error().message, {"OK"});
        return false;
    }
    if (shell::TNESC("Utworzono eDeklarację. Czy przejść do listy eDeklaracji? (Tak/Nie)")) {
        // The list gives back the screen it was opened over.
        auto saved = shell::ScopedRegion::whole_screen();
        TEDeklaracje manager(person == 0);
        manager.Uruchom(*id);
    }
    // The document is stored by now, so the result is true whether or not the list was opened.
    return true;
}

bool store_by_settings(const Generated& xml, std::string_view file_name, std::string_view code, bool correction,
                       int month, int person) {
    // SAF-T files and declarations have separate mode settings, PARAM_EJMO and PARAM_EDMO. "W"
    // leads to the store, where the check is always made; PARAM_EDPV counts in external mode
    // alone.
    const bool saft = is_saft(code);
    if ((saft && data::PARAM_EJMO.get() == "W") || (!saft && data::PARAM_EDMO.get() == "W"))
        return store_internally(xml, code, correction, month, person);

    const std::string verify = data::PARAM_EDPV.get();
    bool verifying = verify == "T";
    if (verify == "P") {
        const int key = shell::TNESC(true, "Czy weryfikować eDeklarację? (T/N)");
        verifying = key == 't' || key == 'T';
        // A check made while the file was written and now not wanted goes.
        if (!verifying && xml.early != nullptr) xml.early->drop();
        // Tested after the drop above, so that leaving with Esc also gives up a check made in
        // advance.
        if (key == K_ESC) return false;
    }
    if (verifying) {
        status_line(kVerifying);
        const int verified = xml.verify(code);
        clear_status_line();
        // 1 and 2 are Esc and "Przerwij". 0 goes on because the document is valid, and 4 because
        // the user chose to save it despite the error.
        if (verified == 1 || verified == 2) return false;
    }
    bool saved = false;
    if (saft) {
        saved = save_saft_externally(file_name, [&](const fs::path& target) { return xml.put(target); });
    } else {
        // Declarations are small: their writers always give the text.
        saved = xml.file == nullptr && save_declaration_externally(xml.text, file_name);
    }
    if (saved && data::PARAM_DZW.get() == "T") current().tone(500, 3);
    return saved;
}

}  // namespace

bool EDEKZAPISZWEWN(std::string_view xml, std::string_view code, bool correction, int month, int person) {
    return store_internally(Generated{xml}, code, correction, month, person);
}

bool EDEKZAPISZWEWN(StagedFile& xml, std::string_view code, bool correction, int month, int person,
                    xsdcheck::CheckBesideWriter* early) {
    return store_internally(Generated{{}, &xml, early}, code, correction, month, person);
}

bool EDEKZAPISZXML(std::string_view xml, std::string_view file_name, bool /*send*/, std::string_view code,
                   bool correction, int month, int person) {
    return store_by_settings(Generated{xml}, file_name, code, correction, month, person);
}

bool EDEKZAPISZXML(StagedFile& xml, std::string_view file_name, bool /*send*/, std::string_view code, bool correction,
                   int month, int person, xsdcheck::CheckBesideWriter* early) {
    return store_by_settings(Generated{{}, &xml, early}, file_name, code, correction, month, person);
}

}  // namespace tvx::edecl::ui
