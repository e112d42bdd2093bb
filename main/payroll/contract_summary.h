// UMOWYSUM, the summary of contracts and other payouts for a date range:
// the persons chosen by a surname prefix, their contracts in the order of
// the chosen date (contract or payout) inside the range, of one type or all;
// the 130-column text with the person and period sums, and the data of the
// graphic form "frf/umowy.frf".  The ordering is the run's own (in memory),
// so the contracts table is never opened exclusively.  No screen.
#pragma once

#include <array>
#include <cstdint>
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

// UMOWYSUMKODUJTYTUL: the letter a stored title prints as.
std::string UMOWYSUMKODUJTYTUL(std::string_view tytul);
// The description of a filter letter ("*" every type) and the title it keeps
// ("" for all); false for a letter that is not one of "*AZPICEFSROD".
bool contract_filter(char letter, std::string& description, std::string& tytul);

struct SummaryChoice {
    Date from, to;
    std::string surname, first_name;  // upper case, as typed
    int dates = 1;                    // 1 the contract date first, 2 the payout date
    char type = '*';
};

struct SummaryContract {
    std::string letter, NUMER;
    Date date1, date2;
    bool PPK = false;
    // Line 1: BRUT_RAZEM, KOSZT, DOCHOD, WAR_PUZ, PODATEK, POTRACENIA, DO_WYPLATY.
    std::array<Decimal, 7> first{};
    // Line 2: WAR_PUE, WAR_PUR, WAR_PUC, WAR_PSUM, WAR_FUE, WAR_FUR, WAR_FUW,
    // the payer's sum, WAR_FFP, WAR_FFG, the funds, the total.
    std::array<Decimal, 12> second{};
    Record data;  // the graphic form's keys
};
struct SummaryPerson {
    int64_t recno = 0;
    std::string NAZWISKO, IMIE1, IMIE2;
    std::vector<SummaryContract> contracts;
};
struct ContractSummary {
    std::string description;
    std::vector<SummaryPerson> persons;
    bool any = false;  // a matching person or any contract of the company
};
Result<ContractSummary> gather_contract_summary(dbf::Table& prac, dbf::Table& umowy, std::string_view company,
                                                const SummaryChoice& c);

std::vector<std::string> UMOWYSUM_text(const ContractSummary& s, const SummaryChoice& c, std::string_view symbol);
Record UMOWYSUM_data(const ContractSummary& s, const SummaryChoice& c, std::string_view symbol);

}  // namespace tvx::payroll
