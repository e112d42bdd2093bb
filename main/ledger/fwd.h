// The names of the ledger's books and records, for the headers of other
// rooms that only pass them on (by reference, or as a function's result).
#pragma once

namespace tvx::ledger {

class Books;
class RegisterBooks;
struct PostingState;
struct ImportedDocument;
struct RecordCompany;

}  // namespace tvx::ledger
