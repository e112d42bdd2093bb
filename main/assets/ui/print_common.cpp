#include "assets/ui/print_common.h"

#include "assets/ui/screen_common.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "company/company.h"
#include "print/graphic_report.h"
#include "print/text_print.h"
#include "shell/messages.h"

namespace tvx::assets::ui {
namespace {

std::function<print::GraphicReports*()>& reports_source() {
    static std::function<print::GraphicReports*()> f;
    return f;
}

}  // namespace

void set_graphic_reports(std::function<print::GraphicReports*()> reports) { reports_source() = std::move(reports); }

print::GraphicReports* graphic_reports() { return reports_source() ? reports_source()() : nullptr; }

std::optional<PrintHeader> company_header(Record* extra, const std::vector<std::string>& fields) {
    std::vector<std::string> wanted{"SYMBOL", "NAZWA"};
    wanted.insert(wanted.end(), fields.begin(), fields.end());
    auto row = company::FIRMA_WCZYTAJ(wanted);
    if (!row.ok()) return std::nullopt;
    if (extra) *extra = *row;
    return PrintHeader{RTRIM(row->get("SYMBOL").text()), RTRIM(row->get("NAZWA").text()), CODE()};
}

int graphic_or_text(std::string_view identifier) {
    print::GraphicReports* reports = graphic_reports();
    return reports ? reports->GRAFICZNYCZYTEKST(identifier) : 2;
}

void print_text(std::string_view routine, int width, bool page_numbers, const LineMaker& make) {
    // Whether there is anything to print is known before the output is asked.
    auto probe = make(60);
    if (!probe.ok()) return refuse(probe.error());
    if (probe->empty()) return shell::KOMUN(kNoDataText);
    print::ReportVars v;
    v.PRAWA = width;
    v.SZEROKOSC = width;
    v.STRONA = page_numbers;
    const Status s = print::print_block([&]() -> Status {
        TRYV(print::MON_DRK(v, std::string(print::kStartMarker) + std::string(routine)));
        auto lines = make(static_cast<int>(print::DRUK_2.get_int()));
        if (!lines.ok()) return std::move(lines).error();
        for (const std::string& l : *lines) TRYV(print::MON_DRK(v, l));
        return print::MON_DRK(v, print::kEndMarker);
    });
    if (!s.ok()) refuse(s.error());
}

void print_graphic(std::string_view template_file, const Record& data) {
    print::GraphicReports* reports = graphic_reports();
    if (!reports) return;
    if (Status s = reports->FRDRUKUJ(template_file, data); !s.ok()) refuse(s.error());
}

}  // namespace tvx::assets::ui
