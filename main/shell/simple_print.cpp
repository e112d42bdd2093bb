#include "shell/simple_print.h"

namespace tvx::shell {
namespace {

SimplePrint& installed() {
    static SimplePrint print;
    return print;
}

}  // namespace

void set_simple_print(SimplePrint print) { installed() = std::move(print); }

bool simple_print_offered() { return static_cast<bool>(installed()); }

void WYDRUKPROSTY(const Value& text, std::string_view title) {
    if (!text.is_text() || text.text().empty() || !installed()) return;
    // A copy, so a printout that installs another printer meanwhile is safe.
    const SimplePrint print = installed();
    print(text.text(), std::string(title));
}

}  // namespace tvx::shell
