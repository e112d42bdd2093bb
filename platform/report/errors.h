// Error codes of the report engine (Error::code); messages are Polish.
#pragma once

namespace tvx::report {

enum ErrorCode : int {
    kErrNoTemplate = 1,   // the template file does not exist
    kErrTemplate = 2,     // the template cannot be read or is not valid
    kErrExpression = 3,   // an expression does not compile or cannot be evaluated
    kErrData = 4,         // a value or dataset the engine cannot take
    kErrRender = 5,       // the PDF cannot be written
    kErrNotPrepared = 6,  // an operation needs a prepared report
};

}  // namespace tvx::report
