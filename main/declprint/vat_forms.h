// The table of the VAT returns VAT-7, VAT-7K, VAT-7D, VAT-8 and VAT-9M as
// their mappers read it: after the header, one step per key.  Generated
// into vat_forms_table.cpp from vat_forms.txt.
#pragma once

#include <span>
#include <string_view>

namespace tvx::declprint {

enum class VatStepKind {
    Amount,       // the working value `a` (plus `b`), whole złoty when the form rounds
    Zero,         // the amount 0
    Flag,         // "1" when `a` is "T"
    Off,          // "0"
    Positive,     // "1" when `a` is above 0
    Logical,      // "1" when `a` is true
    AtLeastZero,  // the larger of 0 and `a`
    Choice,       // of a pair: "_1" "0" and "_2" "1" when `a` is "N", else the reverse
    Text,         // the text of `a`
    Trim,         // the text of `a` trimmed
    Record,       // the declaration record's box as it stands
    Signer,       // the signer's working value `a`; "" for none (the date)
};

struct VatStep {
    VatStepKind kind;
    std::string_view key, a, b;
};

struct VatForm {
    std::string_view code;
    std::string_view mapper;
    bool rounded;  // amounts in whole złoty, half away from zero
    std::span<const VatStep> steps;
};

std::span<const VatForm> vat_forms();

}  // namespace tvx::declprint
