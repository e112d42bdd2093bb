/*
 * Builds the printouts' heading from the current company's row, asking for the caller's further
 * fields in the same read.
 */
#include "assets/ui/print_common.h"

#include "assets/ui/screen_common.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "company/company.h"
#include "print/graphic_report.h"
#include "print/text_print.h"
#include "shell/messages.h"

namespace tvx::assets::ui {

std::optional<PrintHeader> company_header(Record* extra, const std::vector<std::string>& fields) {
    std::vector<std::string> wanted{"SYMBOL", "NAZWA"};
    wanted.insert(wanted.end(), fields.begin(), fields.end());
    auto row = company::FIRMA_WCZYTAJ(wanted);
    if (!row.ok()) return std::nullopt;
    // Filled only after a successful read; it then holds SYMBOL and NAZWA besides the fields asked
    // for.
    if (extra) *extra = *row;
    return PrintHeader{RTRIM(row->get("SYMBOL").text()), RTRIM(row->get("NAZWA").text()), CODE()};
}

}  // namespace tvx::assets::ui
