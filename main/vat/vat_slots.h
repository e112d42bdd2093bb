// The rate slots of the VAT registers.  A register row keeps each slot's
// net and tax in fields of their own (WART22 and VAT22 for rate A), a
// purchase row also the slot's kind (SP22: "S" fixed asset, "P" other) and
// deduction (ZOM22: "Z" none, "O" full, "M" by the proportion); the entry
// records hold them as Z-prefixed working values (ZWART22, ZVAT22, ZSP22,
// ZZOM22, an invoice's gross ZBRUT22).  The names, the rate of each slot,
// its boxes in the sales part of the SAF-T VAT file and in the return, and
// the return's figure of each box are kept here, so the postings, the
// entry screens, the return, the collector and the printouts read one
// table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/decimal.h"
#include "vat/vat_rates.h"

namespace tvx::vat {

// The slots in the order of kSlots: the rates A to D, 0 %, exempt, and the
// sales not subject to the tax here.
enum class SlotId : uint8_t { A, B, C, D, Zero, Exempt, NotSubject };
inline constexpr size_t kSlotCount = 7;

// The sales a SAF-T box takes, by the row's marks UE and EXPORT.
enum class SaleScope : uint8_t {
    Every,
    Domestic,         // neither mark
    Eu,               // UE "T"
    ExportOutsideEu,  // EXPORT "T" without UE "T"
    Abroad,           // either mark: a supply outside the country
};
constexpr bool in_scope(SaleScope scope, bool eu, bool export_) {
    switch (scope) {
        case SaleScope::Every: return true;
        case SaleScope::Domestic: return !eu && !export_;
        case SaleScope::Eu: return eu;
        case SaleScope::ExportOutsideEu: return export_ && !eu;
        case SaleScope::Abroad: return export_ || eu;
    }
    return false;
}

// The return's sums of the slots' sales boxes, under the names the VAT-7
// forms and the information screen read them by (P71 and P72 rate A's net
// and tax; P61A and P62A rate D's, which shares rate C's boxes).
struct SaleFigures {
    Decimal P61, P62, P61A, P62A, P64, P64EXP, P64EXPUE, P65, P65UE, P67, P69, P70, P71, P72;
};

// A box that takes the slot's net, with the box of its tax (0 for none):
// one number names it in the sales rows of the SAF-T VAT file ("K_19") and
// in the return's declaration part ("P_19").  Slots that share a box (C
// and D) are added up in it.  The return sums the slot's net and tax of
// the box into its figures.
struct SaleBox {
    int net = 0;
    int vat = 0;
    SaleScope scope = SaleScope::Every;
    Decimal SaleFigures::*net_figure = nullptr;
    Decimal SaleFigures::*vat_figure = nullptr;
    // A part of another box ("of which"), left out of the return's totals.
    bool part = false;
};

struct Slot {
    SlotId id;
    // The slot an invoice line's rate falls into: 'A' to 'D', '0', 'Z'
    // exempt, 'N' not subject.
    char letter;
    std::string_view label;  // the register entry screens' name of the slot
    std::string_view net;    // the register field of the net
    // Of the tax; "" for 0 % and exempt.  The sales register's VAT08 is
    // filled by no posting; the return counts it among the corrections.
    std::string_view vat;
    std::string_view gross;       // a document's gross: net and tax (document buffer, invoice totals)
    std::string_view kind;        // the purchase register's kind field; "" where it has none
    std::string_view deduction;   // the purchase register's deduction field; "" where it has none
    std::array<SaleBox, 3> sale;  // its SAF-T boxes; net 0: none
    // The rates A to D, whose tax a document computes.
    constexpr bool taxed() const { return id <= SlotId::D; }
};

inline constexpr std::array<Slot, kSlotCount> kSlots = {{
    {SlotId::A,
     'A',
     "A",
     "WART22",
     "VAT22",
     "BRUT22",
     "SP22",
     "ZOM22",
     {{{19, 20, SaleScope::Every, &SaleFigures::P71, &SaleFigures::P72}}}},
    {SlotId::B,
     'B',
     "B",
     "WART07",
     "VAT07",
     "BRUT07",
     "SP07",
     "ZOM07",
     {{{17, 18, SaleScope::Every, &SaleFigures::P69, &SaleFigures::P70}}}},
    {SlotId::C,
     'C',
     "C",
     "WART02",
     "VAT02",
     "BRUT02",
     "SP02",
     "ZOM02",
     {{{15, 16, SaleScope::Every, &SaleFigures::P61, &SaleFigures::P62}}}},
    {SlotId::D,
     'D',
     "D",
     "WART12",
     "VAT12",
     "BRUT12",
     "SP12",
     "ZOM12",
     {{{15, 16, SaleScope::Every, &SaleFigures::P61A, &SaleFigures::P62A}}}},
    {SlotId::Zero,
     '0',
     "0%",
     "WART00",
     "",
     "BRUT00",
     "SP00",
     "ZOM00",
     {{{13, 0, SaleScope::Domestic, &SaleFigures::P67},
       {21, 0, SaleScope::Eu, &SaleFigures::P65UE},
       {22, 0, SaleScope::ExportOutsideEu, &SaleFigures::P65}}}},
    {SlotId::Exempt, 'Z', "zw", "WARTZW", "", "BRUTZW", "SPZW", "", {{{10, 0, SaleScope::Every, &SaleFigures::P64}}}},
    {SlotId::NotSubject,
     'N',
     "np",
     "WART08",
     "VAT08",
     "BRUT08",
     "",
     "",
     // Outside the country: with either mark; the services of art. 100
     // ust. 1 pkt 4 (UE "T") also in K_12, as VAT-UE lists them in its
     // section E.
     {{{11, 0, SaleScope::Abroad, &SaleFigures::P64EXP},
       {12, 0, SaleScope::Eu, &SaleFigures::P64EXPUE, nullptr, true}}}},
}};

// The slot's place in kSlots and in the arrays kept by slot.
constexpr size_t slot_index(SlotId id) { return static_cast<size_t>(id); }
constexpr const Slot& slot(SlotId id) { return kSlots[slot_index(id)]; }
// The slot of an invoice line's letter; null for another letter.
constexpr const Slot* slot_of(char letter) {
    for (const Slot& s : kSlots)
        if (s.letter == letter) return &s;
    return nullptr;
}
// The slots of a sales row (all of them), of a purchase row (all but the
// sales not subject to the tax) and the taxed ones.
inline constexpr std::span<const Slot> kSalesSlots{kSlots};
inline constexpr std::span<const Slot> kPurchaseSlots{kSlots.data(), 6};
inline constexpr std::span<const Slot> kTaxedSlots{kSlots.data(), 4};

// The first and last number of the slots' sales boxes (K_10 ... K_22).
inline constexpr int kFirstSaleBox = 10;
inline constexpr int kLastSaleBox = 22;

// Calls each(slot, box) for every sales box of every slot.
template <class F>
constexpr void for_each_sale_box(F&& each) {
    for (const Slot& s : kSalesSlots)
        for (const SaleBox& b : s.sale)
            if (b.net != 0) each(s, b);
}

// The boxes of a purchase row's output side, by the row's SEK_CV7 code: the
// acquisitions and imports whose tax the buyer owes, in the sales part of
// the SAF-T VAT file.  The codes of the first list also take the row's
// input boxes; those of the second (WS, IS, US, PS) only the output side.
// Box 32's tax is kept apart from the others' ("K_32V"): JPK_V7 counts it
// in its control sum under K_32, JPK_VAT's own sum leaves it out.  An
// imported row's boxes are tried in this order (the services of art. 28b
// before the other imported services).
// The return sums each box's net and tax into its figure, under the name
// the VAT-7 forms and the information screen read it by.
struct Group {
    Decimal net, tax;
};
struct ReverseChargeFigures {
    Group UE, IT, US, USUE, WE;
};
struct ReverseChargeBox {
    std::array<std::string_view, 2> codes;  // with the input boxes; "" unused
    std::string_view output_only;           // the code without them
    // The sales the box takes by the row's mark UE: Every, Eu or Domestic
    // (services from outside the Union).
    SaleScope scope;
    int net, vat;
    Group ReverseChargeFigures::*figure;
};
inline constexpr std::array<ReverseChargeBox, 5> kReverseChargeBoxes{{
    {{"WT", ""}, "WS", SaleScope::Every, 23, 24, &ReverseChargeFigures::UE},
    {{"IT", ""}, "IS", SaleScope::Every, 25, 26, &ReverseChargeFigures::IT},
    {{"IU", ""}, "US", SaleScope::Eu, 29, 30, &ReverseChargeFigures::USUE},
    {{"IU", ""}, "US", SaleScope::Domestic, 27, 28, &ReverseChargeFigures::US},
    {{"PN", "PU"}, "PS", SaleScope::Every, 31, 32, &ReverseChargeFigures::WE},
}};
// The box of the domestic reverse charge, whose tax is kept as K_32V.
inline constexpr int kReverseChargeTaxBox = 32;

// The output boxes of a purchase row with code `code` and mark UE `eu`;
// null for a code of no reverse charge.
constexpr const ReverseChargeBox* reverse_charge_box(std::string_view code, bool eu) {
    if (code.empty()) return nullptr;
    for (const ReverseChargeBox& b : kReverseChargeBoxes)
        if ((b.codes[0] == code || b.codes[1] == code || b.output_only == code) && in_scope(b.scope, eu, false))
            return &b;
    return nullptr;
}
// JPK_VAT's own pairs of the reverse charge the buyer owes, net and tax,
// which JPK_V7 has not and the program's rows do not fill (they keep that
// tax under K_32V): 32 and 33, 34 and 35.  JPK_VAT's control sum of the
// output tax counts their tax; a sales row of an imported JPK_VAT file
// with the pair of a code is a purchase of that code.
struct BoxPair {
    int net, vat;
    std::string_view code;  // the code of an imported row; "" none
};
inline constexpr std::array<BoxPair, 2> kVatReverseChargeBoxes{{{32, 33, ""}, {34, 35, "PN"}}};

// Whether a purchase row of code `code` takes the input boxes.
constexpr bool takes_input_boxes(std::string_view code) {
    for (const ReverseChargeBox& b : kReverseChargeBoxes)
        if (b.output_only == code) return false;
    return true;
}

// The input boxes of a purchase row: the net and tax of fixed assets (kind
// "S") and of the other purchases ("P"), and the corrections entered in
// the register's fields KOL47 to KOL50.  JPK_V7 numbers these boxes three
// lower in its purchase rows (40 to 47).
struct InputBox {
    char kind;
    int net, vat;
};
inline constexpr std::array<InputBox, 2> kInputBoxes{{{'S', 43, 44}, {'P', 45, 46}}};
inline constexpr int kV7InputBoxShift = 3;
// A box a register field fills alone, and how its amount counts in the
// file's control sum of the tax (+1 adds, -1 takes away).
struct FieldBox {
    std::string_view field;
    int box;
    int tax_sign;
};
inline constexpr std::array<FieldBox, 4> kInputCorrectionBoxes{
    {{"KOL47", 47, 1}, {"KOL48", 48, 1}, {"KOL49", 49, 1}, {"KOL50", 50, 1}}};
// The sales row's own amounts of the code DP.
inline constexpr std::array<FieldBox, 4> kSaleFieldBoxes{
    {{"KOL36", 36, 1}, {"KOL37", 37, 1}, {"KOL38", 38, -1}, {"KOL39", 39, -1}}};

// The return's sum in the box numbered `n` (a net box or a tax box): the
// figures of every slot's box of that number; 0 for a number no slot has.
inline Decimal sale_box(const SaleFigures& f, int n) {
    Decimal sum;
    for_each_sale_box([&](const Slot&, const SaleBox& b) {
        if (b.net == n) sum += f.*b.net_figure;
        if (b.vat == n && b.vat_figure) sum += f.*b.vat_figure;
    });
    return sum;
}

// The slot's rate among the rates in force; 0 for the slots without tax.
inline Decimal rate_of(const Rates& rates, SlotId id) {
    switch (id) {
        case SlotId::A: return rates.a;
        case SlotId::B: return rates.b;
        case SlotId::C: return rates.c;
        case SlotId::D: return rates.d;
        default: return Decimal(0);
    }
}

// An entry record's working values of one slot, null where the record has
// none.
template <class Entry>
struct SlotMembers {
    Decimal Entry::*net = nullptr;
    Decimal Entry::*vat = nullptr;
    std::string Entry::*kind = nullptr;
    std::string Entry::*deduction = nullptr;
    Decimal Entry::*gross = nullptr;
};

// The members of every slot, in the order of kSlots, of an entry record
// that names its working values "Z" + the register field (the sales and
// purchase entry records, an invoice's rate totals).
template <class E>
constexpr std::array<SlotMembers<E>, kSlotCount> slot_members() {
    std::array<SlotMembers<E>, kSlotCount> m{{{&E::ZWART22, &E::ZVAT22},
                                              {&E::ZWART07, &E::ZVAT07},
                                              {&E::ZWART02, &E::ZVAT02},
                                              {&E::ZWART12, &E::ZVAT12},
                                              {&E::ZWART00},
                                              {&E::ZWARTZW},
                                              {}}};
    if constexpr (requires { &E::ZWART08; }) m[6].net = &E::ZWART08;
    if constexpr (requires { &E::ZSP22; }) {
        const std::array kinds = {&E::ZSP22, &E::ZSP07, &E::ZSP02, &E::ZSP12, &E::ZSP00, &E::ZSPZW};
        const std::array deductions = {&E::ZZOM22, &E::ZZOM07, &E::ZZOM02, &E::ZZOM12, &E::ZZOM00};
        for (size_t i = 0; i < kinds.size(); ++i) m[i].kind = kinds[i];
        for (size_t i = 0; i < deductions.size(); ++i) m[i].deduction = deductions[i];
    }
    if constexpr (requires { &E::ZBRUT22; }) {
        const std::array gross = {&E::ZBRUT22, &E::ZBRUT07, &E::ZBRUT02, &E::ZBRUT12};
        for (size_t i = 0; i < gross.size(); ++i) m[i].gross = gross[i];
    }
    return m;
}

// Calls each(slot, members) for every slot whose net the record E holds.
template <class E, class F>
void for_each_slot(F&& each) {
    static constexpr auto members = slot_members<E>();
    for (size_t i = 0; i < kSlotCount; ++i)
        if (members[i].net) each(kSlots[i], members[i]);
}

// Gives every slot of a purchase entry the kind `kind` ("S" or "P") and,
// where the slot has one, the full deduction "O".
template <class E>
void set_purchase_kind(E& e, std::string_view kind) {
    for_each_slot<E>([&](const Slot&, const SlotMembers<E>& m) {
        if (m.kind) e.*m.kind = std::string(kind);
        if (m.deduction) e.*m.deduction = "O";
    });
}

// The sum of the record's nets, and of the tax of its taxed slots.
template <class E>
Decimal net_sum(const E& e) {
    Decimal sum;
    for_each_slot<E>([&](const Slot&, const SlotMembers<E>& m) { sum += e.*m.net; });
    return sum;
}
template <class E>
Decimal vat_sum(const E& e) {
    Decimal sum;
    for_each_slot<E>([&](const Slot&, const SlotMembers<E>& m) {
        if (m.vat) sum += e.*m.vat;
    });
    return sum;
}

}  // namespace tvx::vat
