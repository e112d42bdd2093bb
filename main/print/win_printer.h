// TWinPrinter: prints printer text on a page device, interpreting the Epson
// codes the text carries (pitch, line spacing, reset) and the line, carriage
// return and form feed characters, in the profile's font, margins and
// character widths.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "print/profiles.h"

namespace tvx::printer {
class PageDevice;
class PdfDevice;
}  // namespace tvx::printer

namespace tvx::print {

class TWinPrinter {
public:
    explicit TWinPrinter(PrinterProfile profile);  // New
    ~TWinPrinter();
    TWinPrinter(const TWinPrinter&) = delete;
    TWinPrinter& operator=(const TWinPrinter&) = delete;

    // Sets the printer up: the profile's printer (or the default one) must be
    // known to the print system.  False on failure.
    bool Inicjuj();
    // Prints a text: nothing (and success) for a text of blanks only;
    // "Nie udało się zainicjować drukarki: " + printer when the printer
    // cannot be set up, "Nie można rozpocząć drukowania. Drukarka: " +
    // printer when the document cannot start.
    Status Drukuj(std::string_view text, int copies = 1, std::string_view title = "Talvorex");

    // The interpretation alone, on a device whose document has begun.
    void render(printer::PageDevice& device, std::string_view text);

private:
    void NastepnyZnak();
    void UstawCzcionke();
    void DrukujBufor();
    void NowaLinia();
    void start_pending_page();
    int px(const Decimal& mm, int dpi) const;

    PrinterProfile m_profile;  // aProfil
    bool m_ready = false;      // oPrinter set up
    printer::PageDevice* m_dev = nullptr;
    std::string m_dane;          // cDane
    std::string m_bufor;         // cBufor: the run of text being collected
    size_t m_indeks = 0;         // nIndeks (here from 0, in bytes)
    bool m_nowa_strona = false;  // lNowaStrona: a new page is pending
    int m_cpi = 2;               // nCPI: 1 10 cpi, 2 12 cpi, 3 17 cpi
    int m_cpl = 1;               // nCPL: 1 6 lpi, 2 8 lpi
    int m_left = 0, m_right = 0, m_top = 0, m_bottom = 0;
    int m_x = 0, m_y = 0;
    int m_line_height = 1;
};

}  // namespace tvx::print
