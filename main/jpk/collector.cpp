/*
 * Turns the sales and purchase registers of a company, over one month or several, into the data of
 * the VAT files: company keys, sales rows, purchase rows and control sums. collect_into drives the
 * work, reading the company first, then both registers, and hands each finished row to a sink.
 * collect keeps the rows as records in the hash, while collect_packed packs them at once and sums
 * them on the way. A purchase row can produce a sales row as well, under reverse charge. The entry
 * points at the end open the tables, which must stay open while a collection runs.
 */
#include "jpk/collector.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <span>

#include "base/codec.h"
#include "base/helpers.h"
#include "base/packed_record.h"
#include "base/xbase.h"
#include "data/company.h"
#include "data/settings_vars.h"
#include "dbf/dbf.h"
#include "edecl/xml_values.h"
#include "jpk/collected_row.h"
#include "jpk/writers.h"
#include "tables/table_access.h"
#include "vat/vat_slots.h"

namespace tvx::jpk {

namespace {

// The same decoded: trimmed before it is decoded, so the blanks are never copied.
std::string trimmed(const dbf::Table& t, int field) { return to_utf8(raw_trimmed(t, field)); }

// Whether a field, trimmed, is the ASCII text `ascii`: the record's bytes
// compare as the decoded text would, with nothing decoded.
bool field_is(const dbf::Table& t, int field, std::string_view ascii) { return raw_trimmed(t, field) == ascii; }

// The numbers of the current row, each decoded once however many of a
// row's sums read it (a purchase row's slots are read for four of them).
class RowNumbers {
public:
    // The row counter starts at 1 and the marks at 0, so no field counts as read at first.
    // next_row only raises the counter, which makes every remembered value stale without touching
    // it.
    explicit RowNumbers(const dbf::Table& t)
        : m_table(t), m_values(t.structure().size()), m_row_of(t.structure().size(), 0) {}
    // The walk has moved on: what was read belongs to the row before.
    void next_row() { ++m_row; }
    // `field` must be a real position: -1 would index outside the vectors, so the walks check
    // their columns before they start. The reference holds the value of the current row only.
    const Decimal& operator()(int field) {
        const auto f = static_cast<size_t>(field);
        if (m_row_of[f] != m_row) {
            m_values[f] = m_table.number(field);
            m_row_of[f] = m_row;
        }
        return m_values[f];
    }

private:
    const dbf::Table& m_table;
    std::vector<Decimal> m_values;
    std::vector<uint64_t> m_row_of;
    uint64_t m_row = 1;
};

// Field positions looked up once per table, so a walk over a year's rows
// reads fields by position.
class Columns {
public:
    // Keeps a missing field as -1 instead of failing, so that complete() can judge the whole set
    // at once.
    Columns(const dbf::Table& table, std::initializer_list<std::string_view> names) {
        for (std::string_view n : names) m_index.push_back({std::string(n), table.field_index(n)});
    }
    // Compares names one after another, so the walks copy the positions into plain integers before
    // the first row.
    int operator[](std::string_view name) const {
        for (const auto& [n, i] : m_index)
            if (n == name) return i;
        return -1;
    }
    bool complete() const {
        return std::all_of(m_index.begin(), m_index.end(), [](const auto& p) { return p.second >= 0; });
    }

private:
    std::vector<std::pair<std::string, int>> m_index;
};

Error table_error(std::string_view what) {
    return Error(kErrJpkTables, std::string(kMsgDataError) + " (" + std::string(what) + ")");
}

// A zero leaves no key at all, so a reader of the row must take a missing key for zero.
void single(CollectedRow& row, std::string_view key, const Decimal& v) {
    if (!v.is_zero()) row.set_number(key, v);
}
// A net/tax pair of boxes is written whole: both once either is not zero.
void box_pair(CollectedRow& row, Box net_box, Box tax_box, const Decimal& net, const Decimal& tax) {
    // A net of 100.00 with a tax of 0.00 writes both boxes; two zeros write none. The callers rely
    // on the latter, as has_box then tells whether a row has anything to report.
    if (net.is_zero() && tax.is_zero()) return;
    row.set_box(net_box, net);
    row.set_box(tax_box, tax);
}
void single_box(CollectedRow& row, Box box, const Decimal& v) {
    if (!v.is_zero()) row.set_box(box, v);
}

// The positions of a register's slot fields, by vat::slot_index; -1 where
// the slot has no such field.
struct SlotColumns {
    int net = -1, tax = -1, kind = -1, deduction = -1;
};
using SlotTable = std::array<SlotColumns, vat::kSlotCount>;

// Every slot's net and the tax of the taxed ones; in purchases also each
// slot's kind and deduction.  Nothing when a field is missing.
std::optional<SlotTable> slot_columns(const dbf::Table& t, std::span<const vat::Slot> slots, bool purchases) {
    // The tax column is asked for only in taxed slots, and the deduction only where the slot names
    // one. A deduction left at -1 is thus a property of the slot and not an error, and
    // collect_purchases tests for it.
    SlotTable c;
    auto need = [&](std::string_view name, int& at) {
        at = t.field_index(name);
        return at >= 0;
    };
    for (const vat::Slot& s : slots) {
        SlotColumns& sc = c[vat::slot_index(s.id)];
        if (!need(s.net, sc.net) || (s.taxed() && !need(s.vat, sc.tax))) return std::nullopt;
        if (purchases && (!need(s.kind, sc.kind) || (!s.deduction.empty() && !need(s.deduction, sc.deduction))))
            return std::nullopt;
    }
    return c;
}

// The tax of the taxed slots.
Decimal tax_of(RowNumbers& num, const SlotTable& c) {
    // Adds every taxed slot, whatever its kind, deduction or box. The sales rows use the sign of
    // this sum to choose their payment date key.
    Decimal sum;
    for (const vat::Slot& slot : vat::kTaxedSlots) sum += num(c[vat::slot_index(slot.id)].tax);
    return sum;
}

// The boxes of a sale of the domestic section in their order: each slot's
// net, and its tax, in the boxes its marks give it.
void sale_boxes(CollectedRow& row, RowNumbers& num, const SlotTable& c, bool eu, bool export_) {
    // Slots are gathered per net box first and written afterwards, since more than one slot may
    // lead to the same box. The array is indexed by the box number, so the boxes come out in
    // ascending order.
    struct Sum {
        Decimal net, tax;
        int tax_box = 0;
        bool used = false;
    };
    constexpr size_t kBoxes = vat::kLastSaleBox + 1;
    std::array<Sum, kBoxes> boxes{};  // the boxes 10 ... 22 at their numbers
    vat::for_each_sale_box([&](const vat::Slot& slot, const vat::SaleBox& b) {
        // A slot may have different boxes for domestic, EU and export sales; only those whose
        // scope fits the row's two marks are used.
        if (!vat::in_scope(b.scope, eu, export_)) return;
        const SlotColumns& sc = c[vat::slot_index(slot.id)];
        Sum& box = boxes[static_cast<size_t>(b.net)];
        box.used = true;
        box.net += num(sc.net);
        if (b.vat != 0) {
            box.tax_box = b.vat;
            box.tax += num(sc.tax);
        }
    });
    for (size_t n = 0; n < boxes.size(); ++n) {
        const Sum& b = boxes[n];
        if (!b.used) continue;
        // A box with a partner for its tax is written as a pair, so a zero tax shows beside its
        // net. A box without one is written only when its net isn't zero.
        if (b.tax_box != 0) box_pair(row, Box{static_cast<int>(n)}, Box{b.tax_box}, b.net, b.tax);
        else single_box(row, Box{static_cast<int>(n)}, b.net);
    }
}

// Blank fields or a day that doesn't exist give the empty date, which sales_identity takes as a
// reason to leave the key out.
Date date_of(const dbf::Table& t, int year, int month, int day) {
    const auto d = Date::from_ymd(static_cast<int>(field_int(t, year)), static_cast<int>(field_int(t, month)),
                                  static_cast<int>(field_int(t, day)));
    return d ? *d : Date();
}

const Decimal kHundredth = Decimal::from_raw(1, 2);
const Decimal kHalf = Decimal::from_raw(5, 1);

// The keys every sales row of either register carries.
struct SalesColumns {
    int NUMER, DATATRAN, ROKS, MCS, DZIENS, KRAJ, NR_IDENT, UE, NAZWA, ADRES, KOREKTA, DATA_ZAP;
    explicit SalesColumns(const Columns& c)
        : NUMER(c["NUMER"]), DATATRAN(c["DATATRAN"]), ROKS(c["ROKS"]), MCS(c["MCS"]), DZIENS(c["DZIENS"]),
          KRAJ(c["KRAJ"]), NR_IDENT(c["NR_IDENT"]), UE(c["UE"]), NAZWA(c["NAZWA"]), ADRES(c["ADRES"]),
          KOREKTA(c["KOREKTA"]), DATA_ZAP(c["DATA_ZAP"]) {}
};

// NRDOKUSUNHASZ of a number field, on its bytes: "#" is one byte in CP852 too.
std::string_view document_number(const dbf::Table& t, int numer) {
    // Takes off one leading "#" at most. The result is a view of the table's current record, so it
    // has to be used before the table moves.
    std::string_view b = raw_trimmed(t, numer);
    if (!b.empty() && b.front() == '#') b.remove_prefix(1);
    return b;
}

std::string country(const dbf::Table& t, int kraj) {
    // A blank country counts as Poland. JPK_NIPEU is given the field itself instead, so a blank
    // there adds no prefix to the number.
    const std::string k = trimmed(t, kraj);
    return k.empty() ? std::string("PL") : k;
}

// "DowodSprzedazy" ... "KorektaPodstawyOpodt" with its payment date, into
// a row that holds only its boxes so far (so none of these keys is there yet).
void sales_identity(CollectedRow& row, const dbf::Table& t, const SalesColumns& c, const Decimal& tax_sum) {
    // The add_ calls don't look for an existing key, so calling this twice on a row, or after its
    // marks, could leave a key in it twice.
    row.add_decoded("DowodSprzedazy", document_number(t, c.NUMER));
    row.add_date("DataWystawienia", t.get(c.DATATRAN).date());
    if (const Date sold = date_of(t, c.ROKS, c.MCS, c.DZIENS); !sold.empty()) row.add_date("DataSprzedazy", sold);
    row.add_text("KodKrajuNadaniaTIN", country(t, c.KRAJ));
    row.add_text("NrKontrahenta", JPK_NIPEU(trimmed(t, c.NR_IDENT), field_is(t, c.UE, "T"), trimmed(t, c.KRAJ)));
    row.add_decoded("NazwaKontrahenta", raw_trimmed(t, c.NAZWA));
    row.add_decoded("AdresKontrahenta", raw_trimmed(t, c.ADRES));
    const bool correction = field_is(t, c.KOREKTA, "Z");
    row.add_logical("KorektaPodstawyOpodt", correction);
    // The sign of the row's tax picks the key for the same DATA_ZAP date: -23.00 puts it under
    // "TerminPlatnosci", while zero or more puts it under "DataZaplaty".
    if (correction) row.add_date(tax_sum < Decimal(0) ? "TerminPlatnosci" : "DataZaplaty", t.get(c.DATA_ZAP).date());
}

bool in_months(const dbf::Table& t, int del, int firma, int mc, const std::string& company, int first, int last) {
    // The company is compared with the raw field, blanks included, so `company` must be as wide as
    // the field. The end of the table is tested first, before any field of the record is read.
    if (t.eof() || t.raw(del) != "+" || t.raw(firma) != company) return false;
    const int64_t m = field_int(t, mc);
    return m >= first && m <= last;
}

// Walks a register from the period's first month of the company on; the
// step ends the walk (in_months) at the first row of another company or a
// later month.  The walk is given no prefix, so that no row's key is built
// only to be compared.
template <class Step>
Status walk_period(dbf::Table& t, const std::string& company, int first, Step&& step) {
    // The start key holds the month in two characters, so March is sought as " 3". As the walk has
    // no prefix to end it, a step that forgets in_months would run on into other companies' rows.
    return dbf::for_each_row(t, "", std::forward<Step>(step), "+" + company + STR(Decimal(first), 2));
}

// Where a collection puts each row it takes.
using RowSink = std::function<void(const CollectedRow& row)>;

// Takes a row in three steps: its boxes by the SEK_CV7 code, then the decision whether it has
// anything to report, then its identity and marks. Every column is checked before the walk, so a
// register without one of them fails before any row has been handed out.
Status collect_sales(dbf::Table& t, const std::string& company, int first, int last, const RowSink& out) {
    const Columns c(t, {"DEL",      "FIRMA",   "MC",       "NUMER",   "DATATRAN", "ROKS",     "MCS",
                        "DZIENS",   "KRAJ",    "NR_IDENT", "UE",      "NAZWA",    "ADRES",    "KOREKTA",
                        "DATA_ZAP", "SEK_CV7", "EXPORT",   "RODZDOW", "OPCJE",    "PROCEDUR", "VATMARZA"});
    std::array<int, vat::kSaleFieldBoxes.size()> own_at{};
    for (size_t i = 0; i < own_at.size(); ++i) own_at[i] = t.field_index(vat::kSaleFieldBoxes[i].field);
    const std::optional<SlotTable> slots = slot_columns(t, vat::kSalesSlots, false);
    if (!c.complete() || !slots || std::ranges::any_of(own_at, [](int at) { return at < 0; }))
        return table_error("REJS");
    const SalesColumns sc(c);
    const int DEL = c["DEL"], FIRMA = c["FIRMA"], MC = c["MC"], SEK = c["SEK_CV7"], EXPORT = c["EXPORT"], UE = c["UE"];
    // Looked up once, since the PN and PU rows share it. The pointer is followed unchecked, so the
    // table in vat must keep an entry for a domestic "PN".
    const vat::ReverseChargeBox& domestic_reverse = *vat::reverse_charge_box("PN", false);
    const int RODZDOW = c["RODZDOW"], OPCJE = c["OPCJE"], PROCEDUR = c["PROCEDUR"], VATMARZA = c["VATMARZA"];
    RowNumbers num(t);
    CollectedRow row;

    return walk_period(t, company, first, [&](dbf::Table&) {
        if (!in_months(t, DEL, FIRMA, MC, company, first, last)) return dbf::Walk::Stop;
        // Must come before the first num() of the row, or the amounts of the row before would be
        // used again.
        num.next_row();
        row.clear();
        const std::string_view code = raw_trimmed(t, SEK);
        const bool exp = field_is(t, EXPORT, "T"), eu = field_is(t, UE, "T");
        const Decimal taxes = tax_of(num, *slots);
        // The code decides how amounts reach boxes: blank and "SP" spread the slots by rate, "PN"
        // and "PU" put all nets and taxes into one pair, and "DP" reads fields that have boxes of
        // their own. Any other code gives no box, so such a row is taken only for its margin.
        if (code.empty() || code == "SP") {
            sale_boxes(row, num, *slots, eu, exp);
        } else if (code == "PN" || code == "PU") {
            Decimal nets;
            for (const vat::Slot& slot : vat::kSalesSlots) nets += num((*slots)[vat::slot_index(slot.id)].net);
            box_pair(row, Box{domestic_reverse.net}, output_tax_box(domestic_reverse.vat), nets, taxes);
        } else if (code == "DP") {
            for (size_t i = 0; i < own_at.size(); ++i)
                single_box(row, Box{vat::kSaleFieldBoxes[i].box}, num(own_at[i]));
        }
        const Decimal margin = num(VATMARZA);
        const bool taken = row.has_box() || !margin.is_zero();
        // A row whose amounts are all zero is dropped here, so it is in neither the list nor the
        // control count.
        if (!taken) return dbf::Walk::Next;
        sales_identity(row, t, sc, taxes);
        row.add_decoded("TypDokumentu", raw_trimmed(t, RODZDOW));
        const std::string groups = trimmed(t, OPCJE);
        for (const std::string& part : QX_ATOKENS(groups, ",")) {
            // "1,13" gives the marks GTU_01 and GTU_13. Parts outside 1 ... 13 make no mark,
            // though the text under "GTU" keeps the whole list.
            const int64_t g = VAL(part).to_int();
            if (g >= 1 && g <= 13) row.set_mark(std::string("GTU_") + (g < 10 ? "0" : "") + std::to_string(g), true);
        }
        row.add_text("GTU", groups);
        const std::string procedures = trimmed(t, PROCEDUR);
        row.add_text("Procedura", procedures);
        // Each part of the list becomes a key itself. Such a key is text of this row, which
        // set_mark copies into the row's buffer, and a part listed twice still makes one key.
        for (const std::string& part : QX_ATOKENS(procedures, ",")) row.set_mark(part, true);
        // Set rather than added: the procedures may have named "MPP" already, and then the answer
        // from the code replaces that mark instead of standing beside it.
        row.set_logical("MPP", code == "SP" || code == "PN" || code == "PU");
        single(row, "SprzedazVAT_Marza", margin);
        out(row);
        return dbf::Walk::Next;
    });
}

// A row can leave twice: to `sales` with the output side of a reverse charge and to `purchases`
// with its input side. The two are built apart, from the same amounts, and either may turn out
// empty. `ratio` is the share of mixed purchases that may be deducted, as a fraction.
Status collect_purchases(dbf::Table& t, const std::string& company, int first, int last, const Decimal& ratio,
                         bool half_vehicles, const RowSink& sales, const RowSink& purchases) {
    const Columns c(t, {"DEL",     "FIRMA",   "MC",       "RACH",    "NUMER", "DATATRAN", "ROKS",    "MCS",
                        "DZIENS",  "KRAJ",    "NR_IDENT", "UE",      "NAZWA", "ADRES",    "KOREKTA", "DATA_ZAP",
                        "SEK_CV7", "TROJSTR", "PALIWA",   "POJAZDY", "OPCJE", "VATMARZA", "RODZDOW"});
    const std::optional<SlotTable> slots = slot_columns(t, vat::kPurchaseSlots, true);
    std::array<int, vat::kInputCorrectionBoxes.size()> correction_at{};
    for (size_t i = 0; i < correction_at.size(); ++i)
        correction_at[i] = t.field_index(vat::kInputCorrectionBoxes[i].field);
    if (!c.complete() || !slots || std::ranges::any_of(correction_at, [](int at) { return at < 0; }))
        return table_error("REJZ");
    const SalesColumns sc(c);
    const int DEL = c["DEL"], FIRMA = c["FIRMA"], MC = c["MC"], RACH = c["RACH"], SEK = c["SEK_CV7"],
              TROJSTR = c["TROJSTR"], UE = c["UE"], KRAJ = c["KRAJ"];
    const int PALIWA = c["PALIWA"], POJAZDY = c["POJAZDY"], OPCJE = c["OPCJE"], VATMARZA = c["VATMARZA"],
              RODZDOW = c["RODZDOW"];
    RowNumbers num(t);
    CollectedRow out_row, in_row;
    // True for a field of exactly one character out of `letters`; a blank field is never a match.
    auto is = [&](int f, std::string_view letters) {
        const std::string_view v = raw_trimmed(t, f);
        return v.size() == 1 && letters.find(v[0]) != std::string_view::npos;
    };

    return walk_period(t, company, first, [&](dbf::Table&) {
        if (!in_months(t, DEL, FIRMA, MC, company, first, last)) return dbf::Walk::Stop;
        // Only rows marked "F" are collected. The others are passed over, not taken as the end of
        // the walk.
        if (!field_is(t, RACH, "F")) return dbf::Walk::Next;
        num.next_row();
        const std::string_view code = raw_trimmed(t, SEK);
        // The reverse-charge net and tax of the output side; the exempt
        // slot, without a deduction, counts by its kind alone.
        Decimal N, T;
        for (const vat::Slot& slot : vat::kPurchaseSlots) {
            const SlotColumns& s = (*slots)[vat::slot_index(slot.id)];
            if (!is(s.kind, "SP")) continue;
            // The net asks less than the tax: a slot of kind "P" with 100.00 and 23.00 and the
            // deduction "Z" adds 100.00 to N and nothing to T.
            if (s.deduction < 0 || is(s.deduction, "OMZ")) N += num(s.net);
            if (slot.taxed() && is(s.deduction, "OM")) T += num(s.tax);
        }
        T += num(PALIWA) + num(POJAZDY);

        out_row.clear();
        // A code without reverse charge gives nullptr; N and T are then unused and the row has no
        // output side.
        const vat::ReverseChargeBox* reverse = vat::reverse_charge_box(code, field_is(t, UE, "T"));
        if (reverse) box_pair(out_row, Box{reverse->net}, output_tax_box(reverse->vat), N, T);

        in_row.clear();
        if (vat::takes_input_boxes(code)) {
            // Fixed assets ("S") and other purchases ("P"): full deduction,
            // or by the company's proportion; a 0 % net counts whole.
            auto input = [&](char kind, Decimal& nets, Decimal& taxes) {
                // A one-character array, since a kind is compared as text with the field's bytes.
                const char k[1] = {kind};
                Decimal full_net, mixed_net, full_tax, mixed_tax, zero_net;
                for (const vat::Slot& slot : vat::kPurchaseSlots) {
                    const SlotColumns& s = (*slots)[vat::slot_index(slot.id)];
                    // The slot without a deduction field is passed over here, although it counts
                    // in N above.
                    if (s.deduction < 0 || !field_is(t, s.kind, std::string_view(k, 1))) continue;
                    if (!slot.taxed()) {
                        if (is(s.deduction, "OM")) zero_net = num(s.net);
                        continue;
                    }
                    const Decimal net = num(s.net), tax = num(s.tax);
                    const std::string_view d = raw_trimmed(t, s.deduction);
                    if (d == "O") {
                        // A net counts only when its slot has tax. With a ratio of 0.40, an "O"
                        // slot of 100.00 and 23.00 and an "M" slot of 200.00 and 46.00 give nets
                        // of 100 + 80 = 180.00 and taxes of 23 + 18.40 = 41.40. Nothing is rounded
                        // here.
                        if (!tax.is_zero()) full_net += net;
                        full_tax += tax;
                    } else if (d == "M") {
                        if (!tax.is_zero()) mixed_net += net;
                        mixed_tax += tax;
                    }
                }
                nets = full_net + ratio * mixed_net + zero_net;
                taxes = full_tax + ratio * mixed_tax;
            };
            const std::string_view vehicle = raw_trimmed(t, OPCJE);
            // Takes both the company's setting and one of four OPCJE codes in the row. Only the
            // net is halved below: 1000.00 with 115.00 of tax is reported as 500.00 with 115.00.
            const bool half = half_vehicles && (vehicle == "2" || vehicle == "5" || vehicle == "7" || vehicle == "P");
            for (const vat::InputBox& b : vat::kInputBoxes) {
                Decimal nets, taxes;
                input(b.kind, nets, taxes);
                // A vehicle's other purchases count half of their net.
                if (half && b.kind == 'P') nets = nets * kHalf;
                box_pair(in_row, Box{b.net}, Box{b.vat}, nets, taxes);
            }
        }
        // The correction fields are read whatever the code is, so a row that takes no input boxes
        // can still reach the purchases through them.
        for (size_t i = 0; i < correction_at.size(); ++i)
            single_box(in_row, Box{vat::kInputCorrectionBoxes[i].box}, num(correction_at[i]));
        const Decimal margin = num(VATMARZA);
        single(in_row, "ZakupVAT_Marza", margin);

        const Decimal taxes = tax_of(num, *slots);
        // box_pair wrote nothing if N and T are both zero, and then there is no sales row, even
        // with a reverse-charge code.
        if (reverse && out_row.has_box()) {
            sales_identity(out_row, t, sc, taxes);
            // The texts a sales register row carries are given here too, empty, so that both
            // sources make rows of the same shape.
            out_row.add_text("TypDokumentu", "");
            out_row.add_text("GTU", "");
            // The triangular mark goes into the file with the text the printout shows.
            const bool triangular = field_is(t, TROJSTR, "T") && (code == "WT" || code == "WS");
            out_row.add_text("Procedura", triangular ? "TT_WNT" : "");
            if (triangular) out_row.add_logical("TT_WNT", true);
            out_row.add_logical("MPP", code == "PN" || code == "PU");
            sales(out_row);
        }
        // Unlike the output side, a row with nothing but a margin is enough here, since the test
        // is for any key and not for a box.
        if (!in_row.empty()) {
            // The row holds its boxes alone so far.
            const std::string kraj = trimmed(t, KRAJ);
            in_row.add_decoded("DokumentZakupu", raw_trimmed(t, RODZDOW));
            in_row.add_decoded("DowodZakupu", document_number(t, sc.NUMER));
            in_row.add_date("DataZakupu", date_of(t, sc.ROKS, sc.MCS, sc.DZIENS));
            in_row.add_date("DataWplywu", t.get(sc.DATATRAN).date());
            in_row.add_text("KodKrajuNadaniaTIN", country(t, KRAJ));
            in_row.add_text("NrDostawcy", JPK_NIPEU(trimmed(t, sc.NR_IDENT), field_is(t, UE, "T"), kraj));
            in_row.add_decoded("NazwaDostawcy", raw_trimmed(t, sc.NAZWA));
            in_row.add_decoded("AdresDostawcy", raw_trimmed(t, sc.ADRES));
            // Two more codes count than in the output row above, "PS" and "SP".
            in_row.add_logical("MPP", code == "PN" || code == "PU" || code == "PS" || code == "SP");
            const bool foreign =
                !kraj.empty() && kraj != "PL" && !KRAJUE(kraj) && code != "IU" && code != "UZ" && code != "US";
            // Import is told by the code or by the country: one that is given, isn't PL and is not
            // accepted by KRAJUE, unless the code is IU, UZ or US.
            in_row.add_logical("IMP", code == "IT" || code == "IZ" || code == "IS" || foreign);
            purchases(in_row);
        }
        return dbf::Walk::Next;
    });
}

// Ascending by the date under `key`; rows of one date keep their order.
void sort_by(List& rows, const char* key) {
    // Sorts pairs of date and position instead of the records, so each record is moved just once,
    // into its final place.
    std::vector<std::pair<int32_t, size_t>> order;
    order.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) order.push_back({rows[i].record().get(key).date().julian(), i});
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    List sorted;
    sorted.reserve(rows.size());
    for (const auto& [date, i] : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

// One owner of the company, by its record's NAZWISKO: the owner of exactly
// that name, else the only one whose name begins with it as a whole word.
Result<uint32_t> owner_of(dbf::Table& spolka, const std::string& company, const std::string& surname) {
    // Exact names win over prefixes, and the first exact one is taken. Record numbers start at 1,
    // so 0 can stand for not found.
    if (surname.empty()) return Error(kErrJpkCompany, std::string(kMsgNoOwner));
    const int DEL = spolka.field_index("DEL"), FIRMA = spolka.field_index("FIRMA"),
              NAME = spolka.field_index("NAZ_IMIE");
    if (DEL < 0 || FIRMA < 0 || NAME < 0) return table_error("SPOLKA");
    uint32_t exact = 0, prefixed = 0;
    int prefixes = 0;
    TRYV(dbf::for_each_row(spolka, "+" + company, [&](dbf::Table&) {
        // The rows of a company lie together in the index, so the first one that is deleted or of
        // another company ends the search.
        if (spolka.get(DEL).text() != "+" || spolka.get(FIRMA).text() != company) return dbf::Walk::Stop;
        const std::string name = trimmed(spolka, NAME);
        if (name == surname) {
            if (exact == 0) exact = spolka.recno();
            return dbf::Walk::Next;
        }
        // For the surname "LIS", "LIS JAN" fits and "LISEK JAN" doesn't, as a blank or a comma has
        // to follow. The length is tested first so that this next character exists. Two fitting
        // names are ambiguous and end in the error below.
        if (name.size() > surname.size() && name.compare(0, surname.size(), surname) == 0 &&
            (name[surname.size()] == ' ' || name[surname.size()] == ',')) {
            prefixed = spolka.recno();
            ++prefixes;
        }
        return dbf::Walk::Next;
    }));
    if (exact != 0) return exact;
    if (prefixes == 1) return prefixed;
    return Error(kErrJpkCompany, std::string(kMsgNoOwner));
}

}  // namespace

// For an EU party with country "DE", "123456789" becomes "DE123456789", while "de123456789" stays
// as it is, since the prefix is compared without regard to case. Numbers that get no prefix come
// back untouched, blanks included.
std::string JPK_NIPEU(std::string_view nip, bool eu, std::string_view country) {
    const std::string code = ALLTRIM(country);
    if (!eu || code.empty()) return std::string(nip);
    const std::string number = ALLTRIM(nip);
    if (UPPER(LEFT(number, static_cast<int64_t>(code.size()))) == UPPER(code)) return std::string(nip);
    return code + number;
}

// Fills the hash as it goes, so after an error it may hold some of the keys. All of firma's fields
// are read from the record found at the start, so nothing in between may move that table.
Status company_keys(const CollectorTables& tables, uint32_t company, Record& hash) {
    dbf::Table& firma = *tables.firma;
    if (company == 0 || company > firma.reccount()) return Error(kErrJpkCompany, std::string(kMsgNoCompany));
    // A row that cannot be read is not a missing company.
    if (Status s = firma.go_to(company); !s.ok()) return dbf::unreadable(firma, company, s.error());
    if (firma.deleted()) return Error(kErrJpkCompany, std::string(kMsgNoCompany));
    auto field = [&](std::string_view name) { return ALLTRIM(firma.text(name)); };
    hash.set("NIP", Value(field("NIP")));
    const int64_t office = firma.number("SKARB").to_int();
    dbf::Table& urzedy = *tables.urzedy;
    // SKARB is the office's record number in URZEDY. Zero, a negative number or one past the end
    // means that no office was chosen, and is refused before it is used as a position.
    if (office <= 0 || static_cast<uint32_t>(office) > urzedy.reccount())
        return Error(kErrJpkCompany, std::string(kMsgNoTaxOffice));
    if (Status s = urzedy.go_to(static_cast<uint32_t>(office)); !s.ok())
        return dbf::unreadable(urzedy, static_cast<uint32_t>(office), s.error());
    if (urzedy.deleted() || urzedy.text("DEL") == "-" || ALLTRIM(urzedy.text("KODURZEDU")).empty())
        return Error(kErrJpkCompany, std::string(kMsgNoTaxOffice));
    hash.set("KodUrzedu", Value(ALLTRIM(urzedy.text("KODURZEDU"))));
    hash.set("PelnaNazwa", Value(field("NAZWA")));
    hash.set("Wojewodztwo", Value(field("PARAM_WOJ")));
    hash.set("Powiat", Value(field("PARAM_POW")));
    hash.set("Gmina", Value(field("GMINA")));
    hash.set("Ulica", Value(field("ULICA")));
    hash.set("NrDomu", Value(field("NR_DOMU")));
    hash.set("NrLokalu", Value(field("NR_MIESZK")));
    hash.set("Miejscowosc", Value(field("MIEJSC")));
    hash.set("KodPocztowy", Value(field("KOD_P")));
    hash.set("Poczta", Value(field("POCZTA")));
    hash.set("NazwaSkr", Value(field("NAZWA_SKR")));
    const bool legal = firma.logical("SPOLKA");
    hash.set("Spolka", Value(legal));
    // Only a company that is not marked SPOLKA needs an owner, so a missing owner is no error for
    // the others, and their hash lacks the three personal keys.
    if (!legal) {
        dbf::Table& spolka = *tables.spolka;
        const uint32_t owner = TRY(owner_of(spolka, data::company_key(company), field("NAZWISKO")));
        // The search has moved past the owner's row, so the table has to go back to it before the
        // name and birth date are read.
        if (Status s = spolka.go_to(owner); !s.ok()) return dbf::unreadable(spolka, owner, s.error());
        const std::string name = spolka.text("NAZ_IMIE");
        hash.set("Nazwisko", Value(edecl::NAZ_IMIE_NAZ(name)));
        hash.set("ImiePierwsze", Value(edecl::NAZ_IMIE_IMIE(name)));
        hash.set("DataUrodzenia", Value(spolka.date("DATA_UR")));
    }
    // Kept as the whole percentage; collect_into takes it from the hash again and makes the
    // fraction.
    hash.set("strusprob", Value(firma.number("STRUSPROB")));
    return {};
}

namespace {

// The control blocks, row by row.
// How each box's amount counts in the control sums of the tax (+1 adds,
// -1 takes away), by Box::place(): the sales rows' tax boxes of the slots
// and of the reverse charge and the DP row's own boxes; the purchase rows'
// input tax and corrections.  JPK_V7 counts the reverse-charge tax kept
// apart, as its schema defines the sum; JPK_VAT's own definition counts
// the tax of its own reverse-charge pairs instead.
struct TaxSigns {
    std::array<int8_t, kBoxPlaces> v7_sale{}, vat_sale{}, input{};
};
constexpr TaxSigns kTaxSigns = [] {
    TaxSigns t;
    // Gives a box the same sign in both sales tables; the two lines that differ between the files
    // write to their own table directly.
    auto sale = [&](Box b, int sign) { t.v7_sale[b.place()] = t.vat_sale[b.place()] = static_cast<int8_t>(sign); };
    vat::for_each_sale_box([&](const vat::Slot&, const vat::SaleBox& b) {
        if (b.vat != 0) sale(Box{b.vat}, 1);
    });
    // The box kReverseChargeTax is left out here because the two files treat it differently; the
    // next line counts it for JPK_V7 alone.
    for (const vat::ReverseChargeBox& b : vat::kReverseChargeBoxes)
        if (const Box tax = output_tax_box(b.vat); tax != kReverseChargeTax) sale(tax, 1);
    t.v7_sale[kReverseChargeTax.place()] = 1;
    for (const vat::BoxPair& b : vat::kVatReverseChargeBoxes) t.vat_sale[Box{b.vat}.place()] = 1;
    for (const vat::FieldBox& b : vat::kSaleFieldBoxes) sale(Box{b.box}, b.tax_sign);
    for (const vat::InputBox& b : vat::kInputBoxes) t.input[Box{b.vat}.place()] = 1;
    for (const vat::FieldBox& b : vat::kInputCorrectionBoxes)
        t.input[Box{b.box}.place()] = static_cast<int8_t>(b.tax_sign);
    return t;
}();

// Can be fed records from a finished hash or rows as they are made. Both ways go through sale_key
// and purchase_box, so the two kinds of collection arrive at the same sums.
struct ControlSums {
    bool v7 = false;
    long long sales = 0, purchases = 0;
    Decimal output_tax, input_tax;

    // Each row in one pass over its keys: a year's rows are many.
    void sale(const Record& r) {
        // Counted before the tax is looked at: a document the sum leaves out is still one of the
        // rows.
        ++sales;
        Decimal tax;
        for (const auto& [key, value] : r)
            if (!sale_key(box_of_key(key), key, value.text(), value.number(), tax)) return;
        output_tax += tax;
    }
    void sale(const CollectedRow& r) {
        ++sales;
        // Gathered apart and added at the end, because "TypDokumentu" comes after the boxes in a
        // row. By the time "FP" is met, the row's tax has already been read and must be dropped as
        // a whole.
        Decimal tax;
        for (size_t i = 0; i < r.size(); ++i)
            if (!sale_key(r.box(i), r.key(i), r.text(i), r.number(i), tax)) return;
        output_tax += tax;
    }
    void purchase(const Record& r) {
        ++purchases;
        for (const auto& [key, value] : r) purchase_box(box_of_key(key), value.number());
    }
    void purchase(const CollectedRow& r) {
        ++purchases;
        for (size_t i = 0; i < r.size(); ++i) purchase_box(r.box(i), r.number(i));
    }
    // One value of a sales row into its tax; false for a document the sum leaves out.
    bool sale_key(std::optional<Box> box, std::string_view key, std::string_view text, const Decimal& number,
                  Decimal& tax) const {
        // Among the values that are no box, only the document type "FP" ends the row; the others
        // just don't count.
        if (!box) return !(key == "TypDokumentu" && text == "FP");
        if (const int sign = (v7 ? kTaxSigns.v7_sale : kTaxSigns.vat_sale)[box->place()]; sign != 0)
            tax += sign > 0 ? number : -number;
        return true;
    }
    void purchase_box(std::optional<Box> box, const Decimal& number) {
        if (box && kTaxSigns.input[box->place()] != 0) input_tax += number;
    }
    void into(Record& hash) const {
        hash.set("SprzedazCtrl",
                 Value(Record{{"LiczbaWierszySprzedazy", Value(sales)}, {"PodatekNalezny", Value(output_tax)}}));
        hash.set("ZakupCtrl",
                 Value(Record{{"LiczbaWierszyZakupow", Value(purchases)}, {"PodatekNaliczony", Value(input_tax)}}));
    }
};

}  // namespace

void vat_control_sums(Record& hash, bool v7) {
    // Counts the lists afresh and replaces both blocks, so it can be called again after the rows
    // have changed.
    ControlSums sums;
    sums.v7 = v7;
    for (const Value& v : hash.get("sprzedaz").list()) sums.sale(v.record());
    for (const Value& v : hash.get("zakup").list()) sums.purchase(v.record());
    sums.into(hash);
}

namespace {

// The whole collection but for where its rows go: the hash's keys, and
// every row handed to the sinks, the placeholders of empty lists included.
Status collect_into(const CollectorTables& tables, uint32_t company, int first, int last, bool v7,
                    const CollectorSettings& settings, Record& hash, const RowSink& sale, const RowSink& purchase) {
    // A `last` of 0 means a single month. With 1 and 3 the period runs from 1 January to 31 March.
    if (last == 0) last = first;
    // False until the caller has everything: an error on the way returns with this value still in
    // the hash.
    hash.set("OK", Value(false));
    TRYV(company_keys(tables, company, hash));
    hash.set("CelZlozenia", Value("1"));
    hash.set("DataWytworzeniaJPK", Value(settings.created));
    const auto from = Date::from_ymd(settings.year, first, 1);
    const auto to = Date::from_ymd(settings.year, last, 1);
    if (!from || !to) return Error(kErrJpkData, "Błędny okres danych");
    hash.set("DataOd", Value(*from));
    hash.set("DataDo", Value(to->end_of_month()));

    const std::string key = data::company_key(company);
    size_t sales = 0, purchases = 0;
    // Counts what the registers give, to know afterwards whether a list stayed empty. The purchase
    // walk gets this sink as well, so a month whose only sales rows come from reverse charge needs
    // no placeholder.
    const RowSink counted_sale = [&](const CollectedRow& r) {
        ++sales;
        sale(r);
    };
    const RowSink counted_purchase = [&](const CollectedRow& r) {
        ++purchases;
        purchase(r);
    };
    TRYV(collect_sales(*tables.rejs, key, first, last, counted_sale));
    // A stored 40 becomes 0.40. company_keys must have run before this, as it sets the number.
    const Decimal ratio = hash.get("strusprob").number() * kHundredth;
    TRYV(collect_purchases(*tables.rejz, key, first, last, ratio, settings.PARAM_KS5D == "2", counted_sale,
                           counted_purchase));

    // JPK_V7 gets no placeholder rows. Otherwise an empty list receives one row with "BRAK" in its
    // texts and today's date. It goes straight to the caller's sink, so the control sums count it
    // as a row.
    if (!v7) {
        CollectedRow none;
        if (sales == 0) {
            for (const char* key : {"DowodSprzedazy", "NrKontrahenta", "NazwaKontrahenta", "AdresKontrahenta"})
                none.add_text(key, "BRAK");
            none.add_date("DataWystawienia", settings.today);
            sale(none);
        }
        if (purchases == 0) {
            none.clear();
            for (const char* key : {"DowodZakupu", "NrDostawcy", "NazwaDostawcy", "AdresDostawcy"})
                none.add_text(key, "BRAK");
            none.add_date("DataZakupu", settings.today);
            purchase(none);
        }
    }
    return {};
}

}  // namespace

Result<Record> collect(const CollectorTables& tables, uint32_t company, int first, int last, bool v7,
                       const CollectorSettings& settings) {
    Record hash;
    List sales, purchases;
    TRYV(collect_into(
        tables, company, first, last, v7, settings, hash,
        [&](const CollectedRow& r) { sales.push_back(Value(r.record())); },
        [&](const CollectedRow& r) { purchases.push_back(Value(r.record())); }));
    // Sorted only when both registers are through, as the purchase walk adds sales rows of its
    // own. Among rows of one date, those of the sales register stay first.
    sort_by(sales, "DataWystawienia");
    sort_by(purchases, "DataZakupu");

    hash.set("sprzedaz", Value(std::move(sales)));
    hash.set("zakup", Value(std::move(purchases)));
    vat_control_sums(hash, v7);
    hash.set("OK", Value(true));
    return hash;
}

// Does in one pass what collect does over finished lists: each row is summed, packed and handed
// over together with the date it will be sorted by. No Record is built for a row, which spares
// memory over a long period.
Result<PackedCollection> collect_packed(const CollectorTables& tables, uint32_t company, int first, int last, bool v7,
                                        const CollectorSettings& settings) {
    PackedCollection c;
    ControlSums sums;
    sums.v7 = v7;
    // Each row packed where it is made, in a buffer of the run's.
    std::string bytes;
    TRYV(collect_into(
        tables, company, first, last, v7, settings, c.hash,
        [&](const CollectedRow& r) {
            sums.sale(r);
            // Emptied for every row, since pack is given the same buffer each time and a row must
            // not carry the bytes of the one before.
            bytes.clear();
            r.pack(bytes);
            c.sales.push_packed(bytes, r.date("DataWystawienia"));
        },
        [&](const CollectedRow& r) {
            sums.purchase(r);
            bytes.clear();
            r.pack(bytes);
            c.purchases.push_packed(bytes, r.date("DataZakupu"));
        }));
    c.sales.sort();
    c.purchases.sort();
    sums.into(c.hash);
    c.hash.set("OK", Value(true));
    return c;
}

// ---- the program's tables --------------------------------------------------------------

namespace {

// Owns the open tables. tables() only lends pointers to them, so the object has to outlive the
// collection that uses them.
struct OpenTables {
    tables::OpenTable firma, urzedy, spolka, rejs, rejz;
    CollectorTables tables() const { return {firma.get(), urzedy.get(), spolka.get(), rejs.get(), rejz.get()}; }
};

Status open_one(tables::OpenTable& into, std::string_view table, bool indexes) {
    // Aliases of their own, so that a screen's open register stays as it is.
    const std::string alias = "JPK_" + std::string(table);
    auto opened = tables::open_in_new_area(table, alias, {}, indexes ? table : std::string_view(), true);
    // A failed opening and one that gives no table are told to the user alike, with the table's
    // name.
    if (!opened.ok() || !*opened) return table_error(table);
    into = std::move(*opened);
    // The register and owner walks seek by key, so the first order is set when there is an index.
    if (indexes && into->index_count() > 0 && !into->set_order(1).ok()) return table_error(table);
    return {};
}

// The first two tables are read by record number and need no index; the owners are searched by
// company and do.
Status open_company_tables(OpenTables& t) {
    TRYV(open_one(t.firma, "FIRMA", false));
    TRYV(open_one(t.urzedy, "URZEDY", false));
    TRYV(open_one(t.spolka, "SPOLKA", true));
    return {};
}

CollectorSettings program_settings() {
    CollectorSettings s;
    // Trimmed, because collect_into compares the setting with exactly "2".
    s.PARAM_KS5D = ALLTRIM(data::PARAM_KS5D.get());
    s.today = Date::today();
    s.created = edecl::DATETIME2STRXML(s.today);
    s.year = static_cast<int>(VAL(data::PARAM_ROK.get()).to_int());
    return s;
}

}  // namespace

// Expects a hash filled by company_keys and reports the first thing missing. The NIP is asked of
// everyone and must be ten digits; after that a company needs its full name and an owner a date of
// birth.
Status v7_subject_complete(const Record& hash) {
    const std::string nip = edecl::TRIMNIP(hash.get("NIP").text());
    if (nip.size() != 10 || !std::all_of(nip.begin(), nip.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Error(kErrJpkCompany,
                     "Plik JPK_V7 wymaga NIP firmy (10 cyfr).;Proszę go wpisać w \"F - Parametry firmy...\" /;"
                     "\"F - Informacje o firmie\", pole \"NIP\".");
    if (hash.get("Spolka").logical()) {
        if (ALLTRIM(hash.get("PelnaNazwa").text()).empty())
            return Error(kErrJpkCompany,
                         "Plik JPK_V7 wymaga pełnej nazwy firmy.;Proszę ją wpisać na karcie firmy w liście firm,;"
                         "pole \"Pełna nazwa firmy\".");
        return {};
    }
    if (hash.get("DataUrodzenia").date().empty()) {
        const std::string owner =
            ALLTRIM(ALLTRIM(hash.get("Nazwisko").text()) + " " + ALLTRIM(hash.get("ImiePierwsze").text()));
        return Error(kErrJpkCompany, "Plik JPK_V7 wymaga daty urodzenia właściciela " + owner +
                                         ".;Proszę ją wpisać w \"F - Parametry firmy...\" /;"
                                         "\"W - Informacje o właścicielach firmy\", pole \"Data urodzenia\".");
    }
    return {};
}

// Needs no register, so the company's data can be had even when REJS or REJZ can't be opened.
Status JPK_DANE_FIRMY(uint32_t company, Record& hash) {
    OpenTables t;
    TRYV(open_company_tables(t));
    return company_keys(t.tables(), company, hash);
}

// The tables stay open until the result is made, which holds values of its own and nothing of
// theirs.
Result<Record> JPK_VAT_DANE(uint32_t company, int first, int last, bool v7) {
    OpenTables t;
    TRYV(open_company_tables(t));
    TRYV(open_one(t.rejs, "REJS", true));
    TRYV(open_one(t.rejz, "REJZ", true));
    return collect(t.tables(), company, first, last, v7, program_settings());
}

// Opens the same tables with the same settings as JPK_VAT_DANE; only the form in which the rows
// come back differs.
Result<PackedCollection> JPK_VAT_DANE_PACKED(uint32_t company, int first, int last, bool v7) {
    OpenTables t;
    TRYV(open_company_tables(t));
    TRYV(open_one(t.rejs, "REJS", true));
    TRYV(open_one(t.rejz, "REJZ", true));
    return collect_packed(t.tables(), company, first, last, v7, program_settings());
}

}  // namespace tvx::jpk
