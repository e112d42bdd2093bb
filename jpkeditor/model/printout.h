// "Drukuj": the document's header page and rows laid out on the editor's
// template and written as a PDF (the window shows it in the desktop's
// viewer, which prints it).
#pragma once

#include <filesystem>

#include "base/result.h"
#include "model/kinds.h"
#include "report/report.h"

namespace tvx::jpkeditor {

// The templates beside the program: JPK_VAT's, and the header page alone
// that the ledger and invoice files print.
inline constexpr const char* kPrintTemplate = "qxjpk_jpkvat.frf";
inline constexpr const char* kHeaderTemplate = "qxjpk_naglowek.frf";

// The report's data: "naglowek" (nazwa, wartosc) with every header field,
// and for JPK_VAT "sprzedaz" and "zakup" with their rows.
Status fill_report(const EditorDocument& document, report::Report& report);
// The PDF of the document laid out on its kind's template from `folder`.
Status print_pdf(const EditorDocument& document, const std::filesystem::path& folder, const std::filesystem::path& pdf);

}  // namespace tvx::jpkeditor
