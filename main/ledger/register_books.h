// The books a register posting writes into: the register table, the ledger
// (OPER) or the flat-rate record (EWID), the month totals (SUMA_MC), the
// settlements (ROZR), the descriptions (TRESC) and the contractors (KONTR),
// with the shared posting helpers the registers call (AKTKOL, KONTRAPP,
// WROCSTAN, ROZRAPP, ROZRDEL, the ledger ordinals).
//
// The helpers are the registers' own until the ledger room offers them;
// every call goes through this class, so that swap touches nothing else.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/month.h"
#include "base/result.h"
#include "base/value.h"
#include "ledger/books.h"
#include "ledger/errors.h"

namespace tvx::dbf {
class Table;
class Workspace;
}  // namespace tvx::dbf

namespace tvx::ledger {

// The registers report with the ledger's error codes (ledger/errors.h).
inline constexpr int kErrRegisterTable = kErrBusy;  // a table could not be opened, locked or written
inline constexpr int kErrEntry = kErrInvalid;       // an entry value its field cannot keep

// What a posting reads from the program: the current company, the working
// month and the ledger settings.
struct PostingState {
    std::string IDENT_FIR = "  1";     // company key, STR(recno, 3)
    Month MIESIAC = Month(1);          // working month; its rows keyed MIESIAC.key()
    std::string PARAM_ROK = "2024";    // tax year
    bool ZRYCZALT = false;             // flat-rate company
    std::string FIRMA_RODZNRKS = "R";  // "M": ordinals restart every month
    bool PARAM_LP = true;              // ledger ordinals kept
    std::string PARAM_KSLP = "1";      // row order: "1" day and number, "2" day and entry, "3" day and ordinal
    bool PARAM_AUT = false;            // new contractors go into the catalogue
    int LICZBA = 1;                    // the company's first ordinal
};

// Field name -> value, in the order they are written.
using Fields = std::vector<std::pair<std::string, Value>>;
// Sets a field of the list (added when missing).
void set_field(Fields& fields, std::string_view name, Value value);
// The value of a field of the list, nil when missing.
const Value& field_of(const Fields& fields, std::string_view name);

// DAYM: the last day of the month of the tax year, two characters.
std::string DAYM(const PostingState& state, Month month);

// Column of the ledger or record as a number (trimmed text), 0 for none.
int column_number(std::string_view column);

// Changes of the month totals collected during one posting, written under
// one record lock per month.
// Months in the order of the tax year, as the change keeps them.
struct MonthOrder {
    bool operator()(Month a, Month b) const { return a.number() < b.number(); }
};
struct TotalsChange {
    std::map<Month, std::map<std::string, Decimal>, MonthOrder> fields;  // month -> field -> amount
    std::map<Month, int, MonthOrder> positions;                          // month -> POZYCJE change
    // AKTKOL(sign, column, amount) in `month`.
    void aktkol(Month month, int sign, std::string_view column, const Decimal& amount, bool flat_rate);
};

class RegisterBooks {
public:
    // OPENOPER: opens ROZR, TRESC, KONTR, SUMA_MC, the ledger table of the
    // company's kind and the document table ("REJS" or "REJZ") shared with
    // their indexes, in `workspace` under their names (tables already open
    // there are used as they are).  The document table is left current.
    // With Access::Exclusive (a bulk posting that holds the folder alone:
    // the company conversion, a benchmark) the tables are opened
    // exclusively, and their indexes reach the disk when they are closed.
    enum class Access { Shared, Exclusive };
    static Result<std::unique_ptr<RegisterBooks>> OPENOPER(dbf::Workspace& workspace,
                                                           const std::filesystem::path& folder,
                                                           std::string_view document_table, PostingState state,
                                                           Access access = Access::Shared);
    ~RegisterBooks();

    PostingState& state() { return m_state; }
    const PostingState& state() const { return m_state; }
    dbf::Table& doc() { return *m_doc; }
    dbf::Table& ledger() { return *m_ledger; }
    dbf::Table& totals() { return *m_totals; }
    dbf::Table& settlements() { return *m_settlements; }
    dbf::Table& descriptions() { return *m_descriptions; }
    dbf::Table& contractors() { return *m_contractors; }
    // The open books the register's tables belong to (the contractor lookup works on them).
    Books& books() { return *m_books; }
    const std::string& doc_name() const { return m_doc_name; }

    // Every write of one document goes through one transaction of the
    // ledger's Posting: begin() opens it, commit() confirms it, and one that
    // is not confirmed is undone (rollback(), also at the end of the scope of
    // a Transaction).  A helper called outside a transaction makes its own.
    Status begin();
    Status commit();
    void rollback();
    struct Transaction {
        RegisterBooks& books;
        ~Transaction() { books.rollback(); }
    };

    // ZAMSUM1 for any month of the company: true when SUMA_MC marks it closed.
    Result<bool> month_closed(Month month);
    // Locks the month-total rows a posting will change, in the ledger's lock
    // order (before the document tables); a closed month is refused.
    // A month left empty (no booking month) is passed over.
    Status lock_months(const std::vector<Month>& months);
    // Writes the collected changes of the month totals.
    Status apply(const TotalsChange& change);

    // KONTRAPP: adds the contractor to the catalogue when PARAM_AUT is on,
    // the name is not empty and no row has the same first 15 characters of
    // name and address.
    Status KONTRAPP(std::string_view name, std::string_view address, std::string_view nip, std::string_view export_flag,
                    std::string_view ue, std::string_view kraj);
    // Adds `delta` to the STAN of the description `text` names, by the
    // ledger's rule (find_description).  WROCSTAN is this call with the old
    // description and the negated old amount.
    Status add_to_description(std::string_view text, const Decimal& delta);

    // ROZRAPP: one settlements row.
    struct Settlement {
        std::string source, kind, nip, number;
        Date booking, document, due;
        Decimal days;
        uint32_t recno = 0;
        Decimal amount, vat;
        std::string text;
    };
    Status ROZRAPP(const Settlement& row);
    // ROZRDEL: removes every settlements row of the source row.
    Status ROZRDEL(std::string_view source, uint32_t recno);

    // Ledger rows (OPER of a book company, EWID of a flat-rate one).
    // The company's row of `month` numbered exactly `number`, 0 when none.
    Result<uint32_t> find_numbered(Month month, std::string_view number);
    // The live row linked to register row `recno` through REJZID whose number
    // begins with `prefix`, 0 when none.
    Result<uint32_t> find_linked(uint32_t recno, std::string_view prefix);
    // Adds a row of the company with the fields (FIRMA, DEL set here) and
    // numbers it as a new row.  Returns its record number.
    Result<uint32_t> add_row(const Fields& fields);
    // Writes fields of an existing row; with `moved` its ordinal follows its
    // new place.
    Status rewrite_row(uint32_t recno, const Fields& fields, bool moved);
    // Removes a row (delete mark) and closes up the ordinals behind it.
    Status remove_row(uint32_t recno);

    // Writes fields of a row of `table`.
    Status write_fields(dbf::Table& table, uint32_t recno, const Fields& fields);
    // Another table of the data folder in the same workspace (opened shared
    // with its index files when not open yet), for postings that write more
    // than the register (the invoices' headers, lines and counters).
    Result<dbf::Table*> table(std::string_view alias);
    // Inside the transaction: the current record of `table`, locked (and
    // read again) until commit or rollback; the whole table likewise.
    Status lock_record(dbf::Table& table);
    Status lock_table(dbf::Table& table);
    // A new row of `table` by the record-reuse rule with the fields.
    Result<uint32_t> append_fields(dbf::Table& table, const Fields& fields);

private:
    RegisterBooks() = default;
    void sync();
    template <class Work>
    Status with_posting(Work work);

    PostingState m_state;
    std::string m_doc_name;
    std::unique_ptr<Books> m_books;
    std::unique_ptr<Posting> m_posting;
    dbf::Table* m_doc = nullptr;
    // The tables OPENOPER opened, kept from then on.
    dbf::Table* m_totals = nullptr;
    dbf::Table* m_settlements = nullptr;
    dbf::Table* m_descriptions = nullptr;
    dbf::Table* m_contractors = nullptr;
    dbf::Table* m_ledger = nullptr;
};

}  // namespace tvx::ledger
