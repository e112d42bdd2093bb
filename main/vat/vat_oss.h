// The one-stop-shop register and the VIU-DO return without a screen: the
// register's row records, their sums by country, supply kind and rate, the
// corrections of earlier quarters, the sections of the return and its
// record, and the changes of a register or correction row (each under its
// record lock).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "vat/vat_return.h"

namespace tvx::vat {

enum OssErrorCode : int {
    kErrOssTable = 821,  // OSSREJ or VIUDOKOR could not be read or written
};

// The register row record of the current OSSREJ row ("data", "dzien",
// "nrdok", "towar", "kraj", "stawkard", "stawkardp" ...), texts trimmed.
Record oss_row_record(const dbf::Table& ossrej, int year);
// REJESTROSSDANE: the company's rows of the month (true) or of the month's
// quarter (false), in key order.
Result<List> REJESTROSSDANE(dbf::Table& ossrej, std::string_view company_key, int month, bool monthly, int year);
// REJESTROSSDANESUM: country -> supply kind -> rate -> sums ("nettoeur",
// "vateur", "nettopln", "nettozw", "vatzw", "stawkard", "stawkardp"); with
// `only_c2` the rows of section "3" are left out.
Record REJESTROSSDANESUM(const List& rows, bool only_c2);
// REJESTROSSDANESUMRAP: the sums as a list of records for the summary printout.
List REJESTROSSDANESUMRAP(const Record& sums);
// OSSSEKCJAC3DANE: country -> the rows of section "3".
Record OSSSEKCJAC3DANE(const List& rows);
// OSSKOREKTYVIU_DODANE: country -> {"rok", "kwartal", "kwota"} of the quarter.
Result<Record> OSSKOREKTYVIU_DODANE(dbf::Table& viudokor, std::string_view company_key, int quarter);
// OSSSEKCJAC6DANE: country -> tax due (all rows of both sections and all
// corrections); `total` the sum of the positive balances, since a state
// refunds a negative balance itself and never sets it off against another.
Record OSSSEKCJAC6DANE(const List& rows, const Record& corrections, Decimal& total);

// What the return's dialog gives besides the rows.
struct ViudoDialog {
    std::string cel = "D";  // "D" declaration, "R" working version
    Date filled, from, to;
};
// The VIU-DO record of the quarter; `firma` the company identification.
Record viudo_record(const List& rows, const Record& corrections, const Record& firma, const ViudoDialog& d,
                    std::string_view year, int quarter, std::string_view office);
// "VIUDO_" + year + "_" + quarter + "KW", made file-name-safe.
std::string viudo_file_base(std::string_view year, int quarter);

// ---- entry ---------------------------------------------------------------------

// A day of the month: 1 to the month's length.
bool oss_day_valid(int day, int month, int year);
// The rate proposed for a country's rates {"a", "b", "c", "d"}: "P" the
// basic rate A; "O" the non-zero of B, C, D (several: the choices, with
// their letters).
struct RateProposal {
    std::optional<Decimal> rate;
    std::vector<std::pair<char, Decimal>> choices;
};
RateProposal oss_rate_proposal(const Record& rates, std::string_view kind);
// The tax and the PLN net proposed: round2(net x rate / 100), round2(net x kurs).
Decimal oss_tax(const Decimal& net, const Decimal& rate);
Decimal oss_pln(const Decimal& net, const Decimal& kurs);
// KRAJDZ: an EU country code on a section "3" row, blank on "2"; the
// refusal's text, nothing when it is right.
std::optional<std::string> oss_establishment_check(std::string_view section, std::string_view country);

// A register row written (new when recno is 0) with the fields of `fields`
// (upper-case names), the company and the month set; returns its number.
Result<uint32_t> oss_write_row(dbf::Table& ossrej, uint32_t recno, const Record& fields, std::string_view company_key,
                               int month, const RecordLock& lock = {});
// A row removed with the table engine's delete mark under its lock.
Status oss_delete_row(dbf::Table& table, uint32_t recno, const RecordLock& lock = {});
// A correction row written (new when recno is 0).
Result<uint32_t> viudokor_write_row(dbf::Table& viudokor, uint32_t recno, const Record& fields,
                                    std::string_view company_key, int quarter, const RecordLock& lock = {});

}  // namespace tvx::vat
