// The program-wide side of graphic printouts: the list of open previews,
// FRDRUKUJ, WYDRUKPROSTY, GRAFICZNYCZYTEKST and the preview files.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "base/codec.h"
#include "base/vars.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/folder.h"
#include "data/settings_vars.h"
#include "print/desktop.h"
#include "print/drukuj.h"
#include "print/graphic_report.h"
#include "report/report.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/screen_guards.h"
#include "shell/simple_print.h"

namespace tvx::print {

namespace fs = std::filesystem;

namespace {

void notice_on_screen(const std::string& text) {
    if (screen::has_current()) shell::KOMUN(text);
}

// The choice of a graphic printout: its items side by side in the middle
// of row 24, which is cleared before and after.
int choose_on_row24(const std::vector<std::string>& items, int start) {
    // With no screen the answer is 0, the same as Esc, so callers print nothing.
    if (!screen::has_current()) return 0;
    screen::Screen& s = screen::current();
    int width = 0;
    // Widths are counted in characters, not bytes, since Polish letters take more than one byte in
    // UTF-8. Each item also takes a gap of 2: "[ Monitor ]" (11) and "[ Drukarka ]" (12) give 13 +
    // 14 = 27 columns.
    for (const auto& item : items) width += static_cast<int>(utf8::length(item)) + 2;
    int col = std::max(0, (screen::kCols - width) / 2);
    std::vector<shell::Prompt> prompts;
    for (const auto& item : items) {
        prompts.push_back({24, col, item});
        col += static_cast<int>(utf8::length(item)) + 2;
    }
    shell::ScopedColour old(shell::COLSTD());
    s.clear(24, 0, 24, screen::kCols - 1);
    const int choice = shell::MENU(prompts, start);
    s.clear(24, 0, 24, screen::kCols - 1);
    return choice;
}

}  // namespace

std::string profile_printer() {
    // A profile that is not a record, or a "drukarka" that is not text, gives "", and FRDRUKUJ
    // then leaves the report's printer unset.
    const Value& profile = HPROFILUZYTKOWNIKA.get();
    if (!profile.is_record()) return {};
    const Value& printer = profile.record().get("drukarka");
    return printer.is_text() ? ALLTRIM(printer.text()) : std::string();
}

GraphicReports::GraphicReports() : engine(builtin_engine()) {
    notice = notice_on_screen;
    choose = choose_on_row24;
    open_viewer = [](const fs::path& pdf) { return open_in_viewer(pdf); };
    edit = [](const fs::path& file) { return edit_in_editor(file); };
    print = [](const fs::path& pdf, const std::string& printer, std::string_view pages, int copies) {
        return print_pdf_file(pdf, printer, pages, copies);
    };
    choices = graftekst_memory();
}

GraphicReports::~GraphicReports() = default;

// The index is the list's size after the append, so the first entry gets 1. Slots are emptied but
// never erased, which keeps the numbers handed out earlier pointing at their own entries.
int GraphicReports::DODAJRAPORTDOLISTY(Entry entry) {
    m_previews.push_back(std::move(entry));
    return static_cast<int>(m_previews.size());
}

int GraphicReports::USUNRAPORTZLISTY(int n) {
    // A number outside the list is ignored, and releasing the same entry twice changes nothing.
    // The number comes back in either case.
    if (n >= 1 && static_cast<size_t>(n) <= m_previews.size()) {
        Entry& e = m_previews[static_cast<size_t>(n) - 1];
        if (auto* list = std::get_if<std::vector<std::shared_ptr<TFreeReport>>>(&e))
            for (auto& element : *list) element.reset();
        // This drops only the list's share of the report; the object lives on while a caller still
        // holds its own pointer.
        e = std::monostate{};
    }
    return n;
}

Status GraphicReports::evaluate_close_text(std::string_view text) {
    static constexpr std::string_view kCall = "usunraportzlisty(";
    std::string t;
    for (char c : text)
        if (c != ' ') t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // For "UsunRaportZListy(12)" the cleaned text has 20 characters and kCall has 17, so 20 - 17 -
    // 1 = 2 characters, "12", are taken as the number. The size test demands at least one
    // character between the brackets.
    if (t.size() > kCall.size() + 1 && t.compare(0, kCall.size(), kCall) == 0 && t.back() == ')') {
        std::string digits = t.substr(kCall.size(), t.size() - kCall.size() - 1);
        // At most nine digits are accepted, so the value fits an int and std::stoi cannot throw.
        if (!digits.empty() && digits.size() <= 9 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            USUNRAPORTZLISTY(std::stoi(digits));
            return {};
        }
    }
    return Error(kEngineFailure, "Nieznane polecenie zamknięcia podglądu: " + std::string(text));
}

Status GraphicReports::close_preview(const TFreeReport& report) {
    if (report.OnClosePreview().empty()) return {};
    return evaluate_close_text(report.OnClosePreview());
}

Result<fs::path> GraphicReports::new_preview_file(std::string_view stem) {
    const fs::path dir = preview_folder.empty() ? user_temp_folder() : preview_folder;
    std::error_code ec;
    // Errors of this step are not looked at here: if the folder is unusable, mkstemps fails below
    // and that is reported.
    fs::create_directories(dir, ec);
    // Only the default temporary folder is narrowed to its owner; a folder chosen by the program
    // keeps its permissions.
    if (preview_folder.empty()) fs::permissions(dir, fs::perms::owner_all, ec);
    std::string pattern = (dir / (std::string(stem) + "-XXXXXX.pdf")).string();
    // mkstemps creates the file and writes its real name over the six X's in pattern; the 4 is the
    // length of ".pdf". The descriptor is closed at once because only the reserved name is needed.
    int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) return Error(kEngineFailure, "Nie można utworzyć pliku podglądu w folderze " + dir.string());
    close(fd);
    m_preview_files.emplace_back(pattern);
    return fs::path(pattern);
}

void GraphicReports::remove_preview_files() {
    std::error_code ec;
    // The error code keeps a file that cannot be removed from stopping the rest of the loop.
    for (const auto& f : m_preview_files) fs::remove(f, ec);
    m_preview_files.clear();
}

namespace {

// "frf\rejz.frf" and "frf/rejz.frf" name the same file of the data folder;
// nothing outside the folder can be named.
std::optional<fs::path> relative_in_folder(std::string_view name) {
    std::string n(name);
    for (char& c : n)
        if (c == '\\') c = '/';
    fs::path p(n);
    // An empty or absolute name is refused, and so is one with ".." as a part, even where the path
    // would end up inside the folder again, as "frf/../frf/rejz.frf" does.
    if (n.empty() || p.is_absolute()) return std::nullopt;
    for (const auto& part : p)
        if (part == "..") return std::nullopt;
    return p;
}

}  // namespace

std::optional<fs::path> GraphicReports::find_template(std::string_view name) const {
    auto relative = relative_in_folder(name);
    if (!relative) return std::nullopt;
    const std::string in = relative->parent_path().string();
    // Only names directly in "frf" are laid from templates_folder. Setting bit 0x20 lower-cases an
    // ASCII letter, so "FRF" matches too, and the size test comes first so that the three indexes
    // exist. A failed laying is only a notice: the search below still runs and may find a file
    // already there.
    if (!templates_folder.empty() && in.size() == 3 && (in[0] | 0x20) == 'f' && (in[1] | 0x20) == 'r' &&
        (in[2] | 0x20) == 'f')
        if (Status laid = data::lay_report_template(templates_folder, data_folder, relative->filename().string());
            !laid.ok() && notice)
            notice(laid.error().message);
    return report::find_file_any_case(data_folder / *relative);
}

Status GraphicReports::FRDRUKUJ(std::string_view template_file, const Record& data) {
    // The template is looked up before the question on row 24, so the user is not asked about a
    // printout that has no template.
    std::optional<fs::path> file = find_template(template_file);
    if (!file) {
        if (notice) notice("Brak pliku wydruku: " + std::string(template_file));
        return {};
    }
    return FRDRUKUJ(template_file, data, output_choice());
}

int GraphicReports::output_choice() {
    std::vector<std::string> options = {"[ Monitor ]", "[ Drukarka ]"};
    if (service_mode) options.push_back("[ Edytor ]");
    const int choice = choose ? choose(options, 1) : 0;
    // An answer beyond the offered items counts as Esc, so 3 comes back only when the editor was
    // offered.
    return choice <= 0 || static_cast<size_t>(choice) > options.size() ? 0 : choice;
}

Status GraphicReports::FRDRUKUJ(std::string_view template_file, const Record& data, int choice) {
    // Callers can pass a choice directly, so the editor is refused here as well when the service
    // mode is off.
    if (choice < 1 || choice > 3 || (choice == 3 && !service_mode)) return {};
    std::optional<fs::path> file = find_template(template_file);
    if (!file) {
        if (notice) notice("Brak pliku wydruku: " + std::string(template_file));
        return {};
    }
    std::shared_ptr<TFreeReport> report = TRY(TFreeReport::New(*this));
    TRYV(report->LoadFromFile(*file));
    if (std::string printer = profile_printer(); !printer.empty()) report->SetPrinter(printer);
    TRYV(RAPORTUSTAWDANE(*report, data));
    // The report enters the list only after its template and data are in; an earlier failure
    // returns through TRY or TRYV and leaves no entry behind.
    const int index = DODAJRAPORTDOLISTY(report);
    // For index 3 the text is "UsunRaportZListy(3)", which close_preview later parses to empty
    // slot 3.
    report->SetOnClosePreview("UsunRaportZListy(" + std::to_string(index) + ")");
    report->SetModalPreview(false);

    return run_choice(*report, index, choice, *report,
                      Error(kNotPrepared, "Nie udało się przygotować wydruku " + std::string(template_file)));
}

Status GraphicReports::run_choice(TFreeReport& report, int index, int choice, TFreeReport& design, Status unprepared) {
    // Only a preview that is open keeps its entry; a printed, designed or
    // failed report leaves the list at once.
    bool open = false;
    Status result;
    if (choice == 1) {
        auto preview = report.ShowReport();
        if (!preview) {
            result = preview.error();
        } else {
            open = preview->opened;
            if (!open && notice) notice("Podgląd wydruku zapisano w pliku: " + preview->pdf.string());
        }
    } else if (choice == 2) {
        // Only a prepared report goes to the printer; one the engine could
        // not prepare is never passed off as printed.
        auto prepared = report.PrepareReport();
        // An engine error and a plain "not prepared" are kept apart: the first is returned as it
        // is, the second becomes the caller's `unprepared`.
        if (!prepared) result = prepared.error();
        else if (*prepared) result = report.PrintPreparedReport("", 1);
        else result = std::move(unprepared);
    } else if (choice == 3 && service_mode) {
        result = design.DesignReport();
    }
    // The list may hold the last pointer to the report, so its entry goes only after the final use
    // of `report` and `design`.
    if (!open) USUNRAPORTZLISTY(index);
    return result;
}

Status GraphicReports::WYDRUKPROSTY(const Value& text, std::string_view title) {
    if (!text.is_text() || text.text().empty()) return {};
    return FRDRUKUJ("frf/drukprosty.frf", Record{{"Tytul", Value(std::string(title))}, {"Tresc", text}});
}

int GraphicReports::GRAFICZNYCZYTEKST(std::string_view identifier) {
    // The memory is used only when all three conditions hold; otherwise the choice starts on 1 and
    // nothing is stored.
    const bool remembered = ALLTRIM(data::PARAM_ZGT.get()) == "T" && !identifier.empty() && choices;
    const std::string company = data::IDENT_FIR.get();
    int start = remembered ? choices->read(company, identifier, 1) : 1;
    // A stored value that is neither item, such as 7, falls back to the graphic one.
    if (start != 1 && start != 2) start = 1;
    const int choice = choose ? choose({"[ Graficzny ]", "[ Tekstowy ]"}, start) : 0;
    // Esc leaves before the write, so the remembered choice stays as it was.
    if (choice != 1 && choice != 2) return 0;
    if (remembered) {
        if (Status stored = choices->write(company, identifier, choice); !stored.ok() && notice)
            notice(stored.error().message);
    }
    return choice;
}

namespace {
GraphicReports* g_program_reports = nullptr;
}

GraphicReports* program_reports() { return g_program_reports; }
void set_program_reports(GraphicReports* reports) { g_program_reports = reports; }

void install_simple_print(GraphicReports* reports) {
    if (!reports) {
        // A null pointer clears the hook rather than installing one that would call through it.
        shell::set_simple_print(nullptr);
        return;
    }
    // The hook returns nothing to the text viewer, so a failed printout has to be shown here. It
    // keeps a bare pointer and does not own `reports`.
    shell::set_simple_print([reports](const std::string& text, const std::string& title) {
        Status printed = reports->WYDRUKPROSTY(Value(text), title);
        if (!printed.ok() && reports->notice) reports->notice(printed.error().message);
    });
}

}  // namespace tvx::print
