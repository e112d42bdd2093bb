// The text forms of the register printouts.
#include "books/ui/books_ui.h"
#include "shell/routine_registry.h"

namespace tvx::books::ui {

void text_register(int item, std::string_view, const RegisterOptions&, const SalesFilter*) {
    static constexpr std::string_view kMembers[] = {"", "REJZST", "REJZPZ", "REJZS", "", "REJS", "REJSKNEW", "REJSZUE"};
    shell::not_available(item >= 1 && item <= 7 ? kMembers[item] : "REJS");
}

}  // namespace tvx::books::ui
