// The flat-rate record's screens: the entry screen RYCZ of the booking menu
// and the month's printouts EWID_DR16ROB (text, graphic, JPK_EWP hand-over,
// spreadsheet) of the monthly working menu.
#pragma once

#include "data/dictionary.h"
#include "ledger/record_printouts.h"

namespace tvx::ledger::ui {

// The rates and labels of the record's revenue fields from the flat-rate
// settings of the tax year (STAW_...).
RecordRates program_rates();

// RYCZ: the record of the working month of the current company.
void RYCZ(data::Session& session);
// EWID_DR16ROB: the month's printouts.
void EWID_DR16ROB(data::Session& session);

}  // namespace tvx::ledger::ui
