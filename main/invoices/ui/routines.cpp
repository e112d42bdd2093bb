// The invoice screens in the program's routine table.
#include "base/xbase.h"
#include "data/company.h"
#include "data/dictionary.h"
#include "data/folder.h"
#include "dbf/dbf.h"
#include "invoices/ui/invoices_ui.h"
#include "invoices/ui/printing.h"
#include "ledger/ui/register_screens.h"
#include "print/screen_printouts.h"
#include "shell/routine_registry.h"
#include "shell/table_access.h"

namespace tvx::invoices::ui {

InvoiceScreenOptions options_from_program(const std::filesystem::path& folder) {
    InvoiceScreenOptions o;
    o.folder = folder;
    o.state = ledger::options_from_program(folder).state;
    o.PZROZRZAPF = data::PZROZRZAPF.get();
    if (const auto file = data::find_file(data::folder_or_current(folder), "firma.dbf")) {
        auto firma = dbf::Table::open(*file, {dbf::Share::Shared, dbf::Access::ReadOnly});
        const uint32_t recno = data::current_recno();
        if (firma.ok() && recno > 0 && (*firma)->go_to(recno).ok() && !(*firma)->eof())
            o.DATA2TYP = (*firma)->text("DATA2TYP").empty() ? "D" : (*firma)->text("DATA2TYP");
    }
    return o;
}

void register_invoice_routines(std::function<print::GraphicReports*()> reports) {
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
    register_print_routines();
}

}  // namespace tvx::invoices::ui
