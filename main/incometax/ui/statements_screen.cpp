// RPIT_5 and ZEZPIT_5 through the text print engine.
#include "base/xbase.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "incometax/statements.h"
#include "incometax/ui/advance_internal.h"
#include "print/text_print.h"
#include "shell/messages.h"
#include "shell/working_month.h"

namespace tvx::incometax::ui {

// Prints one of two income tax statements for an owner: it fills a context from the row, the
// working month and the year, has the lines built, and sends them to the print engine between a
// start marker naming the routine and an end marker. Any routine other than ZEZPIT_5 gets the
// RPIT_5 lines.
void statement(std::string_view routine, const AdvanceLists& a, const dbf::Table& spolka, const OwnerIdentity& id,
               bool quarterly) {
    StatementContext c;
    c.lists = &a;
    c.id = id;
    c.linear = spolka.text("SPOSOB") == "L";
    c.quarterly = quarterly;
    c.month = shell::working_month_number();
    c.year = data::PARAM_ROK.get();
    c.P4 = statement_period(c.month, quarterly, c.year);
    // The lines are made whole before the first one goes out.
    const std::vector<std::string> lines = routine == "ZEZPIT_5" ? ZEZPIT_5_lines(c) : RPIT_5_lines(c);
    print::ReportVars v;
    v.PRAWA = 80;
    v.SZEROKOSC = 80;
    const Status s = print::print_block([&]() -> Status {
        // TRYV leaves the block at the first failure, so no later line and no end marker is sent.
        TRYV(print::MON_DRK(v, std::string(print::kStartMarker) + std::string(routine)));
        for (const std::string& line : lines) TRYV(print::MON_DRK(v, line));
        return print::MON_DRK(v, print::kEndMarker);
    });
    if (!s.ok()) shell::KOMUN(" Wydruk " + std::string(routine) + " przerwany: " + s.error().message + " ");
}

}  // namespace tvx::incometax::ui
