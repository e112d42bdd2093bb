// RIZUZI16: the ledger printout of the working month: the text printout,
// three graphic layouts, the JPK_PKPIR file and the spreadsheet.
#include "base/dialogs.h"
#include "base/helpers.h"
#include "base/xbase.h"
#include "books/ledger_printout.h"
#include "books/ui/books_ui.h"
#include "books/ui/screen_common.h"
#include "edecl/ui/store_screens.h"
#include "edecl/xml_values.h"
#include "jpk/collector.h"
#include "jpk/ui/jpk_ui.h"
#include "jpk/writers.h"
#include "print/graphic_report.h"
#include "shell/menu.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"

namespace tvx::books::ui {

namespace {

// The name under which each company's last menu choice is remembered.
constexpr std::string_view kChoiceId = "Rizuzi16";

// Layouts 1 and 3 are single templates that go straight to the printout; the remaining one, 2,
// asks for its sheets first. Without the graphic reports only a message is shown.
void graphic(print::GraphicReports* reports, const Record& data, int layout) {
    if (!reports) return shell::not_available("FRDRUKUJ");
    const Record values = rizuzi16_graphic_data(data, ALLTRIM(CODE()));
    Status s = layout == 1   ? reports->FRDRUKUJ("frf/rizuzi16b.frf", values)
               : layout == 3 ? reports->FRDRUKUJ("frf/rizuzi16.frf", values)
                             : rizuzi16_two_sheets(*reports, values);
    if (!s.ok()) shell::KOMUN(s.error().message);
}

void jpk_pkpir(ledger::Books& books, const Record& data) {
    jpk::PkpirPeriod q;
    // Leaving the parameter box ends here, before the company is read or a file is built.
    if (!jpk::ui::JPKPKPIRPARAM(q, false)) return;
    auto company = ledger::record_company(books);
    if (!company.ok()) return shell::KOMUN(company.error().message);
    // A blank tax office code stops the file before its data is gathered.
    if (ALLTRIM(company->KODURZEDU).empty()) return shell::KOMUNIKAT(jpk::kMsgNoTaxOffice);
    const Record hash = PKPIR_DANE(data, books, *company, q, edecl::DATETIME2STRXML(Date::today()));
    auto xml = jpk::JPK_PKPIR(hash);
    if (!xml.ok()) return shell::KOMUN(xml.error().message);
    const Month month = books.context().MIESIAC;
    (void)edecl::ui::EDEKZAPISZXML(*xml, pkpir_file_name(*company, books.context().PARAM_ROK, month),
                                   edecl::ui::WYS_EDEKLARACJA.get(), "JPKKPR-2", q.correction, month.number());
}

void spreadsheet(const ledger::Books& books, const Record& data) {
    // An empty file name means there is nowhere to write, so it ends without a message.
    const std::string file = FPSFILESAVEDIALOG();
    if (file.empty()) return;
    Status s = RIZUZI16_ARKUSZ(data, books.context().PARAM_ROK, books.context().MIESIAC, file);
    // The writer's refusal (a ".xls" name) is longer than a row: the box wraps it.
    if (!s.ok()) return shell::KOMUNIKAT(s.error().message);
    shell::KOMUN("Plik został utworzony");
}

}  // namespace

// The menu gives 1 for both sheets, 2 for the left and 3 for the right, which is why each sheet is
// skipped only when the other one alone was chosen. Leaving either question with 0 counts as
// success, so the caller shows no error.
Status rizuzi16_two_sheets(print::GraphicReports& reports, const Record& values) {
    const int parts = shell::MENU({{24, 20, "[ Wszystke ]"}, {24, 35, "[ Lewe ]"}, {24, 46, "[ Prawe ]"}});
    screen::current().clear(24, 0, 24, screen::kCols - 1);
    if (parts == 0) return {};
    // The output is asked for once and passed to both printouts, so the two sheets go to the same
    // place.
    const int output = reports.output_choice();
    if (output == 0) return {};
    // A failed left sheet returns at once: neither the paper question nor the right sheet follows.
    if (parts != 3) TRYV(reports.FRDRUKUJ("frf/rizuzi16l.frf", values, output));
    // Both sheets on the printer: the paper is changed between them; Enter
    // and Esc both go on with the right sheet.
    if (parts == 1 && output == 2)
        (void)shell::ENTESC(" Teraz będzie drukowana prawa część księgi - zmień papier i naciśnij [Enter] ");
    if (parts != 2) TRYV(reports.FRDRUKUJ("frf/rizuzi16p.frf", values, output));
    return {};
}

void RIZUZI16() {
    ScreenBooks books;
    // The month's data is worked out before the menu, so an error or an empty month ends the
    // routine before a choice is offered.
    auto data = RIZUZI16LICZ(*books);
    if (!data.ok()) return refuse(data.error());
    if (!*data) return shell::KOM(3, 0, "b r a k   d a n y c h");
    print::GraphicReports* reports = graphic_reports();
    print::ChoiceMemory* memory = reports ? reports->choices.get() : nullptr;
    const std::string company = books->context().IDENT_FIR;
    int start = memory ? memory->read(company, kChoiceId, 1) : 1;
    // A remembered value outside the six menu items falls back to the first, so the menu opens on
    // an existing row.
    if (start < 1 || start > 6) start = 1;
    const int choice =
        shell::MENUEX(15, 20,
                      {" T - Druk tekstowy", " P - Druk graficzny A4 (poziomo)", " G - Druk graficzny A4 (2 str.)",
                       " H - Druk graficzny A3", " J - Jednolity Plik Kontrolny JPK_PKPIR", " Z - Zapisz do pluku..."},
                      start);
    // Leaving the menu returns before the write below, so the earlier remembered choice survives.
    if (choice == 0) return;
    if (memory) {
        // The choice is stored before the output runs, so it is remembered even if that output
        // fails or is abandoned. A failed write is only reported, and the chosen output still goes
        // ahead.
        if (Status stored = memory->write(company, kChoiceId, choice); !stored.ok())
            shell::KOMUN(stored.error().message);
    }
    switch (choice) {
        // The text printout goes through the routine table by name and is not handed the data
        // computed above.
        case 1: shell::call_routine("RIZUZI13"); break;
        // Items 2, 3 and 4 map to layouts 1, 2 and 3, so a new menu item inserted before them
        // shifts this mapping and the range check on start.
        case 2: graphic(reports, **data, 1); break;
        case 3: graphic(reports, **data, 2); break;
        case 4: graphic(reports, **data, 3); break;
        case 5: jpk_pkpir(*books, **data); break;
        case 6: spreadsheet(*books, **data); break;
        default: break;
    }
}

}  // namespace tvx::books::ui
