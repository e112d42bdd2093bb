// The persons of a company (PRAC): employees, contract workers and persons
// who are both, with their earlier employment periods (PRAC_HZ).  The tests
// the rest of the payroll asks of a person (employed in a month, under 26,
// pensioner), adding a person with its twelve pay cards, the deletion and
// hiding rules, re-hiring and the candidates of the multi-choice of
// employees.  No screen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::payroll {

// Locks a record of a shared table (or appends a locked blank record),
// waiting as the caller's screen waits; without one a single attempt is
// made (kErrBusy when it is refused).
using RecordLock = std::function<Status(dbf::Table&)>;
using AppendLock = std::function<Status(dbf::Table&)>;
// The whole table; false when the user gave up.
using TableLock = std::function<bool(dbf::Table&)>;

// An earlier employment period of a person.
struct Period {
    Date DATA_PRZY, DATA_ZWOL;
};

// What the computations read of a person.  Texts are trimmed.
struct Person {
    uint32_t recno = 0;  // the PRAC row
    int64_t ID = 0;
    int64_t REC_NO = 0;  // the person number the pay records carry
    std::string FIRMA, NAZWISKO, IMIE1, IMIE2, PLEC, STATUS, AKTYWNY, PESEL, NIP;
    std::string ODLICZENIE, OSWIAD26R, ULGAKLSRA, WNIOSTERM, PPK, JAKI_PRZEL, BANK, KONTO, DOKIDKRAJ;
    Date DATA_UR, DATA_PRZY, DATA_ZWOL;
    Decimal PPKZS1, PPKZS2, PPKPS2, KW_PRZELEW;
    std::vector<Period> periods;  // PRAC_HZ, read when asked for
};

// The current PRAC row (periods left empty).
Person read_person(const dbf::Table& prac);
// The person's PRAC_HZ periods of the company, in hiring-date order.
Result<std::vector<Period>> read_periods(dbf::Table& prac_hz, std::string_view company, int64_t person_id);

// The person number as the pay records carry it: five characters, right-aligned.
std::string person_ident(int64_t rec_no);

// An employee in the sense of the pay records: status "E" or "U".
bool is_employee(std::string_view status);

// PRAC_HZ_AKTYWNY: employed in that month of the year: the month's first day
// is not before the first day of the hiring month and, with a leaving date,
// not after the first day of the leaving month; otherwise each earlier
// period is tried the same way (both dates required).  False without a
// hiring date.
bool PRAC_HZ_AKTYWNY(const Person& p, int month, int year);

// CZYPRACOWPONIZEJ26R: year minus birth year below 26, or 26 and the month
// not after the birth month.  False without a birth date.
bool CZYPRACOWPONIZEJ26R(const Date& birth, int month, int year);
// CZYPRACOWEMERYT: the threshold is 60 for "K" and 65 otherwise; true when
// the years are over it, or equal and the month is not before the birth
// month.  False without a birth date.
bool CZYPRACOWEMERYT(std::string_view sex, const Date& birth, int month, int year);
// The age in whole calendar years on `day` (a year is counted on the
// birthday); 0 without a birth date.
int age_years(const Date& birth, const Date& day);

// PRACDOKRODZAJSTR: the text of a kind of foreign identifier ("" for an
// unknown kind).
std::string PRACDOKRODZAJSTR(std::string_view kind);
// The kinds in their order, for the list shown while the field is edited.
const std::vector<std::string>& foreign_id_kinds();

// The status texts of the list: "Etatowy", "Zlecen.", "Uniwers".
std::string status_text(std::string_view status);

// Employment dates the payroll does not store: a leaving date before the
// hiring date (kErrRefused with this text).
inline constexpr std::string_view kLeftBeforeHired = "Data zwolnienia nie może być wcześniejsza niż data przyjęcia";
std::optional<Error> employment_refusal(const Date& hired, const Date& left);

// ---- changes -------------------------------------------------------------

// Adds a person: under the table lock, REC_NO is the highest of the whole
// table plus one; the row gets the company key and the fields (name ->
// value); then twelve ETATY rows for " 1" .. "12" (`progress` is told each
// month).  Returns the new row's record number.
Result<uint32_t> person_add(dbf::Table& prac, dbf::Table& etaty, std::string_view company, const Record& fields,
                            const std::function<void(int month)>& progress = {}, const TableLock& lock = {},
                            const AppendLock& append = {});
// The fields written into the person's row under its lock; refused
// (nothing written) when the hiring and leaving dates the row would then
// hold are refused by `employment_refusal`.
Status person_change(dbf::Table& prac, uint32_t recno, const Record& fields, const RecordLock& lock = {});

// The deletion rule: refused when the person has any contract, or when the
// employment touches the tax year (allowed only with no hiring date and no
// leaving date or one before the year, or with both dates before the year).
bool person_deletable(const Person& p, bool has_contract, int year);
// True when a live UMOWY row carries the person's number.
Result<bool> person_has_contract(dbf::Table& umowy, int64_t rec_no);
// Marks the person and every ETATY, NIEOBEC, WYPLATY, ZALICZKI and PRAC_HZ
// row of it deleted, each under its record lock.  A table not given is
// passed over.
struct PersonTables {
    dbf::Table* prac = nullptr;
    dbf::Table* etaty = nullptr;
    dbf::Table* nieobec = nullptr;
    dbf::Table* wyplaty = nullptr;
    dbf::Table* zaliczki = nullptr;
    dbf::Table* prac_hz = nullptr;
};
Status person_delete(const PersonTables& t, uint32_t recno, const RecordLock& lock = {});

// Re-hiring: allowed only with both a hiring and a leaving date; the old
// pair is appended to PRAC_HZ and the new pair written into the row (a new
// pair `employment_refusal` refuses is refused before anything is written).
bool rehire_allowed(const Person& p);
Status person_rehire(dbf::Table& prac, dbf::Table& prac_hz, uint32_t recno, const Date& hired, const Date& left,
                     const RecordLock& lock = {}, const AppendLock& append = {});

// The candidates of PRACWYBIERZ: live persons of the company with status
// "E" or "U", not hidden, whose hiring month (when set) is not after the
// month and whose leaving month (when set) is not before it; in the
// table's current order.
struct Candidate {
    uint32_t recno = 0;
    int64_t REC_NO = 0;
    std::string line;  // " [ ]  " + surname + " " + first name + " " + age + " lat"
};
Result<std::vector<Candidate>> choice_candidates(dbf::Table& prac, std::string_view company, int month, int year,
                                                 const Date& today);
// The lines' marks: "X" in the bracket of a marked line.
std::string candidate_line(const Candidate& c, bool marked);

// The marks of a multi-choice: Space marks or unmarks a line; the chosen
// lines come back in the order they were marked.
class MarkOrder {
public:
    void toggle(size_t line);
    bool marked(size_t line) const;
    const std::vector<size_t>& chosen() const { return m_order; }

private:
    std::vector<size_t> m_order;
};

// Goes to the record and locks it (the lock, or one attempt).
Status lock_for_write(dbf::Table& table, uint32_t recno, const RecordLock& lock);
// The fields written into the record under its lock; the record is unlocked afterwards.
Status write_fields(dbf::Table& table, uint32_t recno, const Record& fields, const RecordLock& lock = {});

}  // namespace tvx::payroll
