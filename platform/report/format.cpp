/*
 * Parses template format specs and turns values into display text. A spec becomes a Format, which
 * format_value then applies; a value that does not suit its number or date format falls through to
 * the plain form of its own type. Amounts are rounded and grouped, while plain numbers only get a
 * decimal comma.
 */
#include "report/format.h"

#include <cstdio>

#include "report/errors.h"

namespace tvx::report {

Result<Format> parse_format(std::string_view spec) {
    Format f;
    auto bad = [&] { return Error(kErrTemplate, "Nieznany format wartości: " + std::string(spec)); };
    if (spec.empty() || spec == "text") return f;
    if (spec == "check") {
        f.kind = Format::Kind::Check;
        return f;
    }
    if (spec == "date" || spec == "date:dmy") {
        f.kind = Format::Kind::Date;
        f.day_first = spec == "date:dmy";
        return f;
    }
    // At least one character follows the colon, so back() is valid. "num:2z" leaves "2z", the z is
    // dropped and 2 becomes the decimals; "num:z" leaves nothing and is refused, as is "num:9".
    if (spec.substr(0, 4) == "num:" && spec.size() >= 5) {
        f.kind = Format::Kind::Number;
        std::string_view rest = spec.substr(4);
        if (rest.back() == 'z') {
            f.blank_zero = true;
            rest.remove_suffix(1);
        }
        if (rest.size() != 1 || rest[0] < '0' || rest[0] > '8') return bad();
        f.decimals = rest[0] - '0';
        return f;
    }
    return bad();
}

std::string format_amount(const Decimal& value, int decimals) {
    std::string plain = value.round(decimals).abs().to_string(decimals);
    size_t dot = plain.find('.');
    std::string whole = plain.substr(0, dot);
    std::string out;
    // The sign comes from the rounded value: -0.004 with 2 decimals gives "0,00", not "-0,00".
    if (value.round(decimals).sign() < 0) out += '-';
    for (size_t i = 0; i < whole.size(); ++i) {
        // For "1234567" a blank goes in before i = 1 and i = 4, where 6 and 3 digits are left.
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ' ';
        out += whole[i];
    }
    if (dot != std::string::npos) out += ',' + plain.substr(dot + 1);
    return out;
}

namespace {

std::string plain_number(const Decimal& d) {
    std::string s = d.to_string();
    size_t dot = s.find('.');
    if (dot != std::string::npos) s[dot] = ',';
    return s;
}

std::string date_text(const Date& d, bool day_first) {
    if (d.empty()) return {};
    char buf[16];
    if (day_first) std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day(), d.month(), d.year());
    else std::snprintf(buf, sizeof buf, "%04d.%02d.%02d", d.year(), d.month(), d.day());
    return buf;
}

}  // namespace

std::string format_value(const Value& value, const Format& format) {
    switch (format.kind) {
        case Format::Kind::Check: {
            bool on = false;
            // Only the exact text "1" ticks the box; "01" or "T" does not.
            if (value.is_text()) on = value.text() == "1";
            else if (value.is_logical()) on = value.logical();
            else if (value.is_number()) on = !value.number().is_zero();
            return on ? "X" : "";
        }
        case Format::Kind::Number: {
            std::optional<Decimal> n;
            if (value.is_number()) n = value.number();
            else if (value.is_text()) n = Decimal::parse(value.text());
            if (!n) break;
            // Tested after rounding, so 0.004 with 2 decimals prints blank as well.
            if (format.blank_zero && n->round(format.decimals).is_zero()) return {};
            return format_amount(*n, format.decimals);
        }
        case Format::Kind::Date:
            if (value.is_date()) return date_text(value.date(), format.day_first);
            if (value.is_datetime()) return date_text(value.datetime().date(), format.day_first);
            break;
        case Format::Kind::Plain: break;
    }
    // Reached by the plain kind and by values their format could not take, such as the text "abc"
    // under "num:2"; nil ends in the default and stays blank.
    switch (value.type()) {
        case ValueType::Text: return value.text();
        case ValueType::Number: return plain_number(value.number());
        case ValueType::Date: return date_text(value.date(), false);
        case ValueType::DateTime: {
            const DateTime& t = value.datetime();
            if (t.empty()) return {};
            char buf[16];
            std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", t.hour(), t.minute(), t.second());
            return date_text(t.date(), false) + buf;
        }
        case ValueType::Logical: return value.logical() ? "T" : "N";
        default: return {};
    }
}

}  // namespace tvx::report
