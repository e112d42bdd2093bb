// Error codes of the transfer files (Error::code); the messages are the
// Polish texts the dialogs show.
#pragma once

namespace tvx::zus {

enum ErrorCode : int {
    kErrTable = 1101,    // a table could not be opened or read
    kErrValue = 1102,    // a value the file cannot hold (the message names the person and the field)
    kErrBase35 = 1103,   // a number above 1224 in the file name
    kErrFolder = 1104,   // the export folder is missing
    kErrWrite = 1105,    // the file could not be written
    kErrNoOwner = 1106,  // the company has no owner row
    kErrNoData = 1107,   // the document has nothing to hold (no pay cards)
    kErrRefused = 1108,  // the company does not fit the document (ZPA of a sole proprietor, no authorities)
    kErrSchema = 1109,   // a KEDU 5.4 document the schema refuses (or that could not be checked)
};

}  // namespace tvx::zus
