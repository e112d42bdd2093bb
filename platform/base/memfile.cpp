#include "base/memfile.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "base/codec.h"
#include "base/errors.h"
#include "base/files.h"

namespace tvx {
namespace {

constexpr size_t kHeader = 32;
constexpr size_t kNameLen = 10;
constexpr unsigned char kEnd = 0x1A;
constexpr size_t kMaxText = 65535;  // bytes with the closing NUL

__extension__ typedef unsigned __int128 U128;

void put_double(std::string& out, double d) {
    unsigned char b[8];
    std::memcpy(b, &d, 8);  // the build targets little-endian machines only
    out.append(reinterpret_cast<const char*>(b), 8);
}

double get_double(const unsigned char* p) {
    double d;
    std::memcpy(&d, p, 8);
    return d;
}

std::string header(std::string_view name, char type, unsigned char b16, unsigned char b17) {
    std::string h(kHeader, '\0');
    size_t n = 0;
    for (char c : name) {
        if (n == kNameLen) break;
        h[n++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    h[11] = static_cast<char>(static_cast<unsigned char>(type) | 0x80);
    h[16] = static_cast<char>(b16);
    h[17] = static_cast<char>(b17);
    return h;
}

// The width the run time gives a number it saves: 10 integer places (20 for
// larger values) plus the decimals and the point.
unsigned char number_width(const Decimal& d) {
    const int dec = d.scale();
    const int64_t whole = d.to_int();
    const int int_width = (whole < 10000000000LL && whole > -10000000000LL) ? 10 : 20;
    return static_cast<unsigned char>(int_width + (dec ? dec + 1 : 0));
}

// A double of the file as a Decimal with the file's decimals.
std::optional<Decimal> number_from(double d, int dec) {
    if (!std::isfinite(d)) return std::nullopt;
    if (dec < 0) dec = 0;
    if (dec > Decimal::kMaxScale) dec = Decimal::kMaxScale;
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    static_assert(std::size(kPowersOfTen) == Decimal::kMaxScale + 1);
    if (std::fabs(d) >= 9.0e18 / kPowersOfTen[dec]) return std::nullopt;
    // The double is m * 2^e exactly; m * 10^dec * 2^e is rounded to the
    // nearest whole number, a tie to the even one: what printf's "%.*f"
    // gives, without printing and reading back a text at every start.
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t m = biased == 0 ? fraction : fraction | (uint64_t{1} << 52);
    const int e = biased == 0 ? -1074 : biased - 1075;
    static constexpr uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    const U128 scaled = static_cast<U128>(m) * kPowers[dec];  // below 2^80
    U128 whole = 0;
    if (e >= 0) {
        whole = scaled << e;  // the range check above keeps it below 9e18
    } else if (e > -100) {
        const int shift = -e;
        whole = scaled >> shift;
        const U128 rest = scaled - (whole << shift), half = static_cast<U128>(1) << (shift - 1);
        if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
    }  // else below a quarter: 0
    const auto mantissa = static_cast<int64_t>(whole);
    return Decimal::from_raw(negative ? -mantissa : mantissa, dec);
}

}  // namespace

std::string encode_mem(const MemVars& vars) {
    std::string out;
    for (const auto& [name, v] : vars) {
        switch (v.type()) {
            case ValueType::Text: {
                std::string bytes = from_utf8(v.text(), CodePage::Cp852);
                if (bytes.size() > kMaxText - 1) bytes.resize(kMaxText - 1);
                const size_t len = bytes.size() + 1;
                out += header(name, 'C', static_cast<unsigned char>(len & 0xFF), static_cast<unsigned char>(len >> 8));
                out += bytes;
                out.push_back('\0');
                break;
            }
            case ValueType::Number: {
                const Decimal d = v.number();
                out += header(name, 'N', number_width(d), static_cast<unsigned char>(d.scale()));
                put_double(out, d.to_double());
                break;
            }
            case ValueType::Date:
                out += header(name, 'D', 1, 0);
                put_double(out, static_cast<double>(v.date().julian()));
                break;
            case ValueType::Logical:
                out += header(name, 'L', 1, 0);
                out.push_back(v.logical() ? '\1' : '\0');
                break;
            default: break;  // not a type the file can hold
        }
    }
    out.push_back(static_cast<char>(kEnd));
    return out;
}

namespace {

Result<MemVars> decode(std::string_view bytes, std::string_view source) {
    MemVars vars;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    size_t pos = 0;
    auto damaged = [&](const char* what) {
        std::string detail(source);
        detail += detail.empty() ? "" : ": ";
        detail += what;
        detail += " (bajt " + std::to_string(pos) + ")";
        return base_err::make(base_err::kMemDamaged, detail);
    };
    // The end mark closes the file; a writer that left it out ends on a
    // whole entry, which is accepted too.
    while (pos + kHeader <= size) {
        const unsigned char* h = p + pos;
        size_t n = 0;
        while (n < kNameLen && h[n] != 0) ++n;
        std::string name(reinterpret_cast<const char*>(h), n);
        if (name.empty()) return damaged("pusta nazwa zmiennej");
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        const unsigned char type = static_cast<unsigned char>(h[11] & 0x7F);
        const unsigned char b16 = h[16], b17 = h[17];
        pos += kHeader;
        switch (type) {
            case 'C': {
                const size_t len = b16 + 256u * b17;
                if (len == 0 || pos + len > size) return damaged("urwany tekst");
                // The stored length counts the closing NUL.
                vars.emplace_back(std::move(name), Value(to_utf8(bytes.substr(pos, len - 1), CodePage::Cp852)));
                pos += len;
                break;
            }
            case 'N': {
                if (pos + 8 > size) return damaged("urwana liczba");
                auto d = number_from(get_double(p + pos), b17);
                if (!d) return damaged("liczba poza zakresem");
                vars.emplace_back(std::move(name), Value(*d));
                pos += 8;
                break;
            }
            case 'D': {
                if (pos + 8 > size) return damaged("urwana data");
                const double jd = get_double(p + pos);
                if (!std::isfinite(jd) || jd < 0 || jd > 5373484.0) return damaged("zła data");
                vars.emplace_back(std::move(name), Value(Date::from_julian(static_cast<int32_t>(jd))));
                pos += 8;
                break;
            }
            case 'L':
                if (pos + 1 > size) return damaged("urwana wartość logiczna");
                vars.emplace_back(std::move(name), Value(p[pos] != 0));
                pos += 1;
                break;
            default: return damaged("nieznany typ zmiennej");
        }
    }
    if (pos < size && !(p[pos] == kEnd && pos + 1 == size)) {
        // Anything after the last entry other than the end mark.
        bool only_end = true;
        for (size_t i = pos; i < size; ++i)
            if (p[i] != kEnd) only_end = false;
        if (!only_end) return damaged("niepełny nagłówek zmiennej");
    }
    return vars;
}

}  // namespace

Result<MemVars> decode_mem(std::string_view bytes) { return decode(bytes, {}); }

Result<MemVars> read_mem_file(const std::filesystem::path& file) {
    // The name as given first: it is nearly always the file's own spelling.
    std::filesystem::path path = file;
    auto bytes = read_file(path);
    if (!bytes && bytes.error().code == base_err::kFileMissing) {
        if (auto other = find_existing_nocase(file); other && *other != file) {
            path = *other;
            bytes = read_file(path);
        }
    }
    if (!bytes) return std::move(bytes).error();
    return decode(*bytes, path.string());
}

Status write_mem_file(const std::filesystem::path& file, const MemVars& vars) {
    return write_file_atomic(find_nocase(file), encode_mem(vars));
}

}  // namespace tvx
