#include "ledger/register_common.h"

#include "base/helpers.h"

namespace tvx::ledger::detail {

Status amount_fits(const Decimal& v, std::string_view field, int width, int decimals) {
    if (static_cast<int>(v.to_string(decimals).size()) <= width) return {};
    return Error(kErrEntry, "Kwota " + v.to_string(decimals) + " nie mieści się w polu " + std::string(field));
}

Status text_fits(std::string_view text, std::string_view what, int width) {
    if (LEN(RTRIM(text)) <= width) return {};
    return Error(kErrTooLong, std::string(what) + " może mieć najwyżej " + std::to_string(width) + " znaków");
}

Error closed_month(std::string_view month, std::string_view what) {
    return Error(kErrClosedMonth, " Miesiąc " + std::string(what) + MIESIAC(VAL(month).to_int()) +
                                      " jest zamknięty - dokument nie został zapisany ");
}

Date document_date(const PostingState& s, std::string_view month, std::string_view day) {
    const auto d = Date::from_ymd(static_cast<int>(VAL(s.PARAM_ROK).to_int()), static_cast<int>(VAL(month).to_int()),
                                  static_cast<int>(VAL(day).to_int()));
    return d.value_or(Date());
}

}  // namespace tvx::ledger::detail
