// Shares: an owner's monthly share in the company ("nnn/ddd", SPOLKA.UDZIAL1
// .. UDZIAL12, C(7)) and an owner's share in another income source
// ("nn/ddd", DANE_MC.G_UDZIALn and N_UDZIALn, C(6)).  Each format has its
// parser, its entry check and its stored form.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"

namespace tvx::incometax {

// What an entry check says of a typed share.
enum class ShareCheck {
    Accepted,
    Refused,  // refused without a message
    Over100,  // " Udział nie powinien być większy niż 100% "
};

inline constexpr std::string_view kShareOver100 = " Udział nie powinien być większy niż 100% ";
// The share of a month before the owner's first filled month.
inline constexpr std::string_view kNoShare = "  0/1  ";
// The share of a new or cleared income source.
inline constexpr std::string_view kWholeSourceShare = " 1/1  ";

// ---- the owner's share in the company, "nnn/ddd" --------------------------

// True for the blank share "   /   " (the share of the month before).
bool owner_share_blank(std::string_view text);
// The first three characters over the last three; a zero or unreadable
// denominator gives 0.
Decimal owner_share_value(std::string_view text);
// The entry check of one month: blank passes; refused when the numerator is
// 0 and the denominator is not 1, when the denominator is 0 or holds a blank
// inside, or when both are equal and not 1; Over100 when n > d.
ShareCheck check_owner_share(std::string_view text);
// The stored form: numerator right-aligned in three, "/", denominator
// left-aligned in three; the blank share stays blank.
std::string normalize_owner_share(std::string_view text);
// The share in force in each month (index 0 January): a blank month takes
// the month before, months before the first filled one "  0/1  ".
std::array<std::string, 12> owner_shares_by_month(const std::array<std::string, 12>& udzial);
std::array<Decimal, 12> owner_share_values(const std::array<std::string, 12>& udzial);

// The check made when the owners' screen is left.
enum class ShareSums {
    Ok,
    NotWhole,  // " Suma udzialów w każdym z miesięcy powinna wynośic 1 "
    NoShare,   // " Brak udziału "
};
inline constexpr std::string_view kSharesNotWhole = " Suma udzialów w każdym z miesięcy powinna wynośic 1 ";
inline constexpr std::string_view kSharesMissing = " Brak udziału ";
// The owners' shares summed per month as 100 n/d: months before the first
// non-zero sum are ignored, from there every month must make 100 once
// rounded to a whole number.  No owners: Ok.
ShareSums check_share_sums(const std::vector<std::array<std::string, 12>>& owners);

// ---- the owner's share in another source, "nn/ddd" ------------------------

// The first two characters over the last three; a zero or unreadable
// denominator gives 0.
Decimal source_share_value(std::string_view text);
// The entry check of the monthly sources screen: refused for a numerator
// or denominator of 0, a blank inside the trimmed denominator, or equal
// parts other than 1/1; Over100 when n > d.
ShareCheck check_source_share(std::string_view text);
// The stored form: numerator right-aligned in two, "/", denominator
// left-aligned in three (" 1/4  ").
std::string normalize_source_share(std::string_view text);

}  // namespace tvx::incometax
