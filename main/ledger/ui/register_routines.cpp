// The registers' screens as routines of the program's menus.
#include "base/xbase.h"
#include "data/company.h"
#include "data/folder.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "ledger/firma_konwertuj.h"
#include "ledger/ui/ledger_ui.h"
#include "shell/table_access.h"
#include "ledger/ui/register_screens.h"
#include "shell/routine_registry.h"
#include "shell/working_month.h"
#include "vat/ui/vat_tables_screen.h"

namespace tvx::ledger {

// Gathers what the register screens start from and plugs those screens, the VAT tables and the
// company conversion into the menus. The sales and purchase screens get a new
// RegisterScreenOptions on each call, so a setting or working month changed in between counts at
// the next opening. Settings come first, then the current FIRMA row; when that row cannot be
// reached, its values stay at their defaults.
RegisterScreenOptions options_from_program(const std::filesystem::path& folder) {
    RegisterScreenOptions o;
    o.folder = folder;
    PostingState& s = o.state;
    s.IDENT_FIR = data::IDENT_FIR.get();
    s.MIESIAC = shell::working_month().month;
    s.PARAM_ROK = data::PARAM_ROK.get();
    s.ZRYCZALT = data::ZRYCZALT.get() == "T";
    s.FIRMA_RODZNRKS = data::FIRMA_RODZNRKS.get();
    s.PARAM_LP = data::PARAM_LP.get() == "T";
    s.PARAM_KSLP = data::PARAM_KSLP.get().empty() ? "1" : data::PARAM_KSLP.get();
    s.PARAM_AUT = data::PARAM_AUT.get() == "T";
    o.DETALISTA = data::DETALISTA.get() == "T";
    o.PZROZRZAPS = data::PZROZRZAPS.get();
    o.PZROZRZAPZ = data::PZROZRZAPZ.get();
    // LPSTART and the company values the purchase screen reads at its start.
    if (const auto file = data::find_file(data::folder_or_current(folder), "firma.dbf")) {
        auto firma = dbf::Table::open(*file, {dbf::Share::Shared, dbf::Access::ReadOnly});
        const uint32_t recno = data::current_recno();
        // The open is tested before the table is touched, and a record number of 0 means there is
        // no current company. The move can succeed and still stand past the last row, hence the
        // eof test before a field is read.
        if (firma.ok() && recno > 0 && (*firma)->go_to(recno).ok() && !(*firma)->eof()) {
            // The first ordinal is at least 1: a stored 0 gives 1, while 250 stays 250.
            if (s.PARAM_LP) s.LICZBA = std::max<int>(1, static_cast<int>((*firma)->number("LICZBA").to_int()));
            // STRUSPROB may be a numeric or a character field; both end up as text.
            o.STRUSPROB = (*firma)->get("STRUSPROB").is_number() ? (*firma)->number("STRUSPROB").to_string()
                                                                 : (*firma)->text("STRUSPROB");
            o.PARADATAKS = (*firma)->text("DATAKS");
        }
    }
    return o;
}

// Screens are handed the session, but routines get only arguments, so theirs ask the shell for the
// folder when they run, not when they are registered.
void register_register_routines() {
    auto folder = [] { return shell::session().folder; };
    ui::register_screen("KREJS", [](data::Session& session) { (void)KREJS(options_from_program(session.folder)); });
    ui::register_screen("KREJZ", [](data::Session& session) { (void)KREJZ(options_from_program(session.folder)); });
    shell::register_routine("KREJS", [folder](std::span<const Value>) {
        (void)KREJS(options_from_program(folder()));
        return Value();
    });
    shell::register_routine("KREJZ", [folder](std::span<const Value>) {
        (void)KREJZ(options_from_program(folder()));
        return Value();
    });
    shell::register_routine("TAB_VAT", [folder](std::span<const Value>) {
        (void)vat::TAB_VAT(folder());
        return Value();
    });
    shell::register_routine("TAB_VATUE", [folder](std::span<const Value>) {
        (void)vat::TAB_VATUE(folder());
        return Value();
    });
    shell::register_routine("FIRMA_KONWERTUJ", [folder](std::span<const Value> args) {
        const uint32_t company =
            args.empty() ? data::current_recno() : static_cast<uint32_t>(args[0].number().to_int());
        (void)FIRMA_KONWERTUJ(folder(), company, data::PARAM_ROK.get());
        return Value();
    });
}

}  // namespace tvx::ledger
