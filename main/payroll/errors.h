// Error codes of the payroll (Error::code); the messages are the Polish
// texts the screens show.
#pragma once

namespace tvx::payroll {

enum ErrorCode : int {
    kErrTable = 1101,         // a table could not be opened or read (the message names it)
    kErrBusy = 1102,          // a record or table is held by another workstation
    kErrNoPerson = 1103,      // the person row named is not there
    kErrNoPayTax = 1104,      // no pay-tax row is in force on the date (the message names it)
    kErrTooWide = 1105,       // a computed amount does not fit its field (the message names it)
    kErrNotDeletable = 1106,  // the person worked for the company in the tax year or has contracts
    kErrNoCard = 1107,        // the person has no pay card for the month
    kErrWrite = 1108,         // a generated file could not be written (the message names it)
    kErrRefused = 1109,       // a value the payroll does not take (the message says which and why)
};

}  // namespace tvx::payroll
