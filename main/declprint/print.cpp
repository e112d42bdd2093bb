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
#include "shell/screen_guards.h"

namespace tvx::declprint {

namespace fs = std::filesystem;

// Takes a declaration from its code to a finished report and asks where to send it. DEKLARDRUKUJ
// finds the mapper, turns the input into one or more parts and hands them to print_forms. That
// function loads a report for each part, joins them when the job is composite, and puts the result
// on the report list. The output menu comes last, once the report is fully set up. Without a
// current screen no menu is shown and the choice is 0.
int choose_output(bool service_mode) {
    if (!screen::has_current()) return 0;
    screen::Screen& s = screen::current();
    s.clear_typeahead();
    shell::ScopedColour old(shell::COLSTD());
    s.clear(24, 0, 24, screen::kCols - 1);
    std::vector<shell::Prompt> prompts = {{24, 26, "[ Monitor ]"}, {24, 44, "[ Drukarka ]"}};
    // The third prompt appears in service mode only, so the usual choices keep their positions.
    if (service_mode) prompts.push_back({24, 70, "[ Edytor ]"});
    const int choice = shell::MENU(prompts, 1);
    s.clear(24, 0, 24, screen::kCols - 1);
    return choice;
}

Status print_forms(print::GraphicReports& reports, const FormPrint& job) {
    // An empty job counts as success; this test also guards parts.front() further down.
    if (job.parts.empty()) return {};
    // Every template is found before anything is made, so a missing one
    // leaves nothing of the printout behind.
    std::vector<fs::path> files;
    for (const FormPart& part : job.parts) {
        auto file = reports.find_template(part.template_file);
        if (!file) {
            // The missing template is told through the notice, if one is set, and the caller still
            // gets success.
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
        // With no printer in the profile the report keeps its own setting.
        if (!printer.empty()) report->SetPrinter(printer);
        TRYV(print::RAPORTUSTAWDANE(*report, job.parts[i].data));
        // The rows are borrowed through a pointer, so their owner must stay alive until this
        // function has copied them in.
        if (job.parts[i].rows != nullptr) {
            // One row unpacked at a time: the report takes its own copy.
            Value row{Record{}};
            for (const auto& [key, rows] : *job.parts[i].rows)
                for (const PackedRecord& packed : rows) {
                    packed.unpack_into(row.record());
                    TRYV(report->AddRow(key, row));
                }
        }
        parts.push_back(std::move(report));
    }
    std::shared_ptr<print::TFreeReport> report;
    print::GraphicReports::Entry entry;
    if (job.composite) {
        report = TRY(print::TFreeReport::New(reports, true));
        for (const auto& part : parts) TRYV(report->AddReport(part));
        // The list entry holds the joined report first and then its parts, so they all stay alive
        // while the entry does.
        std::vector<std::shared_ptr<print::TFreeReport>> all{report};
        all.insert(all.end(), parts.begin(), parts.end());
        entry = std::move(all);
    } else {
        // Without composite only the first part is listed and printed.
        report = parts.front();
        entry = report;
    }
    if (!printer.empty()) report->SetPrinter(printer);
    if (job.double_pass) TRYV(report->SetDoublePass(true));
    const int index = reports.DODAJRAPORTDOLISTY(std::move(entry));
    // The index exists only once the report is on the list, so this must follow the call above.
    // Index 3 gives "UsunRaportZListy(3)", run when the preview closes.
    report->SetOnClosePreview("UsunRaportZListy(" + std::to_string(index) + ")");
    report->SetModalPreview(false);

    // Preparation failing on "[ Drukarka ]" prints nothing and adds no message.
    return reports.run_choice(*report, index, choose_output(reports.service_mode), *parts.front(), Status{});
}

void unknown_code(std::string_view code) {
    shell::KOMUNIKAT("Brak szablonu wydruku dla tej deklaracji - " + std::string(code));
}

void mapper_not_built(std::string_view mapper) { shell::not_available(mapper); }

Status DEKLARDRUKUJ(print::GraphicReports& reports, std::string_view code, const Record& input) {
    const DispatchEntry* entry = find_code(code);
    const Mapper* mapper = mapper_of(entry, code, mappers());
    // Only the mapper is tested, yet entry is dereferenced below, so mapper_of must return null
    // whenever entry is null.
    if (mapper == nullptr) return {};
    FormPrint job;
    if (entry->jpk_variant != 0) {
        // The registers' rows stay packed until the report takes them one by
        // one: each form's part gets the hash without them.
        PackedForm form;
        // A packed mapper is preferred; otherwise the ordinary one fills the hash and the packed
        // rows stay empty.
        if (const PackedMapper* packed = find_packed_mapper(entry->mapper)) form = TRY((*packed)(input));
        else form.hash = TRY((*mapper)(input));
        // Each template becomes a part with its own copy of the hash and a pointer to the same
        // rows. Form must therefore live until print_forms returns, which is why the call sits
        // inside this block.
        for (std::string& file : jpk_v7_templates(entry->jpk_variant, form.hash))
            job.parts.push_back({form.hash, std::move(file), &form.rows});
        job.composite = true;
        job.double_pass = true;
        return print_forms(reports, job);
    }
    // Other declarations have a single part, printed from the template named in their entry.
    job.parts.push_back({TRY((*mapper)(input)), std::string(entry->template_file)});
    return print_forms(reports, job);
}

}  // namespace tvx::declprint
