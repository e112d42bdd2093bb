/*
 * Turns share text into numbers, entry verdicts and stored text. Both formats pass through one
 * splitter that cuts by column, so the public functions differ in the widths they hand it and in
 * the checks they add. The monthly functions first carry blank months forward and then evaluate,
 * which makes the yearly sum check see the share in force rather than the raw field.
 */
#include "incometax/shares.h"

#include "base/xbase.h"

namespace tvx::incometax {
namespace {

struct Parts {
    std::string numerator, denominator;  // as typed
    int64_t n = 0, d = 0;
};

// Splits a share of `width` characters whose numerator takes `left` of
// them and whose denominator the last three.
Parts split(std::string_view text, int width, int left) {
    // Padding to the full width first lets both parts be cut by position; the slash itself is not
    // looked for. "  1/2  " gives "  1" and "2  ", so 1 and 2.
    const std::string t = PADR(text, width);
    Parts p;
    p.numerator = LEFT(t, left);
    p.denominator = RIGHT(t, 3);
    p.n = VAL(p.numerator).to_int();
    p.d = VAL(p.denominator).to_int();
    return p;
}

Decimal value_of(const Parts& p) {
    // Tested before the division, so a zero denominator yields 0 instead of dividing by it.
    if (p.d <= 0 || p.n < 0) return Decimal(0);
    return Decimal(p.n) / Decimal(p.d);
}

// Outer blanks are trimmed first, so "2  " passes while "1 2" is caught.
bool blank_inside(std::string_view part) { return ALLTRIM(part).find(' ') != std::string::npos; }

std::string normalized(const Parts& p, int left) {
    // Rebuilt from the parsed numbers, not the typed text: "1  /2  " becomes "  1/2  ".
    return STR(Decimal(p.n), left) + "/" + PADR(ALLTRIM(STR(Decimal(p.d), 3)), 3);
}

}  // namespace

bool owner_share_blank(std::string_view text) {
    const std::string t = ALLTRIM(text);
    return t.empty() || t == "/";
}

Decimal owner_share_value(std::string_view text) { return value_of(split(text, 7, 3)); }

ShareCheck check_owner_share(std::string_view text) {
    if (owner_share_blank(text)) return ShareCheck::Accepted;
    const Parts p = split(text, 7, 3);
    // 0/1 is the one accepted zero share and 1/1 the one accepted whole; 2/2 is refused. This runs
    // before the Over100 test, so 5/0 is refused rather than reported as too large.
    if (p.n < 0 || (p.n == 0 && p.d != 1) || p.d <= 0 || blank_inside(p.denominator) || (p.n == p.d && p.n != 1))
        return ShareCheck::Refused;
    if (p.n > p.d) return ShareCheck::Over100;
    return ShareCheck::Accepted;
}

std::string normalize_owner_share(std::string_view text) {
    if (owner_share_blank(text)) return "   /   ";
    return normalized(split(text, 7, 3), 3);
}

std::array<std::string, 12> owner_shares_by_month(const std::array<std::string, 12>& udzial) {
    std::array<std::string, 12> out;
    std::string last(kNoShare);
    for (size_t m = 0; m < 12; ++m) {
        // A blank month leaves the last filled text standing, so January's share runs on until
        // another month is filled.
        if (!owner_share_blank(udzial[m])) last = udzial[m];
        out[m] = last;
    }
    return out;
}

std::array<Decimal, 12> owner_share_values(const std::array<std::string, 12>& udzial) {
    std::array<Decimal, 12> out;
    const auto shares = owner_shares_by_month(udzial);
    for (size_t m = 0; m < 12; ++m) out[m] = owner_share_value(shares[m]);
    return out;
}

ShareSums check_share_sums(const std::vector<std::array<std::string, 12>>& owners) {
    if (owners.empty()) return ShareSums::Ok;
    std::array<Decimal, 12> sums;
    for (const auto& owner : owners) {
        const auto shares = owner_shares_by_month(owner);
        for (size_t m = 0; m < 12; ++m) {
            const Parts p = split(shares[m], 7, 3);
            // Quotients can be inexact: three owners at 1/3 may add up to just under 100, which
            // the rounding below absorbs.
            if (p.d > 0 && p.n > 0) sums[m] += Decimal(100 * p.n) / Decimal(p.d);
        }
    }
    size_t first = 0;
    while (first < 12 && sums[first].is_zero()) ++first;
    // After the first month with a share there is no further exemption: a later month summing to 0
    // gives NotWhole.
    if (first == 12) return ShareSums::NoShare;
    for (size_t m = first; m < 12; ++m)
        if (sums[m].round(0) != Decimal(100)) return ShareSums::NotWhole;
    return ShareSums::Ok;
}

Decimal source_share_value(std::string_view text) { return value_of(split(text, 6, 2)); }

ShareCheck check_source_share(std::string_view text) {
    const Parts p = split(text, 6, 2);
    // Unlike the owner's check, a zero numerator is refused here even as 0/1, and so is blank
    // text, which parses as 0.
    if (p.n <= 0 || p.d <= 0 || blank_inside(p.denominator) || (p.n == p.d && p.n != 1)) return ShareCheck::Refused;
    if (p.n > p.d) return ShareCheck::Over100;
    return ShareCheck::Accepted;
}

std::string normalize_source_share(std::string_view text) { return normalized(split(text, 6, 2), 2); }

}  // namespace tvx::incometax
