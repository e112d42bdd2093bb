// Error codes of the owners' income tax (Error::code); the messages are the
// Polish texts the screens show.
#pragma once

namespace tvx::incometax {

enum ErrorCode : int {
    kErrTable = 901,     // a table could not be opened or read (the message names it)
    kErrBusy = 902,      // a record or table is held by another workstation
    kErrNoOwner = 903,   // the owner row named is not there
    kErrMonthRow = 904,  // the owner has no monthly row for the month
};

}  // namespace tvx::incometax
