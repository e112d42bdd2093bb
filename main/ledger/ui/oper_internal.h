// Pieces the ledger screens share inside this room.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/decimal.h"
#include "data/dictionary.h"
#include "ledger/books.h"
#include "ledger/ui/screen_common.h"
#include "screen/get.h"
#include "shell/say.h"

namespace tvx::ledger::ui {

// The tables a screen opens in the session's work areas are closed again
// when it ends; those open before stay.
class ScreenTables {
public:
    explicit ScreenTables(dbf::Workspace& ws);
    ~ScreenTables();
    ScreenTables(const ScreenTables&) = delete;
    ScreenTables& operator=(const ScreenTables&) = delete;

private:
    dbf::Workspace& m_ws;
    std::set<std::string> m_before;
};

// One of the program's own texts at (row, col) (shell/say.h); centred on
// a row by `center` and as the row-24 hint by `screens::hint`
// (screen_common.h).
using shell::say;

// The VAT rates A to D in force on the working month's first day.
std::array<int, 4> month_rates(const Context& ctx);
// A day of the working month typed in a "99" field: blank is today's; a day
// outside the month (1 to `last_day`) is cleared and refused.
bool valid_day(screen::Get& g, int last_day);

// Runs a screen another room registered; without one the notice that it is
// not available yet.  True when it ran.
bool run_screen(std::string_view name, data::Session& session);

// POLEPALIWO: the fuel-cost box over the field being edited (its value the
// starting net value of a VAT company, else the gross value); the amount
// for the ledger, nothing after Esc.
std::optional<Decimal> POLEPALIWO(const Decimal& value, bool vat_company);

// ZAPLACONO: the payment-state chooser; ZZAPLATA "1", "2" or "3" and the
// amount paid ZKWOTA (only for "2"); nothing after Esc.
struct PaymentState {
    std::string ZZAPLATA;
    Decimal ZKWOTA;
};
// `start` is the state the light bar starts on (1 to 3); `label` the
// amount's caption (the record writes it "Zaplacono"); `row` the bar's row
// (the amount is asked two rows below).  The rows are given back.
std::optional<PaymentState> ZAPLACONO(int start = 1, std::string_view label = "Zapłacono", int row = 12);

}  // namespace tvx::ledger::ui
