/*
 * Checks and reads that the register postings run around their writes. Amounts and texts are
 * measured against their field widths first, and a misfit comes back as an error. Row values are
 * read through RowReader, whose constructors set exactly one of its two sources, so a null table
 * means the document buffer. Settlements are then replaced through RegisterBooks.
 */
#include "ledger/register_common.h"

#include "base/helpers.h"

namespace tvx::ledger::detail {

Status amount_fits(const Decimal& v, std::string_view field, int width, int decimals) {
    // Most of a document's amounts are 0, which fits any field wide enough
    // for a sign, a digit, the point and its decimals: no need to write it out.
    if (v.is_zero() && width >= decimals + 3) return {};
    // The sign and point count too: at width 11 with 2 decimals, 99999999.99 fits but -99999999.99
    // takes 12 characters and is refused.
    if (static_cast<int>(v.to_string(decimals).size()) <= width) return {};
    return Error(kErrEntry, "Kwota " + v.to_string(decimals) + " nie mieści się w polu " + std::string(field));
}

Status text_fits(std::string_view text, std::string_view what, int width) {
    if (LEN(RTRIM(text)) <= width) return {};
    return Error(kErrTooLong, std::string(what) + " może mieć najwyżej " + std::to_string(width) + " znaków");
}

Error closed_month_unsaved(Month month, std::string_view what) {
    return error(kErrClosedMonth, closed_month_text(month, what) + "- dokument nie został zapisany ");
}

std::string RowReader::text(std::string_view field) const {
    if (m_table) return m_table->text(field);
    return RTRIM(m_document->get(field).text());
}

Decimal RowReader::number(std::string_view field) const {
    return m_table ? m_table->number(field) : m_document->get(field).number();
}

Date RowReader::date(std::string_view field) const {
    return m_table ? m_table->date(field) : m_document->get(field).date();
}

Date split_date(const RowReader& t, const PostingState& s) {
    const auto d =
        Date::from_ymd(static_cast<int>(VAL(t.text("ROKS")).to_int()), static_cast<int>(VAL(t.text("MCS")).to_int()),
                       static_cast<int>(VAL(t.text("DZIENS")).to_int()));
    // The fallback takes its year from PARAM_ROK, not from ROKS.
    return d.value_or(document_date(s, Month::from_key(t.text("MC")), t.text("DZIEN")));
}

Status write_settlements(RegisterBooks& b, const DocumentSettlements& d) {
    // Removal comes before the control test, so a document changed to no payment control still
    // loses its old rows. Outside a caller's transaction each call commits alone, and a failed
    // insert would leave the removal standing.
    if (d.changing) TRYV(b.ROZRDEL(d.row.source, d.row.recno));
    if (!d.control) return {};
    RegisterBooks::Settlement row = d.row;
    // A negative gross is written too, unlike a negative payment.
    if (!d.gross.is_zero()) {
        row.amount = d.gross;
        row.vat = d.vat;
        TRYV(b.ROZRAPP(row));
    }
    if (d.paid > Decimal(0)) {
        row.kind = d.payment_kind;
        row.amount = d.paid;
        row.vat = Decimal(0);
        TRYV(b.ROZRAPP(row));
    }
    return {};
}

Date document_date(const PostingState& s, Month month, std::string_view day) {
    const auto d = Date::from_ymd(static_cast<int>(VAL(s.PARAM_ROK).to_int()), month.number(),
                                  static_cast<int>(VAL(day).to_int()));
    // An impossible day, such as 30 in February, gives a default Date instead of an error.
    return d.value_or(Date());
}

}  // namespace tvx::ledger::detail
