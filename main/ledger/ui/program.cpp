// The program-wide values the screens hand to the postings, and the notices
// a posting shows while another workstation holds a table.
//
#include <map>
#include <string>

#include "base/vars.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/folder.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "ledger/ui/ledger_ui.h"
#include "screen/screen.h"
#include "shell/drawing.h"
#include "shell/messages.h"
#include "ledger/ui/oper_internal.h"
#include "shell/working_month.h"

namespace tvx::ledger::ui {
namespace {

// The map is built on the first call, so screens may register before any other code has touched
// it. The transparent comparison lets run_screen search by string_view without making a string.
std::map<std::string, ScreenRoutine, std::less<>>& registered_screens() {
    static std::map<std::string, ScreenRoutine, std::less<>> s;
    return s;
}

// The fallback serves when the variable is not text or holds only blanks. A value that passes is
// returned as stored, with its trailing blanks.
std::string text_or(std::string_view name, std::string fallback) {
    const Value& v = VarStore::global().get(name);
    return v.is_text() && !RTRIM(v.text()).empty() ? v.text() : std::move(fallback);
}

}  // namespace

// Registering a name a second time replaces the earlier routine.
void register_screen(std::string_view name, ScreenRoutine screen) {
    registered_screens()[std::string(name)] = std::move(screen);
}

// Runs a registered screen, or tells that it is not there yet.
bool run_screen(std::string_view name, data::Session& session) {
    auto it = registered_screens().find(name);
    // A name registered with an empty routine is treated as missing too, so the call below is not
    // made on an empty one.
    if (it == registered_screens().end() || !it->second) {
        shell::KOM(0, 0, "Funkcja nie jest jeszcze dostępna (" + std::string(name) + ")");
        return false;
    }
    it->second(session);
    return true;
}

// Notes the aliases already open, so that the destructor can close what was opened since and leave
// the caller's tables alone.
ScreenTables::ScreenTables(dbf::Workspace& ws) : m_ws(ws) {
    for (int a = 1; a <= dbf::Workspace::kMaxAreas; ++a)
        if (m_ws.table(a)) m_before.insert(m_ws.alias(a));
}

// Tables are matched by alias, not by area number: one reopened under an alias noted earlier stays
// open even if it now sits in another area.
ScreenTables::~ScreenTables() {
    for (int a = 1; a <= dbf::Workspace::kMaxAreas; ++a)
        if (m_ws.table(a) && !m_before.count(m_ws.alias(a))) m_ws.close(a);
}

void center(int row, std::string_view text) { shell::CENTER(row, text); }

Context program_context() {
    Context c;
    // An empty identifier becomes "  0", which LPSTART reads as 0 and turns down as being below
    // record 1.
    c.IDENT_FIR = data::IDENT_FIR.get().empty() ? "  0" : data::IDENT_FIR.get();
    c.MIESIAC = shell::working_month().month;
    c.PARAM_ROK = data::PARAM_ROK.get();
    c.PARAM_LP = text_or("PARAM_LP", "N");
    c.PARAM_KSLP = text_or("PARAM_KSLP", "1");
    c.PARAM_AUT = text_or("PARAM_AUT", "T");
    c.FIRMA_RODZNRKS = data::FIRMA_RODZNRKS.get();
    c.PZROZRZAPK = data::PZROZRZAPK.get();
    c.ZRYCZALT = data::ZRYCZALT.get();
    c.ZVAT = data::ZVAT.get();
    // Answers false once the last key is Esc, unlike the lock wait below.
    c.waits.open = [](std::string_view table) {
        shell::KOMUN("Proszę czekać na dostęp do zbioru " + std::string(table));
        return screen::current().last_key() != screen::K_ESC;
    };
    // Locks are waited for whatever key is pressed, as the program does.
    c.waits.lock = [](std::string_view notice) {
        shell::KOMUN(notice);
        return true;
    };
    c.waits.quiet_tries = kScreenQuietTries;
    return c;
}

// Takes LICZBA from the company's row in firma.dbf. Every early return leaves the context as it
// was.
void LPSTART(data::Session& session, Context& ctx) {
    if (ctx.PARAM_LP != "T") return;
    const auto file = data::find_file(data::folder_or_current(session.folder), "firma.dbf");
    if (!file) return;
    auto t = dbf::Table::open(*file);
    if (!t.ok()) return;
    // The identifier doubles as the record number: "  7" leads to record 7. The range is checked
    // before the cast, since a negative number would turn into a huge unsigned one.
    const auto n = VAL(ctx.IDENT_FIR).to_int();
    if (n < 1 || n > (*t)->reccount() || !(*t)->go_to(static_cast<uint32_t>(n)).ok()) return;
    const Decimal liczba = (*t)->number("LICZBA");
    // Zero or a negative number does not replace the value already in the context.
    if (liczba > Decimal(0)) ctx.LICZBA = liczba;
}

}  // namespace tvx::ledger::ui
