// The write-offs of one month over the company's cards.
#include "assets/assets.h"
#include "assets/tables.h"
#include "base/xbase.h"
#include "dbf/dbf.h"

namespace tvx::assets {

// Walks the cards in the order card_list gives them and looks up each card's plan row for the year
// in AMORT. An empty month returns an empty result before a card is read, because the field choice
// below needs a number from 1 to 12.
Result<MonthWriteOffs> month_write_offs(ledger::Books& books, int year, Month month, const Record* filter) {
    TRYV(open_asset_tables(books));
    dbf::Table& kartst = *TRY(books.table("KARTST"));
    dbf::Table& amort = *TRY(books.table("AMORT"));
    TRYV(amort.set_order(1));
    const std::string rok = STR(Decimal(year), 4);
    MonthWriteOffs out;
    if (month.empty()) return out;
    static const char* const kMonths[12] = {"MC01", "MC02", "MC03", "MC04", "MC05", "MC06",
                                            "MC07", "MC08", "MC09", "MC10", "MC11", "MC12"};
    const int month_field = amort.field_index(kMonths[month.number() - 1]);
    for (uint32_t recno : TRY(card_list(books, filter))) {
        TRYV(kartst.go_to(recno));
        // The live mark, the card number right-aligned to 5 and the year: card 12 in 2024 seeks "+
        // 122024".
        const std::string key = "+" + STR(kartst.number("REC_NO"), 5) + rok;
        TRYV(amort.seek(key));
        if (!amort.found()) continue;
        const Decimal amount = amort.get(month_field).number();
        // Cards with no plan row or a zero amount are left out, so each item carries a real
        // write-off.
        if (amount.is_zero()) continue;
        MonthWriteOff w;
        w.recno = recno;
        w.card = Card::of(kartst);
        w.row = PlanRow::of(amort);
        w.amount = amount;
        w.disposed_in_month =
            !w.card.DATA_LIK.empty() && w.card.DATA_LIK.year() == year && w.card.DATA_LIK.month() == month.number();
        out.sum += amount;
        out.items.push_back(std::move(w));
    }
    return out;
}

}  // namespace tvx::assets
