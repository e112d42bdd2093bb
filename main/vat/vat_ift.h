// The IFT-1 and IFT-2 information without a screen: the data of one foreign
// person's civil-law contracts (IFT-1), the foreign taxpayers of the ledger
// entries marked for IFT-2 with their sections, and the checks of an IFT-2
// before it is printed or written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/result.h"
#include "base/value.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::vat {

inline constexpr std::string_view kMsgNoOwnerData = "Proszę wprowadzić dane właściciela firmy";

// ---- IFT-1 ---------------------------------------------------------------------

// IFT1_DANE: the "Dane" record of the person on which `prac` stands: the
// payer from the FIRMA row (upper-case names) and, for a natural person, its
// first owner (`owner`, empty when none: kMsgNoOwnerData); the amounts of the
// person's live contracts paid in the months from `from` to `to` ("P_71"
// BRUT_RAZEM, "P_72" STAW_PODA2 of the last, "P_73" PODATEK); the person;
// "KodUrzedu" of the person's office (`office_code`).
Result<Record> IFT1_DANE(const Record& firma, const Record& owner, const dbf::Table& prac, dbf::Table& umowy,
                         const Date& from, const Date& to, std::string_view office_code);
// "IFT_1R_16_" or "IFT_1_16_" + symbol + "_" + year + "_" + surname, file-name-safe.
std::string ift1_file_base(bool annual, std::string_view symbol, int year, std::string_view surname);

// ---- IFT-2 ---------------------------------------------------------------------

// IFT2_DANE: the company's live OPER rows dated within the period and marked
// IFT2 "T", one taxpayer record per contractor name and NIP (two firms of
// one name are two taxpayers): "nip", "nazwa", "poz", "D1D" .. "D9G",
// "K01" .. "K23", "P01" .. "P23", "KR", "PR", "miesiace" 12, "data_zl",
// "data_prz".  A section code outside "1".."9" is listed with no amount.
Result<List> IFT2_DANE(dbf::Table& oper, std::string_view company_key, const Date& from, const Date& to, int year);
// The tax of a section D row proposed: round0(taxable x rate / 100).
Decimal ift2_tax(const Decimal& taxable, const Decimal& rate);
// "KR" and "PR": the sums of K01..K23 and P01..P23.
void ift2_year_sums(Record& taxpayer);
// IFT2_SPRAWDZ: the first failing check's notice, nothing when all pass.
std::optional<std::string> IFT2_SPRAWDZ(const Record& taxpayer, bool annual);
// "IFT2" (+ "R") + "_" + year + "_" + from + "_" + to (YYYYMMDD), file-name-safe.
std::string ift2_file_base(bool annual, int year, const Date& from, const Date& to);

}  // namespace tvx::vat
