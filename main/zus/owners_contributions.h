// The owners' contributions printout: the year's social-insurance and
// health contributions of one owner as its monthly rows of DANE_MC hold
// them, as the data of "frf/wykzuswl.frf".  No screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/value.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::zus {

// The owner key of DANE_MC: the owner's SPOLKA record number in five characters.
std::string owner_key(uint32_t spolka_recno);

// The report data: "pozycje" (one record a live row of the owner, in month
// order), "firma", "nazwisko", "rok" and "uzytkownik".  `dane_mc` is read
// in its "dane_mc" order when it has it, else whole.
Result<Record> WLASCICIEL_SKLADKIZUS_dane(dbf::Table& dane_mc, uint32_t spolka_recno, std::string_view company_name,
                                          std::string_view owner_name, std::string_view year, std::string_view user);

}  // namespace tvx::zus
