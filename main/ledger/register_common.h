// Pieces the two register postings share (private to the room).
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "base/decimal.h"
#include "base/result.h"
#include "base/value.h"
#include "base/xbase.h"
#include "data/dictionary.h"
#include "dbf/dbf.h"
#include "ledger/errors.h"
#include "ledger/register_books.h"
#include "vat/vat_slots.h"

namespace tvx::ledger::detail {

// The value as an N(width, decimals) field writes it, or an error naming it.
Status amount_fits(const Decimal& v, std::string_view field, int width = 11, int decimals = 2);
// A text that the field would cut is refused rather than stored cut.
Status text_fits(std::string_view text, std::string_view what, int width);

// Every slot's net and then every slot's tax fits its N(11, 2) field; the
// error names the first that does not.
template <class Entry>
Status slot_amounts_fit(const Entry& e) {
    static constexpr auto members = vat::slot_members<Entry>();
    for (size_t i = 0; i < vat::kSlotCount; ++i)
        if (members[i].net) TRYV(amount_fits(e.*members[i].net, vat::kSlots[i].net));
    for (size_t i = 0; i < vat::kSlotCount; ++i)
        if (members[i].vat) TRYV(amount_fits(e.*members[i].vat, vat::kSlots[i].vat));
    return {};
}

// The refusal naming a month other than the one on the screen that a
// register posting reaches (closed_month), which adds that nothing was written.
Error closed_month_unsaved(Month month, std::string_view what);

// The document date: the tax year, `month` and `day`.
Date document_date(const PostingState& s, Month month, std::string_view day);

// DZIEN as every table keeps it: " 5", never "05".
inline std::string day_key(std::string_view day) { return data::day_of_month(PADL(ALLTRIM(day), 2)); }
inline std::string trimmed_column(std::string_view c) { return ALLTRIM(c); }

// A register row as the readers see it: the current row of the register
// table, or a document of the document buffer holding the same fields.
class RowReader {
public:
    explicit RowReader(const dbf::Table& table) : m_table(&table) {}
    explicit RowReader(const Record& document) : m_document(&document) {}
    std::string text(std::string_view field) const;  // trimmed on the right
    Decimal number(std::string_view field) const;
    Date date(std::string_view field) const;

private:
    const dbf::Table* m_table = nullptr;
    const Record* m_document = nullptr;
};

// The sale or purchase date kept as ROKS/MCS/DZIENS, or the register date
// of the row when those do not make a date.
Date split_date(const RowReader& r, const PostingState& s);

// The fields both registers read alike into their entry records.
template <class Entry>
void read_common(const RowReader& t, const PostingState& s, Entry& e) {
    e.INS = false;
    e.ZDZIEN = t.text("DZIEN");
    e.ZSYMB_REJ = t.text("SYMB_REJ");
    e.ZNUMER = t.text("NUMER");
    e.ZNR_IDENT = t.text("NR_IDENT");
    e.ZNAZWA = t.text("NAZWA");
    e.ZADRES = t.text("ADRES");
    e.ZTRESC = t.text("TRESC");
    e.ZUWAGI = t.text("UWAGI");
    e.ZDATAS = split_date(t, s);
    e.ZDATATRAN = t.date("DATATRAN");
    e.ZKOREKTA = t.text("KOREKTA");
    e.ZDATA_ZAP = t.date("DATA_ZAP");
    e.ZRODZDOW = t.text("RODZDOW");
    e.ZEXPORT = t.text("EXPORT").empty() ? "N" : t.text("EXPORT");
    e.ZUE = t.text("UE").empty() ? "N" : t.text("UE");
    e.ZKRAJ = t.text("KRAJ").empty() ? "PL" : t.text("KRAJ");
    e.ZSEK_CV7 = PADR(t.text("SEK_CV7"), 2);
    // A purchase slot's kind and deduction read blank as "P" and "O".
    vat::for_each_slot<Entry>([&](const vat::Slot& slot, const vat::SlotMembers<Entry>& m) {
        e.*m.net = t.number(slot.net);
        if (m.vat) e.*m.vat = t.number(slot.vat);
        if (m.kind) e.*m.kind = t.text(slot.kind).empty() ? std::string("P") : t.text(slot.kind);
        if (m.deduction) e.*m.deduction = t.text(slot.deduction).empty() ? std::string("O") : t.text(slot.deduction);
    });
    e.ZVATMARZA = t.number("VATMARZA");
    e.ZNETTO = t.number("NETTO");
    e.ZKOLUMNA = t.text("KOLUMNA");
    e.ZNETTO2 = t.number("NETTO2");
    e.ZKOLUMNA2 = t.text("KOLUMNA2");
    e.ZRACH = t.text("RACH");
    e.ZDETAL = t.text("DETAL");
    e.ZTROJSTR = t.text("TROJSTR").empty() ? "N" : t.text("TROJSTR");
    e.ZZAP_TER = t.number("ZAP_TER");
    e.ZZAP_DAT = t.date("ZAP_DAT");
    e.ZZAP_WART = t.number("ZAP_WART");
}

// The fields of a register row both postings write alike; each register
// adds its own (the order of the writes does not matter).
// `room` more fields are reserved for the register's own.
template <class Entry>
Fields register_fields(const Entry& e, const PostingState& s, const std::string& day, const std::string& number,
                       size_t room = 0) {
    Fields f;
    f.reserve(56 + room);
    f.emplace_back("DEL", "+");
    f.emplace_back("FIRMA", s.IDENT_FIR);
    f.emplace_back("MC", s.MIESIAC.key());
    f.emplace_back("DZIEN", day);
    f.emplace_back("SYMB_REJ", e.ZSYMB_REJ);
    f.emplace_back("NUMER", number);
    f.emplace_back("NR_IDENT", e.ZNR_IDENT);
    f.emplace_back("NAZWA", e.ZNAZWA);
    f.emplace_back("ADRES", e.ZADRES);
    f.emplace_back("TRESC", e.ZTRESC);
    f.emplace_back("UWAGI", e.ZUWAGI);
    f.emplace_back("ROKS", e.ZDATAS.empty() ? std::string() : std::to_string(e.ZDATAS.year()));
    f.emplace_back("MCS", e.ZDATAS.empty() ? std::string() : PADL(std::to_string(e.ZDATAS.month()), 2));
    f.emplace_back("DZIENS", e.ZDATAS.empty() ? std::string() : PADL(std::to_string(e.ZDATAS.day()), 2));
    f.emplace_back("DATATRAN", e.ZDATATRAN);
    f.emplace_back("KOREKTA", e.ZKOREKTA);
    f.emplace_back("DATA_ZAP", e.ZDATA_ZAP);
    f.emplace_back("RODZDOW", e.ZRODZDOW);
    f.emplace_back("EXPORT", e.ZEXPORT);
    f.emplace_back("UE", e.ZUE);
    f.emplace_back("KRAJ", e.ZKRAJ);
    f.emplace_back("OPCJE", e.ZOPCJE);
    f.emplace_back("SEK_CV7", e.ZSEK_CV7);
    // A purchase slot's kind and deduction are kept only while it has a net.
    vat::for_each_slot<Entry>([&](const vat::Slot& slot, const vat::SlotMembers<Entry>& m) {
        const Decimal& net = e.*m.net;
        f.emplace_back(slot.net, net);
        if (m.vat) f.emplace_back(slot.vat, e.*m.vat);
        if (m.kind) f.emplace_back(slot.kind, net.is_zero() ? std::string() : e.*m.kind);
        if (m.deduction) f.emplace_back(slot.deduction, net.is_zero() ? std::string() : e.*m.deduction);
    });
    f.emplace_back("VATMARZA", e.ZVATMARZA);
    f.emplace_back("RACH", e.ZRACH);
    f.emplace_back("DETAL", e.ZDETAL);
    f.emplace_back("ZAP_TER", e.ZZAP_TER);
    f.emplace_back("ZAP_DAT", e.ZZAP_DAT);
    f.emplace_back("ZAP_WART", e.ZZAP_WART);
    f.emplace_back("NETTO", e.ZNETTO);
    f.emplace_back("KOLUMNA", trimmed_column(e.ZKOLUMNA));
    f.emplace_back("NETTO2", e.ZNETTO2);
    f.emplace_back("KOLUMNA2", trimmed_column(e.ZKOLUMNA2));
    f.emplace_back("TROJSTR", e.ZTROJSTR);
    return f;
}

// The settlements rows of one register document: with payment control an
// invoice row of the gross total (when not 0) and a payment row of the
// amount paid (when above 0); a changed document first loses its rows.
struct DocumentSettlements {
    std::string payment_kind;  // "ZS" or "ZZ"
    bool control = false;
    bool changing = false;
    // The values both rows share, with the source and the invoice kind
    // ("S", "FS" or "Z", "FZ").
    RegisterBooks::Settlement row;
    Decimal gross, vat, paid;
};
Status write_settlements(RegisterBooks& b, const DocumentSettlements& d);

// One whole posting of the register document the screen stands on, made
// again from that row when it gave up its locks for another workstation's
// (again_after_conflict).
template <class Attempt>
Status again_on_row(RegisterBooks& b, Attempt&& attempt) {
    const uint32_t here = b.doc().recno();
    const bool on_row = !b.doc().eof();
    return again_after_conflict(b.books().context(), [&]() -> Status {
        if (on_row) TRYV(b.doc().go_to(here));
        return attempt();
    });
}

}  // namespace tvx::ledger::detail
