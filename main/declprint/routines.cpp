// DEKLARDRUKUJ in the routine table, and the mappers of this room.
#include "declprint/declprint.h"
#include "print/graphic_report.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"

namespace tvx::declprint {

void register_declprint_routines(std::function<print::GraphicReports*()> reports) {
    register_payer_mappers();
    register_pit11_mappers();
    register_eu_mappers();
    shell::register_routine("DEKLARDRUKUJ", [reports](std::span<const Value> args) {
        print::GraphicReports* r = reports ? reports() : nullptr;
        if (r == nullptr || args.empty()) {
            shell::not_available("DEKLARDRUKUJ");
            return Value();
        }
        const Record input = args.size() > 1 && args[1].is_record() ? args[1].record() : Record{};
        if (Status st = DEKLARDRUKUJ(*r, args[0].text(), input); !st.ok()) shell::KOMUN(st.error().message);
        return Value();
    });
}

}  // namespace tvx::declprint
