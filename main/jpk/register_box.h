// The boxes of the SAF-T VAT register rows, carried by number from the
// collector to the writers: a row of the JPK data hash keys a box by its
// name ("K_19"), which the writers give it, and a key is read back as its
// box from its digits, taken only when it is that box's name.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "vat/vat_slots.h"

namespace tvx::jpk {

// The boxes of the rows: K_10 ... K_50.
inline constexpr int kFirstBox = vat::kFirstSaleBox;
inline constexpr int kLastBox = 50;

// A box by its number; the domestic reverse charge's tax is box 32 kept
// apart ("K_32V"): JPK_V7 writes it as its box 32, JPK_VAT's own control
// sum leaves it out.
struct Box {
    int number = 0;
    bool apart = false;
    // The box's place in a table of a row's boxes (kBoxPlaces of them).
    constexpr size_t place() const { return apart ? kLastBox + 1 : static_cast<size_t>(number); }
    friend constexpr bool operator==(Box, Box) = default;
};
inline constexpr size_t kBoxPlaces = kLastBox + 2;
inline constexpr Box kReverseChargeTax{vat::kReverseChargeTaxBox, true};

// The box of a reverse charge's tax numbered `n`: box 32's kept apart.
constexpr Box output_tax_box(int n) { return n == vat::kReverseChargeTaxBox ? kReverseChargeTax : Box{n}; }

// The key of a box in a row of the hash ("K_19", "K_32V"), made once.
std::string_view box_key(Box box);
// The box a row's key names; none for a key of no box.
std::optional<Box> box_of_key(std::string_view key);

}  // namespace tvx::jpk
