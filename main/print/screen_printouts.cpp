/*
 * Wraps report lines in the print engine's start and end markers inside one print block, and
 * passes graphic templates to a bridge fetched through a replaceable source function. The
 * print_text variants differ in when their lines are made: beforehand, probed first and made
 * again, or only once the block is running. Errors end here as a message on the screen, so callers
 * get no status back.
 */
#include "print/screen_printouts.h"

#include "print/graphic_report.h"
#include "print/text_print.h"
#include "shell/messages.h"

namespace tvx::print {
namespace {

std::function<GraphicReports*()>& reports_source() {
    static std::function<GraphicReports*()> f;
    return f;
}

// The lines between the report's start and end markers.
void send(std::string_view routine, int width, bool page_numbers,
          const std::function<Result<std::vector<std::string>>()>& lines) {
    ReportVars v;
    v.PRAWA = width;
    v.SZEROKOSC = width;
    v.STRONA = page_numbers;
    const Status s = print_block([&]() -> Status {
        TRYV(MON_DRK(v, std::string(kStartMarker) + std::string(routine)));
        // The lines are made after the start marker has gone through, so a maker may read settings
        // that the marker has put in force.
        auto made = lines();
        if (!made.ok()) return std::move(made).error();
        for (const std::string& l : *made) TRYV(MON_DRK(v, l));
        return MON_DRK(v, kEndMarker);
    });
    if (!s.ok()) shell::KOMUN(s.error().message);
}

}  // namespace

void set_graphic_reports(std::function<GraphicReports*()> reports) { reports_source() = std::move(reports); }

// The source may never have been set, and calling an empty std::function throws, hence the test
// before the call.
GraphicReports* graphic_reports() { return reports_source() ? reports_source()() : nullptr; }

int graphic_or_text(std::string_view identifier) {
    GraphicReports* reports = graphic_reports();
    return reports ? reports->GRAFICZNYCZYTEKST(identifier) : 2;
}

void print_text(std::string_view routine, int width, bool page_numbers, const std::vector<std::string>& lines) {
    if (lines.empty()) return shell::KOMUN(kNoDataNotice);
    send(routine, width, page_numbers, [&]() -> Result<std::vector<std::string>> { return lines; });
}

void print_text(std::string_view routine, int width, bool page_numbers, const LineMaker& make) {
    // Whether there is anything to print is known before the output is asked.
    auto probe = make(60);
    // The maker runs twice, first with a trial 60 lines per page and then with DRUK_2, so it must
    // be repeatable.
    if (!probe.ok()) return shell::KOMUN(probe.error().message);
    if (probe->empty()) return shell::KOMUN(kNoDataNotice);
    send(routine, width, page_numbers, [&] { return make(static_cast<int>(DRUK_2.get_int())); });
}

void print_text(std::string_view routine, int width, bool page_numbers,
                const std::function<std::vector<std::string>()>& lines) {
    send(routine, width, page_numbers, [&]() -> Result<std::vector<std::string>> { return lines(); });
}

void print_graphic(std::string_view template_file, const Record& data) {
    GraphicReports* reports = graphic_reports();
    if (!reports) return;
    if (Status s = reports->FRDRUKUJ(template_file, data); !s.ok()) shell::KOMUN(s.error().message);
}

}  // namespace tvx::print
