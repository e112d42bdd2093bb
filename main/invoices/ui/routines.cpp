// The invoice screens and the JPK_FA run in the program's routine table.
#include "base/xbase.h"
#include "data/company.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "edecl/ui/store_screens.h"
#include "edecl/xml_values.h"
#include "invoices/ui/invoices_ui.h"
#include "invoices/ui/printing.h"
#include "jpk/ui/jpk_ui.h"
#include "jpk/writers.h"
#include "ledger/ui/ledger_ui.h"
#include "ledger/ui/register_screens.h"
#include "print/screen_printouts.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"
#include "shell/table_access.h"
#include "shell/working_month.h"

namespace tvx::invoices::ui {

// Connects the invoicing screens, their printouts and the JPK_FA run to the program's routine
// table. Each screen routine builds its options afresh from the session's folder when it is
// called, so it starts with the settings of that moment. JPK_FA_ROB collects the month's data,
// asks for the purpose, builds the XML and stores it, stopping at the first step that fails or is
// given up.
InvoiceScreenOptions options_from_program(const std::filesystem::path& folder) {
    InvoiceScreenOptions o;
    o.folder = folder;
    o.state = ledger::options_from_program(folder).state;
    o.PZROZRZAPF = data::PZROZRZAPF.get();
    if (const auto file = data::find_file(data::folder_or_current(folder), "firma.dbf")) {
        auto firma = dbf::Table::open(*file, {dbf::Share::Shared, dbf::Access::ReadOnly});
        const uint32_t recno = data::current_recno();
        // Without a current company, or with a row that cannot be reached, DATA2TYP keeps the
        // default of the options; a row found with a blank field gives "D".
        if (firma.ok() && recno > 0 && (*firma)->go_to(recno).ok() && !(*firma)->eof())
            o.DATA2TYP = (*firma)->text("DATA2TYP").empty() ? "D" : (*firma)->text("DATA2TYP");
    }
    return o;
}

// JPK_FA_ROB: JPK_FA (4) of the working month's sales invoices, a SAF-T
// run as the others of main/jpk.
void JPK_FA_ROB() {
    const std::filesystem::path folder = shell::data_folder();
    // Declared before both sets of books that are opened in it, so it is destroyed after them.
    dbf::Workspace ws;
    ledger::Books books(ws, folder, ledger::ui::program_context());
    const auto company = jpk::ui::saft_company(books);
    if (!company) return;
    auto invoice_books = InvoiceBooks::OPENOPER(ws, folder, ledger::options_from_program(folder).state);
    if (!invoice_books.ok()) return shell::KOMUN(invoice_books.error().message);
    auto hash = JPK_FA_DANE(**invoice_books, *company, edecl::DATETIME2STRXML(Date::today()));
    if (!hash.ok()) return shell::KOMUN(hash.error().message);
    // An empty result is not an error: there is nothing to report, and the run ends before the
    // purpose is asked.
    if (!*hash) return shell::KOM(3, 0, "b r a k   d a n y c h");
    const int purpose = edecl::ui::EDEKCZYKOREKTA(17, 2);
    // Only 1 and 2 go on; another answer ends the run with nothing stored. 2 sets CelZlozenia to
    // "2" and also passes true when the file is stored.
    if (purpose != 1 && purpose != 2) return;
    (*hash)->set("CelZlozenia", Value(purpose == 2 ? "2" : "1"));
    // The purpose has to be in the hash by now, as the XML is built from it.
    auto xml = jpk::JPK_FA4(**hash);
    if (!xml.ok()) return jpk::ui::report(xml.error());
    const int month = shell::working_month().month.number();
    (void)edecl::ui::EDEKZAPISZXML(*xml,
                                   jpk::saft_file_name("JPK_FA_", *company, ALLTRIM(data::PARAM_ROK.get()), month),
                                   edecl::ui::WYS_EDEKLARACJA.get(), "JPKFA-4", purpose == 2, month);
}

void register_invoice_routines(std::function<print::GraphicReports*()> reports) {
    // Handed over as a function, not as a ready engine; the graphic printouts ask for the engine
    // when they run and print text if there is none.
    print::set_graphic_reports(std::move(reports));
    shell::register_routine("FAKTURYN", [](std::span<const Value>) {
        (void)FAKTURYN(options_from_program(shell::session().folder));
        return Value();
    });
    shell::register_routine("FAKTURY3", [](std::span<const Value>) {
        (void)FAKTURY3(options_from_program(shell::session().folder));
        return Value();
    });
    shell::register_routine("FAKTURYW", [](std::span<const Value>) {
        (void)FAKTURYW(options_from_program(shell::session().folder));
        return Value();
    });
    shell::register_routine("JPK_FA_ROB", [](std::span<const Value>) {
        JPK_FA_ROB();
        return Value();
    });
    register_print_routines();
}

}  // namespace tvx::invoices::ui
