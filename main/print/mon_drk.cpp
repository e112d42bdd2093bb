// MON_DRK: the start call (output choice, settings, the printer's waiting
// loop, the file dialog), the lines and the end call for each output.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <unistd.h>

#include "base/codec.h"
#include "base/dialogs.h"
#include "base/files.h"
#include "base/xbase.h"
#include "print/drukuj.h"
#include "print/pager.h"
#include "print/printer_codes.h"
#include "print/profile_screens.h"
#include "print/report_buffer.h"
#include "print/text_print.h"
#include "print/ui.h"
#include "print/viewer.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/drawing.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"

namespace tvx::print {
namespace {

namespace fs = std::filesystem;
using namespace screen;

// The text file being written: a temporary file beside the chosen one,
// renamed into place by the end call, removed when the report is left.
class ReportFile {
public:
    ~ReportFile() { discard(); }

    Status open(const fs::path& target) {
        // A temporary file left from an earlier open is removed first, so one object never has two
        // on disk.
        discard();
        m_target = target;
        // "raport.txt" is written as ".raport.txt." plus six random characters. It lies in the
        // target's own folder because a rename can replace a file in one step only within one file
        // system.
        std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
        int fd = mkstemp(tmpl.data());
        if (fd < 0) return make_error(kFileFailed, target.string());
        m_file = fdopen(fd, "wb");
        m_temp = tmpl;
        return {};
    }
    Status write(std::string_view utf8_text) {
        // The text is converted first and the count compared with the converted bytes, since their
        // number can differ from the UTF-8 length. A short write counts as a failure.
        const std::string bytes = from_utf8(utf8_text);
        if (!m_file || std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
            return make_error(kFileFailed, m_target.string());
        return {};
    }
    Status commit() {
        if (!m_file) return make_error(kFileFailed, m_target.string());
        // The data is flushed and synced before the rename, so the chosen name does not come to
        // stand for a half-written report. Until then an existing target keeps its old content.
        const bool ok = std::fflush(m_file) == 0 && fsync(fileno(m_file)) == 0;
        std::fclose(m_file);
        m_file = nullptr;
        std::error_code ec;
        if (ok) fs::rename(m_temp, m_target, ec);
        if (!ok || ec) {
            discard();
            return make_error(kFileFailed, m_target.string());
        }
        // With the path cleared, a later discard, from close_run or the destructor, has nothing to
        // remove.
        m_temp.clear();
        return {};
    }
    // Can be called at any time and repeatedly: a closed file and an empty path are skipped.
    void discard() {
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
        if (!m_temp.empty()) {
            std::error_code ec;
            fs::remove(m_temp, ec);
            m_temp.clear();
        }
    }

private:
    fs::path m_target, m_temp;
    std::FILE* m_file = nullptr;
};

// One report being printed.
struct Run {
    // Set by start and cleared by close_run; MON_DRK refuses lines while it is false.
    bool active = false;
    std::string name;
    DrukSettings settings;
    PrinterProfile profile;
    std::optional<PrinterPager> pager;
    std::optional<Viewer> viewer;
    ReportFile file;
};

// The start, each line and the end arrive as separate MON_DRK calls, so the report lives here
// between them. There is one such object, hence one report at a time.
Run& run() {
    static Run r;
    return r;
}

// Everything the engine holds open is let go (Esc, or a report that
// returned early).
void close_run() {
    Run& r = run();
    r.file.discard();
    report_buffer().clear();
    r.pager.reset();
    r.viewer.reset();
    r.active = false;
}

// The kAbandoned result travels up through the caller's TRYV, and print_block finally turns it
// into success.
Status unwind() {
    close_run();
    return make_error(kAbandoned);
}

// A failure the user must see: shown, and the report stops with it.
Status failed(Error e) {
    // The report is closed before the message appears, so the temporary file and the pager are
    // already gone while the user reads it. Closing a second time, as after finish, does no harm.
    close_run();
    show_error(e);
    return e;
}

fs::path settings_file(const std::string& name) {
    const fs::path wanted = name + ".mem";
    return find_nocase(fs::current_path() / wanted);
}

// The report's settings: its file when there is one, else the defaults,
// written to a new file.
void load_settings(Run& r) {
    // The defaults go into the store first, so they are there to be saved when the file is
    // missing. A report whose name is not usable runs on them and leaves no file.
    default_settings_to_store();
    if (usable_report_name(r.name)) {
        const fs::path file = settings_file(r.name);
        if (!fs::exists(file) || !VarStore::global().restore(file).ok()) (void)VarStore::global().save(file, "_druk_");
    }
    r.settings = DrukSettings::from_store();
}

void save_settings(Run& r) {
    r.settings.to_store();
    if (usable_report_name(r.name)) (void)VarStore::global().save(settings_file(r.name), "_druk_");
}

// The position of the chosen item goes straight into MON_DRK, so the order of the items must agree
// with kViewer, kPrinter and kFile.
int choose_output() {
    Screen& s = current();
    shell::ScopedColour old(shell::COLSTD());
    s.clear(24, 0, 24, kCols - 1);
    const int choice = shell::MENU({{24, 22, "[ Monitor ]"}, {24, 35, "[ Drukarka ]"}, {24, 49, "[ Plik ]"}}, 1);
    s.clear(24, 0, 24, kCols - 1);
    return choice;
}

Status start_printer(Run& r, const ReportVars& vars) {
    Screen& s = current();
    PrintState& st = print_state();
    st.WIERSZ = 0;
    std::string codes;
    // Each pass redraws the rows, so a newly chosen profile shows at once. The loop ends only with
    // Esc, or with ENTER once the start codes could be built.
    for (;;) {
        shell::ScopedColour old(shell::COLSTD());
        profile_line("Profil: ", r.profile.nazwa, 28, "P - Wybór profilu   W - Ust.drukarki");
        s.clear(24, 0, 24, kCols - 1);
        shell::CENTER(24, "ENTER - drukowanie     M - modyfikacja parametrów drukowania");
        KARTKA(vars.PAPSZ);
        ready_tones();
        int key = 0;
        // Keys with no meaning here are swallowed without a redraw.
        do key = s.read_key();
        while (key != K_ESC && key != K_ENTER &&
               std::string_view("MmPpWw").find(static_cast<char>(key)) == std::string_view::npos);
        old.restore();
        if (key == K_ESC) {
            s.clear(23, 0, 24, kCols - 1);
            return unwind();
        }
        if (key == 'P' || key == 'p') {
            const int chosen = WYBIERZPROFILDRUKARKI(profiles().NWYBPROFILDRUKARKIIDX);
            // Leaving the list without a choice gives no positive number, and the profile in use
            // stays.
            if (chosen > 0) {
                profiles().NWYBPROFILDRUKARKIIDX = chosen;
                r.profile = profile_in_use();
            }
        } else if (key == 'W' || key == 'w') {
            WINPRINTPRINTERSETUPDLG(r.profile.drukarka);
        } else if (key == 'M' || key == 'm') {
            if (print_settings_box(r.settings, st)) save_settings(r);
        } else {
            // ENTER lands here. If the codes cannot be built, the error is shown and the loop goes
            // on, so the user can change the settings with M; the pager has not been started yet.
            auto c = start_codes(r.settings);
            if (c.ok()) {
                codes = *c;
                break;
            }
            show_error(c.error());
        }
    }
    s.clear(23, 0, 23, kCols - 1);
    shell::CZEKAJ();
    PrinterPager::Hooks hooks;
    // The hook captures its own copy of the profile, so it does not depend on Run after this
    // function returns.
    const PrinterProfile profile = r.profile;
    hooks.send = [profile](const std::string& text) { return DRUKUJNOWY(text, 1, profile); };
    hooks.change_paper = [] { return paper_question(" Zmień papier i naciśnij [Enter] "); };
    auto pc = pager_codes();
    if (!pc.ok()) return failed(pc.error());
    r.pager.emplace(st, report_buffer(), r.settings, *pc, splits_pages(r.profile), r.profile.szercal, std::move(hooks));
    r.pager->start(codes);
    return {};
}

Status start_file(Run& r) {
    SaveFileRequest req;
    req.title = "Zapisz raport jako...";
    req.filters = {{"Pliki tekstowe (*.txt)", "*.txt"}, {"Wszystkie pliki", "*.*"}};
    req.default_name = "raport";
    req.default_extension = "txt";
    Dialogs* d = dialogs();
    // Without a dialog provider the path is empty, which is treated like a cancelled dialog.
    std::string path = d ? d->save_file(req).path : "";
    if (path.empty()) return unwind();
    fs::path target = path;
    // "zestawienie" becomes "zestawienie.txt", while "dane.csv" keeps its extension.
    if (!target.has_extension()) target += ".txt";
    shell::CZEKAJ();
    if (Status s = r.file.open(target); !s.ok()) return failed(s.error());
    // The file's pages are counted from its first line, as the printer's are.
    print_state().WIERSZ = 0;
    return {};
}

Status start(ReportVars& vars, std::string_view name) {
    // The previous report may have been left without its end call; its file, buffer and pager are
    // let go before new state is set.
    close_run();
    Run& r = run();
    PrintState& st = print_state();
    st.BUFORDRUKU.clear();
    st.KOLUMNA = 1;
    // The printer is the output when CZY_MON is off, and then no question is asked.
    st.MON_DRK = kPrinter;
    for (auto& t : st.MON) t.clear();
    if (vars.CZY_MON) {
        const int choice = choose_output();
        if (choice == 0) return unwind();
        st.MON_DRK = choice;
    }
    r.name = std::string(name);
    r.profile = profile_in_use();
    // Needs r.name, which picks the settings file, so the name is set before it.
    load_settings(r);
    st.STRONAP = 1;
    st.STRONAK = 99999;
    // Set before the output is opened: the start routines reset it through close_run when they
    // fail or the user leaves.
    r.active = true;
    switch (st.MON_DRK) {
        case kViewer:
            st.WIERSZ = 1;
            r.viewer.emplace(st, report_buffer());
            r.viewer->start();
            return {};
        case kFile: return start_file(r);
        default: return start_printer(r, vars);
    }
}

Status finish(ReportVars& vars) {
    Run& r = run();
    PrintState& st = print_state();
    Screen& s = current();
    switch (st.MON_DRK) {
        case kViewer: {
            // The viewer's result goes back unchanged, and the row clearing and closing tone below
            // are skipped for it.
            Status v = r.viewer->end(vars);
            close_run();
            return v;
        }
        case kFile: {
            // The commit must come before close_run, which would otherwise delete the temporary
            // file with the finished report.
            Status c = r.file.commit();
            close_run();
            if (!c.ok()) return failed(c.error());
            break;
        }
        default: {
            Status p = r.pager->end(vars);
            close_run();
            if (!p.ok()) return failed(p.error());
            break;
        }
    }
    s.clear(24, 0, 24, kCols - 1);
    done_tone();
    return {};
}

Status put_line(ReportVars& vars, std::string_view line) {
    Run& r = run();
    PrintState& st = print_state();
    switch (st.MON_DRK) {
        case kViewer: {
            Status v = r.viewer->line(vars, line);
            // The viewer's failures, Esc among them, close the report but are not shown here; the
            // printer branch below shows real failures and stays quiet on Esc.
            if (!v.ok()) close_run();
            return v;
        }
        case kFile: {
            Status w = r.file.write(file_line(st, r.settings, vars, line));
            if (!w.ok()) return failed(w.error());
            return {};
        }
        default: {
            Status p = r.pager->line(vars, line);
            if (abandoned(p)) return unwind();
            if (!p.ok()) return failed(p.error());
            return {};
        }
    }
}

}  // namespace

PrintState& print_state() {
    static PrintState state;
    return state;
}

bool usable_report_name(std::string_view name) {
    // The name becomes a file name in load_settings, so separators, dots and spaces are refused:
    // "rej-1" passes, "../rej" does not.
    if (name.empty() || name.size() > 64) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '-') return false;
    return true;
}

Status MON_DRK(ReportVars& vars, std::string_view line) {
    // Esc is polled on each call, so a long report can be stopped between any two lines.
    if (has_current() && current().inkey() == K_ESC) return unwind();
    // Tested before the active check, because this line is what makes a report active. The text
    // after the marker is the report's name.
    if (line.substr(0, kStartMarker.size()) == kStartMarker) return start(vars, line.substr(kStartMarker.size()));
    if (!run().active) return make_error(kPrintFailed, "raport nie został rozpoczęty");
    if (line == kEndMarker) return finish(vars);
    return put_line(vars, line);
}

Status MON_DRK2(ReportVars& vars, const std::function<Status()>& header, const std::function<Status()>& footer,
                std::string_view line) {
    // A failing step skips the rest. STRONA grows only once the line has gone through, so the
    // footer already sees the new number.
    if (header) TRYV(header());
    TRYV(MON_DRK(vars, line));
    ++print_state().STRONA;
    if (footer) TRYV(footer());
    return {};
}

Status print_block(const std::function<Status()>& body) {
    Status s = body();
    // A report still active here never reached its end line, for instance because the body
    // returned early.
    if (run().active) close_run();
    // Esc, and a print that did not happen and has said why, end the report.
    if (abandoned(s) || (!s.ok() && already_said(s.error()))) return {};
    return s;
}

bool KARTKA(int papsz) {
    // Other values draw nothing and still return true.
    if (papsz < 1 || papsz > 3) return true;
    Screen& s = current();
    const int width = papsz == 1 ? 4 : papsz == 2 ? 6 : 8;
    const int height = papsz == 1 ? 4 : papsz == 2 ? 3 : 5;
    const Attr paper(kBlack, kWhite);
    // The sheet stands on row 22. For papsz 3 it is 8 wide and 5 high: rows 18 to 22, with "A3" on
    // row 22 - 2 = 20 from column (8 - 2) / 2 = 3.
    s.fill(22 - height + 1, 0, 22, width - 1, U' ', paper);
    s.write(22 - height / 2, (width - 2) / 2, papsz == 3 ? "A3" : "A4", paper);
    return true;
}

bool SHIFTWCISNIETY() { return current().shift_held(); }
bool ALTWCISNIETY() { return current().alt_held(); }

// Looks only at the text: it must be non-empty and hold no space. The disk is not consulted.
bool PLIK_(std::string_view pk) { return !pk.empty() && pk.find(' ') == std::string_view::npos; }

}  // namespace tvx::print
