/*
 * Carries the payroll printouts to the print engine and the graphic report bridge. The bridge is
 * reached through a provider function registered with set_graphic_reports; until one is set, the
 * graphic road is absent and the choice falls to text. Text printouts send a start marker with the
 * routine's name, the lines, then an end marker, stopping at the first error, which is then
 * reported.
 */
#include "payroll/ui/printing.h"

#include "print/graphic_report.h"
#include "print/text_print.h"
#include "payroll/ui/common.h"
#include "shell/messages.h"

namespace tvx::payroll::ui {

namespace {

std::function<print::GraphicReports*()>& source() {
    // Function-local, so it exists by the first call even when that comes from another unit's
    // static initialisation.
    static std::function<print::GraphicReports*()> f;
    return f;
}

}  // namespace

void set_graphic_reports(std::function<print::GraphicReports*()> reports) { source() = std::move(reports); }

// The provider is asked anew on each call, so its answer may change between printouts.
print::GraphicReports* graphic_reports() { return source() ? source()() : nullptr; }

int graphic_or_text(std::string_view identifier) {
    print::GraphicReports* reports = graphic_reports();
    return reports ? reports->GRAFICZNYCZYTEKST(identifier) : 2;
}

void print_text(std::string_view routine, int width, bool page_numbers, const std::vector<std::string>& lines) {
    if (lines.empty()) return shell::KOMUN(kNoData);
    print::ReportVars v;
    v.PRAWA = width;
    v.SZEROKOSC = width;
    v.STRONA = page_numbers;
    const Status s = print::print_block([&]() -> Status {
        TRYV(print::MON_DRK(v, std::string(print::kStartMarker) + std::string(routine)));
        for (const std::string& l : lines) TRYV(print::MON_DRK(v, l));
        return print::MON_DRK(v, print::kEndMarker);
    });
    if (!s.ok()) report(s.error());
}

void print_text(std::string_view routine, int width, bool page_numbers,
                const std::function<std::vector<std::string>()>& lines) {
    print::ReportVars v;
    v.PRAWA = width;
    v.SZEROKOSC = width;
    v.STRONA = page_numbers;
    const Status s = print::print_block([&]() -> Status {
        TRYV(print::MON_DRK(v, std::string(print::kStartMarker) + std::string(routine)));
        // The lines are produced inside the print block, after the start marker has gone out; an
        // empty result still prints both markers.
        for (const std::string& l : lines()) TRYV(print::MON_DRK(v, l));
        return print::MON_DRK(v, print::kEndMarker);
    });
    if (!s.ok()) report(s.error());
}

void print_graphic(std::string_view template_file, const Record& data) {
    print::GraphicReports* reports = graphic_reports();
    if (!reports) return;
    if (Status s = reports->FRDRUKUJ(template_file, data); !s.ok()) report(s.error());
}

}  // namespace tvx::payroll::ui
