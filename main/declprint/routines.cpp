// DEKLARDRUKUJ in the routine table, and the mappers of this room.
#include "declprint/declprint.h"
#include "declprint/jpk_forms.h"
#include "print/graphic_report.h"
#include "shell/messages.h"
#include "shell/routine_registry.h"

namespace tvx::declprint {

void register_declprint_routines(std::function<print::GraphicReports*()> reports) {
    // The mappers register themselves when the first is wanted (mappers()).
    shell::register_routine("DEKLARDRUKUJ", [reports](std::span<const Value> args) {
        print::GraphicReports* r = reports ? reports() : nullptr;
        if (r == nullptr || args.empty()) {
            shell::not_available("DEKLARDRUKUJ");
            return Value();
        }
        Record input = args.size() > 2 && args[2].is_record() ? args[2].record() : Record{};
        if (args.size() > 1 && args[1].is_record())
            for (const auto& [key, value] : args[1].record()) input.set(key, value);
        if (Status st = DEKLARDRUKUJ(*r, args[0].text(), input); !st.ok()) shell::KOMUN(st.error().message);
        return Value();
    });
}

}  // namespace tvx::declprint
