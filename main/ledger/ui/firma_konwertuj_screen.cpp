// The conversion's screen: the box of the company list's key K.
#include "base/xbase.h"
#include "ledger/firma_konwertuj.h"
#include "ledger/ui/register_screens.h"
#include "screen/get.h"
#include "screen/screen.h"
#include "shell/colours.h"
#include "shell/messages.h"
#include "shell/say.h"
#include "shell/screen_guards.h"

namespace tvx::ledger {

// The plan is proposed first, then edited in the box, then carried out. A refused proposal and Esc
// both end with the default Status, so a caller gets an error from here for a failed conversion
// but not for one that was never started.
Status FIRMA_KONWERTUJ(const std::filesystem::path& folder, uint32_t company, std::string_view year) {
    auto proposal = FIRMA_KONWERTUJ_PROPOZYCJA(folder, company);
    if (!proposal.ok()) {
        shell::KOMUN(proposal.error().message);
        return {};
    }
    auto& scr = screen::current();
    auto saved = shell::ScopedRegion::whole_screen();
    shell::ScopedColour old(shell::COLDLG());
    scr.box(8, 10, 13, 70, screen::kBoxDouble);
    scr.fill(9, 11, 12, 69, U' ', scr.standard());
    shell::say(8, 40 - static_cast<int>(LEN(proposal->title)) / 2, proposal->title);
    shell::say(10, 12, "Nowy symbol firmy:");
    shell::say(11, 12,
               proposal->to_ledger ? "Domyślna kolumna księgi dla sprzedaży (7,8):"
                                   : "Domyślna kolumna ewidencji dla sprzedaży (5-13):");
    Value symbol = PADR(proposal->plan.symbol, 10);
    Value column = PADL(proposal->plan.column, 2);
    screen::GetList gets;
    // The typed symbol is tried on a copy, so the proposal changes only after the read is
    // confirmed. The two refusals about the symbol hold the cursor here; another refusal lets the
    // field pass. They are matched by their full text, so a reworded message would stop holding
    // the field.
    gets.add(10, 31, symbol, "@!").valid([&](screen::Get& g) {
        ConversionProposal probe = *proposal;
        probe.plan.symbol = g.value().text();
        const std::string refusal = FIRMA_KONWERTUJ_SPRAWDZ(folder, probe);
        if (refusal == "Taki symbol już istnieje" || refusal == "Podaj nowy symbol firmy") {
            shell::KOM(3, 0, refusal);
            return false;
        }
        return true;
    });
    gets.add(11, 62, column, "99").valid([&](screen::Get& g) {
        // With to_ledger, 7 passes and 9 is refused; otherwise 9 passes and 4 is refused.
        const int c = column_number(g.value().text());
        return proposal->to_ledger ? (c == 7 || c == 8) : (c >= 5 && c <= 13);
    });
    const auto r = screen::read(gets);
    if (r.escaped) {
        return {};
    }
    proposal->plan.symbol = ALLTRIM(symbol.text());
    proposal->plan.column = ALLTRIM(column.text());
    scr.fill(9, 11, 12, 69, U' ', scr.standard());
    shell::say(9, 12, "Konwersja... proszę czekać...");
    auto done = FIRMA_KONWERTUJ_WYKONAJ(folder, company, *proposal, year, [&](std::string_view line) {
        // Lines beginning with "Zapisano" overwrite row 11 and the others row 10, padded to 56 so
        // that a shorter line wipes a longer one.
        const bool counter = line.rfind("Zapisano", 0) == 0;
        shell::say(counter ? 11 : 10, 12, PADR(line, 56));
        scr.flush();
    });
    // The screen is put back before the outcome is examined, so either message appears over the
    // caller's picture.
    old.restore();
    saved.restore();
    if (!done.ok()) {
        shell::KOMUN(done.error().message);
        return std::move(done).error();
    }
    shell::KOMUN("Konwersja zakończona");
    return {};
}

}  // namespace tvx::ledger
