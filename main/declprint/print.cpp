// The printing steps of the declaration forms and DEKLARDRUKUJ.
#include <optional>

#include "base/xbase.h"
#include "declprint/declprint.h"
#include "print/graphic_report.h"
#include "report/report.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"

namespace tvx::declprint {

namespace fs = std::filesystem;

namespace {

// "frf/pit4r_w13.frf" of the data folder, found whatever the letter case;
// a name leaving the folder is never looked for.
std::optional<fs::path> template_path(const print::GraphicReports& reports, std::string_view name) {
    fs::path relative(std::string{name});
    if (name.empty() || relative.is_absolute()) return std::nullopt;
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    return report::find_file_any_case(reports.data_folder / relative);
}

}  // namespace

int choose_output(bool service_mode) {
    if (!screen::has_current()) return 0;
    screen::Screen& s = screen::current();
    s.clear_typeahead();
    const std::string old = shell::COLSTD();
    s.clear(24, 0, 24, screen::kCols - 1);
    std::vector<shell::Prompt> prompts = {{24, 26, "[ Monitor ]"}, {24, 44, "[ Drukarka ]"}};
    if (service_mode) prompts.push_back({24, 70, "[ Edytor ]"});
    const int choice = shell::MENU(prompts, 1);
    s.clear(24, 0, 24, screen::kCols - 1);
    shell::SETCOLOR(old);
    return choice;
}

Status print_forms(print::GraphicReports& reports, const FormPrint& job) {
    if (job.parts.empty()) return {};
    // Every template is found before anything is made, so a missing one
    // leaves nothing of the printout behind.
    std::vector<fs::path> files;
    for (const FormPart& part : job.parts) {
        auto file = template_path(reports, part.template_file);
        if (!file) {
            if (reports.notice) reports.notice("Brak pliku wydruku: " + part.template_file);
            return {};
        }
        files.push_back(*file);
    }
    const std::string printer = print::profile_printer();

    std::vector<std::shared_ptr<print::TFreeReport>> parts;
    for (size_t i = 0; i < job.parts.size(); ++i) {
        std::shared_ptr<print::TFreeReport> report = TRY(print::TFreeReport::New(reports));
        TRYV(report->LoadFromFile(files[i]));
        if (!printer.empty()) report->SetPrinter(printer);
        TRYV(print::RAPORTUSTAWDANE(*report, job.parts[i].data));
        parts.push_back(std::move(report));
    }
    std::shared_ptr<print::TFreeReport> report;
    print::GraphicReports::Entry entry;
    if (job.composite) {
        report = TRY(print::TFreeReport::New(reports, true));
        for (const auto& part : parts) TRYV(report->AddReport(part));
        std::vector<std::shared_ptr<print::TFreeReport>> all{report};
        all.insert(all.end(), parts.begin(), parts.end());
        entry = std::move(all);
    } else {
        report = parts.front();
        entry = report;
    }
    if (!printer.empty()) report->SetPrinter(printer);
    if (job.double_pass) TRYV(report->SetDoublePass(true));
    const int index = reports.DODAJRAPORTDOLISTY(std::move(entry));
    report->SetOnClosePreview("UsunRaportZListy(" + std::to_string(index) + ")");
    report->SetModalPreview(false);

    const int choice = choose_output(reports.service_mode);
    // Only a preview that is open keeps its entry: the report of an Esc, a
    // print job or the designer is released at once.
    bool open = false;
    Status result;
    if (choice == 1) {
        auto preview = report->ShowReport();
        if (!preview) {
            result = preview.error();
        } else {
            open = preview->opened;
            if (!open && reports.notice) reports.notice("Podgląd wydruku zapisano w pliku: " + preview->pdf.string());
        }
    } else if (choice == 2) {
        auto prepared = report->PrepareReport();
        if (!prepared) result = prepared.error();
        else if (*prepared) result = report->PrintPreparedReport("", 1);
    } else if (choice == 3 && reports.service_mode) {
        result = parts.front()->DesignReport();
    }
    if (!open) reports.USUNRAPORTZLISTY(index);
    return result;
}

Status DEKLARDRUKUJ(print::GraphicReports& reports, std::string_view code, const Record& input) {
    const DispatchEntry* entry = find_code(code);
    if (entry == nullptr) {
        shell::KOMUNIKAT("Brak szablonu wydruku dla tej deklaracji - " + std::string(code));
        return {};
    }
    const Mapper* mapper = find_mapper(entry->mapper);
    if (mapper == nullptr) {
        shell::not_available(entry->mapper);
        return {};
    }
    Record hash = TRY((*mapper)(input));
    FormPrint job;
    if (entry->jpk_variant != 0) {
        for (std::string& file : jpk_v7_templates(entry->jpk_variant, hash)) job.parts.push_back({hash, std::move(file)});
        job.composite = true;
        job.double_pass = true;
    } else {
        job.parts.push_back({std::move(hash), std::string(entry->template_file)});
    }
    return print_forms(reports, job);
}

}  // namespace tvx::declprint
