// Sending printer text to a printer by the profile's driver:
//   "IBM", "EPS", "PCL"  the bytes (CP852, printer codes included) as a raw job;
//   "WIN"                the text laid out in the profile's font, size, margins,
//                        line spacing and lines per page, sent as a PDF job;
//   "WN2"                the program's own printer class TWinPrinter, which
//                        interprets the Epson codes itself, sent as a PDF job.
// Jobs go to CUPS (a test installs a recorder instead).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "print/profiles.h"

namespace tvx::printer {
class JobSink;
class PageDevice;
}  // namespace tvx::printer

namespace tvx::print {

// Why a "WIN" job was not printed, and the offer of its PDF.
inline constexpr std::string_view kWinSwitchedOff =
    "Nie wydrukowano: sterownik wydruku WIN został wyłączony;"
    "przy starcie programu, bo system wydruku (CUPS) nie odpowiadał.";
inline constexpr std::string_view kOfferPdf = "Czy zapisać wydruk do pliku PDF?";

// The job title of "WIN" and the raw drivers.
inline constexpr std::string_view kJobTitle = "Wydruk z programu Talvorex";
// The start-up alert when the print system cannot be reached.
inline constexpr std::string_view kNoPrintLibrary =
    "Nie udało się załadować biblioteki libwinprint.dll. Sprawdź poprawność instalacji.;"
    "Sterownik wydruku WIN został wyłączony.";

// DRUKUJNOWY: prints a text (nothing for an empty one) with a profile; the
// profile in use when none is given; BUFORDRUKU when no text is given.
// Errors name the printer.  A "WIN" job without the print system (the
// driver switched off at start) is not printed: the screen says why and
// offers the text as a PDF file in the data folder, laid out only when the
// user wants it, and the result is the error kNotPrinted, which the caller
// need not show again.
Status DRUKUJNOWY(std::string_view text, int copies, const PrinterProfile& profile);
Status DRUKUJNOWY(std::string_view text, int copies = 1);
Status DRUKUJNOWY();

// The calculator's tape: its lines printed with the default profile when
// that profile's printer takes jobs; false (nothing sent) otherwise.
bool print_tape(const std::vector<std::string>& lines);

// Where jobs go; nullptr puts CUPS back.
void set_job_sink(printer::JobSink* sink);
printer::JobSink& job_sink();

// The print library of the "WIN" driver: here the print system (CUPS).
// WINPRINTINIT: true when it answers (remembered until WINPRINTDONE).
bool WINPRINTINIT();
void WINPRINTDONE();
bool print_library_loaded();
// Whether a profile's pages go out as jobs of their own: a profile that
// splits pages, unless its "WIN" jobs are not printed but offered as a PDF,
// which then holds the whole printout.
bool splits_pages(const PrinterProfile& profile);
// The start-up step of the print library: WINPRINTINIT, and when it fails
// the alert kNoPrintLibrary (";" splits its lines) with the button "OK".
bool print_library_start();
// For a program that checked the print system itself, and for tests.
void set_print_library(bool loaded);
// The printer set-up of a profile's printer; 0 when the print system is
// missing or the name is empty.
int WINPRINTPRINTERSETUPDLG(std::string_view printer);

// The "WIN" layout (what the print library did): the text on pages in the
// profile's font and size within the margins, `lininacal` lines to the inch,
// at most `lininastr` lines a page (0: as many as fit); form feeds start new
// pages and printer codes are left out.
void winprint_layout(printer::PageDevice& device, std::string_view text, const PrinterProfile& profile);

// WINPRINTERDRUKUJ: prints through TWinPrinter; an error when the printer
// cannot be set up.
Status WINPRINTERDRUKUJ(const PrinterProfile& profile, std::string_view text, int copies = 1,
                        std::string_view title = "Talvorex");

// A PDF file (a prepared graphic printout) to a printer ("" the default),
// only the pages listed ("1,3-5"; "" all), in copies.  The graphic report
// bridge prints through this (GraphicReports::print).
Status print_pdf_file(const std::filesystem::path& pdf, const std::string& printer, std::string_view pages, int copies);

// The text without NUL bytes.
std::string without_nul(std::string_view text);
// In service mode (TRYBSERWISOWY) every printed text is also written to
// "bufor.txt" in the data folder.
inline const LogVar TRYBSERWISOWY{"TRYBSERWISOWY"};

}  // namespace tvx::print
