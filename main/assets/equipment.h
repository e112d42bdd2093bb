// The equipment register (WYPOSAZ): items bought, the ledger position they
// were booked under and their liquidation, with the register printout of all
// years (EWIDWYPW) and the month's printout (WYPOS).  No screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/printouts.h"
#include "base/date.h"
#include "base/decimal.h"
#include "base/month.h"
#include "base/result.h"
#include "ledger/books.h"

namespace tvx::dbf {
class Table;
}

namespace tvx::assets {

struct EquipmentItem {
    uint32_t recno = 0;
    std::string ROK, MC, DZIEN;  // MC and DZIEN right-aligned (" 5")
    std::string NUMER, NAZWA;
    Decimal CENA, POZYCJA;
    Date DATAKAS;
    std::string PRZYCZYNA;

    static EquipmentItem of(const dbf::Table& wyposaz);
    // "2025.03.07": the stored parts with their blanks as zeros.
    std::string date_text() const;
};

// The day as stored (" 5"): a blank day is today's; a day outside 1 to the
// days of the month is kErrInvalid.
Result<std::string> equipment_day(std::string_view typed, int year, Month month, const Date& today);
// The checks of an item: year of 4 digits, month 1 to 12, day within it.
Status check_equipment(const EquipmentItem& item);
// Writes the item (a new one when recno is 0) with its month and day
// right-aligned, the number in capitals and the name's first letter as a
// capital.  Returns its record.
Result<uint32_t> equipment_save(ledger::Books& books, EquipmentItem item);
Status equipment_delete(ledger::Books& books, uint32_t recno);
// The company's items in date and number order; of one year, and of its
// month, when given.
Result<std::vector<EquipmentItem>> equipment_rows(ledger::Books& books, std::string_view rok = {},
                                                  std::optional<Month> month = std::nullopt);

// EWIDWYPW: the register of all years, numbered from `first_ordinal`, a
// page of max(1, lines_per_page - 5) items under each heading; empty when
// there is no item.
std::vector<std::string> EWIDWYPW(const std::vector<EquipmentItem>& items, int first_ordinal, int lines_per_page,
                                  const PrintHeader& header);
// WYPOS: the items of a month, made at `now`; empty when there is none.
std::vector<std::string> WYPOS(const std::vector<EquipmentItem>& items, Month month, int year, const DateTime& now,
                               const PrintHeader& header);

}  // namespace tvx::assets
