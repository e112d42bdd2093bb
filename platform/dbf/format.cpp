// Table header, field and memo codecs.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "base/codec.h"
#include "dbf/engine.h"
#include "dbf/errors.h"

namespace tvx::dbf {

namespace {

bool vfp_version(uint8_t v) { return v == 0x30 || v == 0x31 || v == 0x32; }

bool valid_name(std::string_view n) {
    if (n.empty() || n.size() > 10) return false;
    for (char c : n)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return !(n[0] >= '0' && n[0] <= '9');
}

std::string upper_ascii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c -= 32;
    return r;
}

bool all_blank(std::string_view b) {
    for (char c : b)
        if (c != ' ' && c != '\0') return false;
    return true;
}

// Binary fields that another tool blanked with spaces; zeros are a value.
bool all_spaces(std::string_view b) {
    for (char c : b)
        if (c != ' ') return false;
    return true;
}

// What may follow the fields' terminator before the first row.  Visual
// FoxPro tables hold the 263-byte backlink (a database path or zeros);
// FoxPro tables of other writers carry it too, as zeros; some dBASE writers
// add one zero byte; this engine writes nothing else.
bool known_header_padding(uint8_t version, std::string_view padding) {
    constexpr size_t kBacklink = 263;
    if (vfp_version(version)) return padding.size() == kBacklink;
    const bool zeros = padding.find_first_not_of('\0') == std::string_view::npos;
    return padding.empty() || (zeros && (padding.size() == 1 || padding.size() == kBacklink));
}

// Blanks (and the NULs some writers pad with) around a number.
std::string_view trim_nul(std::string_view b) {
    while (!b.empty() && (b.front() == ' ' || b.front() == '\0')) b.remove_prefix(1);
    while (!b.empty() && (b.back() == ' ' || b.back() == '\0')) b.remove_suffix(1);
    return b;
}

// Eight bytes from `p` as a number whose lowest byte is p[0].
uint64_t load_le64(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return std::endian::native == std::endian::little ? w : __builtin_bswap64(w);
}

// The first byte from `p` on that is not a blank (`end` where there is none).
const char* skip_blanks(const char* p, const char* end) {
    // A number stands right-aligned in its field: most of it may be blanks.
    for (; end - p >= 8; p += 8)
        if (const uint64_t w = load_le64(p) ^ 0x2020202020202020ull) return p + std::countr_zero(w) / 8;
    while (p != end && *p == ' ') ++p;
    return p;
}

// The value of the `n` digits (1 to 8) that end the eight bytes at `at`;
// false where one of them is not a digit.  The bytes before them (blanks, a
// minus) are read as zeros, so all eight are taken at once.
bool eight_digits(const char* at, int n, uint64_t& value) {
    uint64_t w = load_le64(at);
    if (n < 8) {
        const uint64_t low = (uint64_t{1} << (8 * (8 - n))) - 1;
        w = (w & ~low) | (0x3030303030303030ull & low);
    }
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull;
    if ((w & kHigh) != 0x3030303030303030ull || ((w + 0x0606060606060606ull) & kHigh) != 0x3030303030303030ull)
        return false;
    // Pairs, then fours, then the eight (each step multiplies the upper part
    // by its power of ten and adds the lower, in every lane at once).
    w -= 0x3030303030303030ull;
    w = w * 10 + (w >> 8);
    w = ((w & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
         ((w >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >>
        32;
    value = w;
    return true;
}

// The number as this engine and most writers store it: blanks, an optional
// minus, digits and exactly `scale` decimals after a point.  Read without
// the general parse, which rows read by the million would pay for.
std::optional<Decimal> plain_number(std::string_view b, int scale) {
    if (scale > 0 && b.size() <= static_cast<size_t>(scale)) return std::nullopt;
    const char* p = b.data();
    const char* const end = p + b.size();
    p = skip_blanks(p, end);
    const bool negative = p != end && *p == '-';
    p += negative;
    const char* const point = scale > 0 ? end - scale - 1 : end;
    if (p >= end || point < p || end - p > 19) return std::nullopt;
    int64_t mantissa = 0;
    // Up to eight whole digits with eight bytes of the field before the
    // point: read together (an amount's blanks and sign lie among them).
    const int whole = static_cast<int>(point - p);
    if (whole > 0 && whole <= 8 && point - b.data() >= 8) {
        uint64_t v = 0;
        if (!eight_digits(point - 8, whole, v)) return std::nullopt;
        mantissa = static_cast<int64_t>(v);
        p = point;
    }
    for (; p != point; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d > 9) return std::nullopt;
        mantissa = mantissa * 10 + d;
    }
    if (scale > 0) {
        if (*p++ != '.') return std::nullopt;
        for (; p != end; ++p) {
            const unsigned d = static_cast<unsigned char>(*p) - '0';
            if (d > 9) return std::nullopt;
            mantissa = mantissa * 10 + d;
        }
    }
    return Decimal::from_raw(negative ? -mantissa : mantissa, scale);
}

}  // namespace

bool TableHeader::has_memo() const {
    for (const auto& f : fields)
        if (f.def.type == FieldType::Memo) return true;
    return false;
}

Result<TableHeader> layout_structure(const Structure& structure, std::string_view file) {
    TableHeader h;
    if (structure.empty()) return limits(std::string(file) + ": zbiór bez pól");
    if (structure.size() > static_cast<size_t>(kMaxFields)) return limits(std::string(file) + ": za dużo pól");
    bool vfp = false, autoinc = false, memo = false;
    for (const auto& f : structure) {
        vfp |= f.type == FieldType::AutoInc || f.type == FieldType::Timestamp || f.type == FieldType::Integer;
        autoinc |= f.type == FieldType::AutoInc;
        memo |= f.type == FieldType::Memo;
    }
    h.version = vfp ? (autoinc ? 0x31 : 0x30) : (memo ? 0xF5 : 0x03);
    int offset = 1;
    for (const auto& in : structure) {
        FieldLayout f;
        f.def = in;
        f.def.name = upper_ascii(in.name);
        if (!valid_name(f.def.name)) return limits("nazwa pola \"" + in.name + "\"");
        for (const auto& prev : h.fields)
            if (prev.def.name == f.def.name) return limits("pole " + f.def.name + " powtórzone");
        switch (in.type) {
            case FieldType::Char:
                if (in.width < 1 || in.width > 65000) return limits("szerokość pola " + f.def.name);
                f.def.decimals = 0;
                break;
            case FieldType::Numeric:
                if (in.width < 1 || in.width > 20 || in.decimals < 0 || in.decimals > 8 ||
                    (in.decimals > 0 && in.decimals > in.width - 2))
                    return limits("szerokość pola " + f.def.name);
                break;
            case FieldType::Date: f.def.width = 8, f.def.decimals = 0; break;
            case FieldType::Logical: f.def.width = 1, f.def.decimals = 0; break;
            case FieldType::Memo:
                f.def.width = vfp ? 4 : 10, f.def.decimals = 0;
                f.binary_memo = vfp;
                break;
            case FieldType::AutoInc:
            case FieldType::Integer: f.def.width = 4, f.def.decimals = 0; break;
            case FieldType::Timestamp: f.def.width = 8, f.def.decimals = 0; break;
            default: return limits("typ pola " + f.def.name);
        }
        if (in.type == FieldType::AutoInc) {
            f.flags = 0x0C;
            if (h.autoinc_field < 0) h.autoinc_field = static_cast<int>(h.fields.size());
        }
        f.offset = offset;
        f.descriptor = 32 + 32 * static_cast<int>(h.fields.size());
        offset += f.def.width;
        if (offset > kMaxRecordLength) return limits(std::string(file) + ": za długi rekord");
        h.fields.push_back(std::move(f));
    }
    h.record_length = static_cast<uint16_t>(offset);
    h.header_length = static_cast<uint16_t>(32 + 32 * h.fields.size() + 1 + (vfp ? 263 : 0));
    return h;
}

void stamp_header(char* b, uint32_t count, uint32_t change_counter) {
    // The date of the last change, worked out again once a minute (a
    // shared table's header is written for every change).
    static std::time_t last = -1;
    static std::tm tm{};
    const std::time_t t = std::time(nullptr);
    if (last < 0 || t / 60 != last / 60) {
        localtime_r(&t, &tm);
        last = t;
    }
    b[1] = static_cast<char>(tm.tm_year);
    b[2] = static_cast<char>(tm.tm_mon + 1);
    b[3] = static_cast<char>(tm.tm_mday);
    put_u32(b + 4, count);
    put_u32(b + 16, change_counter);
}

std::string build_header(const TableHeader& h) {
    std::string b(h.header_length, '\0');
    b[0] = static_cast<char>(h.version);
    stamp_header(b.data(), h.count, h.change_counter);
    put_u16(&b[8], h.header_length);
    put_u16(&b[10], h.record_length);
    b[28] = static_cast<char>(vfp_version(h.version) && h.has_memo() ? 0x02 : 0x00);
    b[29] = static_cast<char>(h.codepage);
    for (const auto& f : h.fields) {
        char* d = &b[f.descriptor];
        std::memcpy(d, f.def.name.data(), std::min<size_t>(f.def.name.size(), 10));
        d[11] = static_cast<char>(f.def.type);
        put_u32(d + 12, static_cast<uint32_t>(f.offset));
        if (f.def.type == FieldType::Char) {
            d[16] = static_cast<char>(f.def.width & 0xFF);
            d[17] = static_cast<char>(f.def.width >> 8);
        } else {
            d[16] = static_cast<char>(f.def.width);
            d[17] = static_cast<char>(f.def.decimals);
        }
        d[18] = static_cast<char>(f.flags);
        if (f.def.type == FieldType::AutoInc) {
            put_u32(d + 19, 1);
            d[23] = 1;
        }
    }
    b[32 + 32 * h.fields.size()] = 0x0D;
    return b;
}

Result<TableHeader> parse_header(std::string_view b, uint64_t file_size, std::string_view file) {
    if (b.size() < 32) return corrupt(file, "za krótki nagłówek");
    TableHeader h;
    h.version = static_cast<uint8_t>(b[0]);
    switch (h.version) {
        case 0x02:
        case 0x03:
        case 0x83:
        case 0x8B:
        case 0xF5:
        case 0xFB:
        case 0x30:
        case 0x31:
        case 0x32: break;
        default: return corrupt(file, "nieznana wersja zbioru");
    }
    h.count = get_u32(&b[4]);
    h.header_length = get_u16(&b[8]);
    h.record_length = get_u16(&b[10]);
    h.change_counter = get_u32(&b[16]);
    h.codepage = static_cast<uint8_t>(b[29]);
    if (h.header_length < 33 || h.header_length > b.size()) return corrupt(file, "zła długość nagłówka");
    if (h.record_length < 1) return corrupt(file, "zła długość rekordu");
    int offset = 1;
    size_t pos = 32;
    for (; pos + 32 <= h.header_length && b[pos] != 0x0D; pos += 32) {
        if (h.fields.size() >= static_cast<size_t>(kMaxFields)) return corrupt(file, "za dużo pól");
        const char* d = &b[pos];
        FieldLayout f;
        size_t n = 0;
        while (n < 11 && d[n] != '\0') ++n;
        f.def.name = upper_ascii(std::string_view(d, n));
        while (!f.def.name.empty() && f.def.name.back() == ' ') f.def.name.pop_back();
        if (f.def.name.empty()) return corrupt(file, "pole bez nazwy");
        f.def.type = static_cast<FieldType>(d[11]);
        // FoxPro's float is numeric text, its datetime our timestamp.
        if (d[11] == 'F') f.def.type = FieldType::Numeric;
        if (d[11] == 'T') f.def.type = FieldType::Timestamp;
        const int w = static_cast<unsigned char>(d[16]);
        const int dec = static_cast<unsigned char>(d[17]);
        // A type no writer uses, or (below) decimals where the type has none,
        // is a damaged descriptor: read as it stands it would give wrong values.
        if (!std::strchr("CNFDLM+@ITBGPYVQW0", d[11]) || d[11] == '\0')
            return corrupt(file, "nieznany typ pola " + f.def.name);
        f.flags = static_cast<uint8_t>(d[18]);
        f.descriptor = static_cast<int>(pos);
        switch (f.def.type) {
            case FieldType::Char: f.def.width = w + 256 * dec; break;
            case FieldType::Numeric:
                f.def.width = w, f.def.decimals = dec;
                if (w < 1 || w > 32 || dec > 30 || (dec > 0 && dec >= w))
                    return corrupt(file, "złe pole " + f.def.name);
                break;
            case FieldType::Date:
                if (w != 8 || dec != 0) return corrupt(file, "złe pole " + f.def.name);
                f.def.width = w;
                break;
            case FieldType::Logical:
                if (w != 1 || dec != 0) return corrupt(file, "złe pole " + f.def.name);
                f.def.width = w;
                break;
            case FieldType::Memo:
                if ((w != 10 && w != 4) || dec != 0) return corrupt(file, "złe pole " + f.def.name);
                f.def.width = w;
                f.binary_memo = w == 4;
                break;
            case FieldType::AutoInc:
            case FieldType::Integer:
                if (w != 4 || dec != 0) return corrupt(file, "złe pole " + f.def.name);
                f.def.width = w;
                break;
            case FieldType::Timestamp:
                if (w != 8 || dec != 0) return corrupt(file, "złe pole " + f.def.name);
                f.def.width = w;
                f.def.type = FieldType::Timestamp;
                break;
            default: f.def.width = w; break;  // kept as raw bytes
        }
        if (f.def.width < 1) return corrupt(file, "złe pole " + f.def.name);
        f.offset = offset;
        offset += f.def.width;
        if (offset > h.record_length) return corrupt(file, "pola dłuższe niż rekord");
        if (f.def.type == FieldType::AutoInc && h.autoinc_field < 0)
            h.autoinc_field = static_cast<int>(h.fields.size());
        h.fields.push_back(std::move(f));
    }
    if (h.fields.empty()) return corrupt(file, "brak opisu pól");
    // One flipped bit in these lengths would read every row shifted, so they
    // must agree with the fields exactly: the terminator where the header
    // length says, with only the padding known writers add after it.
    if (pos >= h.header_length || b[pos] != 0x0D) return corrupt(file, "zła długość nagłówka");
    if (!known_header_padding(h.version, b.substr(pos + 1, h.header_length - pos - 1)))
        return corrupt(file, "zła długość nagłówka");
    if (offset != h.record_length) return corrupt(file, "zła długość rekordu");
    const uint64_t needed = h.header_length + static_cast<uint64_t>(h.count) * h.record_length;
    if (needed > file_size) return corrupt(file, "plik krótszy niż liczba rekordów");
    return h;
}

std::string blank_record(const TableHeader& h) {
    std::string r(h.record_length, ' ');
    for (const auto& f : h.fields) {
        const auto t = f.def.type;
        if (t == FieldType::AutoInc || t == FieldType::Integer || t == FieldType::Timestamp ||
            (t == FieldType::Memo && f.binary_memo))
            std::memset(&r[f.offset], 0, f.def.width);
    }
    return r;
}

Value decode_field(const FieldLayout& f, std::string_view b, bool* damaged) {
    switch (f.def.type) {
        case FieldType::Char: return Value(to_utf8(b));
        case FieldType::Numeric: {
            const int scale = std::min(f.def.decimals, 8);
            if (all_blank(b)) return Value(Decimal::from_raw(0, scale));
            if (f.def.decimals <= 8)
                if (auto plain = plain_number(b, f.def.decimals)) return Value(*plain);
            auto d = Decimal::parse(trim_nul(b));
            if (!d) {
                // Not a number: a damaged row, never a zero.
                if (damaged) *damaged = true;
                return Value();
            }
            return Value(d->rescale(scale));
        }
        case FieldType::Date: {
            auto d = Date::from_dtos(b);
            return Value(d ? *d : Date());
        }
        case FieldType::Logical: return Value(!b.empty() && (b[0] == 'T' || b[0] == 't' || b[0] == 'Y' || b[0] == 'y'));
        case FieldType::AutoInc: return Value(Decimal(static_cast<long long>(all_spaces(b) ? 0 : get_u32(b.data()))));
        case FieldType::Integer:
            return Value(Decimal(static_cast<long long>(all_spaces(b) ? 0 : static_cast<int32_t>(get_u32(b.data())))));
        case FieldType::Timestamp: {
            if (all_spaces(b)) return Value(DateTime());
            const int32_t jd = static_cast<int32_t>(get_u32(b.data()));
            const int32_t ms = static_cast<int32_t>(get_u32(b.data() + 4));
            if (jd <= 0 || ms < 0 || ms >= 86400000) return Value(DateTime());
            return Value(DateTime(Date::from_julian(jd), ms));
        }
        case FieldType::Memo: return Value(Decimal(static_cast<long long>(std::max<int64_t>(memo_block(f, b), 0))));
        default: return Value(to_utf8(b));
    }
}

std::optional<Decimal> decode_number(const FieldLayout& f, std::string_view b) {
    if (f.def.type != FieldType::Numeric || f.def.decimals > 8) return std::nullopt;
    // A number stands right-aligned, so a field that ends in a blank is
    // mostly one left blank: told at once, not after a parse that fails.
    const bool blank = b.empty() || b.back() == ' ' || b.back() == '\0';
    if (blank && all_blank(b)) return Decimal::from_raw(0, f.def.decimals);
    return plain_number(b, f.def.decimals);
}

namespace {

// UTF-8 text as CP852 bytes straight into a field of `width`, cut there and
// blank-padded, as from_utf8() would give them: a posting puts dozens of
// texts, and the copy on the way cost more than the coding.
void put_text(std::string_view text, char* out, size_t width) {
    size_t at = 0, pos = 0;
    while (at < width && pos < text.size()) {
        // A run of ASCII, the same in CP852, is copied as it is, eight
        // bytes a step where it is that long.
        const size_t most = std::min(width - at, text.size() - pos);
        size_t run = 0;
        for (uint64_t w; run + 8 <= most; run += 8) {
            std::memcpy(&w, text.data() + pos + run, 8);
            if (w & 0x8080808080808080ull) break;
        }
        while (run < most && static_cast<unsigned char>(text[pos + run]) < 0x80) ++run;
        if (run > 0) {
            std::memcpy(out + at, text.data() + pos, run);
            at += run;
            pos += run;
            continue;
        }
        const int e = encode_char(utf8::next(text, pos));
        out[at++] = e < 0 ? '?' : static_cast<char>(e);
    }
    std::memset(out + at, ' ', width - at);
}

// `r`, of exactly `decimals` decimals, right-aligned in a field of `width`
// as Decimal::to_string() writes it; false when it does not fit.
bool put_number(const Decimal& r, int decimals, char* out, size_t width) {
    char buf[32];
    char* const end = buf + sizeof buf;
    char* p = end;
    const int64_t m = r.mantissa();
    uint64_t a = m < 0 ? 0 - static_cast<uint64_t>(m) : static_cast<uint64_t>(m);
    for (int i = 0; i < decimals; ++i) {
        *--p = static_cast<char>('0' + a % 10);
        a /= 10;
    }
    if (decimals > 0) *--p = '.';
    do {
        *--p = static_cast<char>('0' + a % 10);
        a /= 10;
    } while (a != 0);
    if (m < 0) *--p = '-';
    const size_t n = static_cast<size_t>(end - p);
    if (n > width) return false;
    std::memset(out, ' ', width - n);
    std::memcpy(out + (width - n), p, n);
    return true;
}

}  // namespace

Status encode_field(const FieldLayout& f, const Value& v, char* out) {
    const int w = f.def.width;
    switch (f.def.type) {
        case FieldType::Char: {
            if (!v.is_text() && !v.is_nil()) return wrong_type(f.def.name);
            put_text(v.text(), out, static_cast<size_t>(w));
            return {};
        }
        case FieldType::Numeric: {
            if (!v.is_number() && !v.is_nil()) return wrong_type(f.def.name);
            const int decimals = std::min(f.def.decimals, 8);
            const Decimal r = v.number().round(decimals);
            if (r.scale() == decimals && put_number(r, decimals, out, static_cast<size_t>(w))) return {};
            const std::string s = v.number().to_string(decimals);
            if (s.size() > static_cast<size_t>(w))
                return limits("wartość " + s + " nie mieści się w polu " + f.def.name);
            std::memset(out, ' ', w - s.size());
            std::memcpy(out + (w - s.size()), s.data(), s.size());
            return {};
        }
        case FieldType::Date: {
            if (!v.is_date() && !v.is_nil()) return wrong_type(f.def.name);
            v.date().dtos_into(out);
            return {};
        }
        case FieldType::Logical:
            if (!v.is_logical() && !v.is_nil()) return wrong_type(f.def.name);
            out[0] = v.logical() ? 'T' : 'F';
            return {};
        case FieldType::AutoInc:
        case FieldType::Integer: {
            if (!v.is_number() && !v.is_nil()) return wrong_type(f.def.name);
            const Decimal n = v.number();
            if (n != n.trunc(0)) return wrong_type(f.def.name);
            const int64_t i = n.to_int();
            const bool fits =
                f.def.type == FieldType::AutoInc ? (i >= 0 && i <= 0xFFFFFFFFLL) : (i >= INT32_MIN && i <= INT32_MAX);
            if (!fits) return limits("wartość nie mieści się w polu " + f.def.name);
            put_u32(out, static_cast<uint32_t>(i));
            return {};
        }
        case FieldType::Timestamp: {
            if (!v.is_datetime() && !v.is_nil()) return wrong_type(f.def.name);
            const DateTime t = v.datetime();
            put_u32(out, t.empty() ? 0 : static_cast<uint32_t>(t.date().julian()));
            put_u32(out + 4, t.empty() ? 0 : static_cast<uint32_t>(t.millis()));
            return {};
        }
        default: {
            if (!v.is_text() && !v.is_nil()) return wrong_type(f.def.name);
            const std::string bytes = from_utf8(v.text());
            const size_t n = std::min<size_t>(bytes.size(), w);
            std::memcpy(out, bytes.data(), n);
            std::memset(out + n, ' ', w - n);
            return {};
        }
    }
}

int64_t memo_block(const FieldLayout& f, std::string_view b) {
    if (f.binary_memo) return all_spaces(b) ? 0 : get_u32(b.data());
    int64_t n = 0;
    bool digits = false;
    for (char c : b) {
        if (c == ' ' || c == '\0') {
            if (digits) break;
            continue;
        }
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
        digits = true;
        if (n > 0xFFFFFFFFLL) return -1;
    }
    return n;
}

void set_memo_block(const FieldLayout& f, uint32_t block, char* out) {
    if (f.binary_memo) {
        put_u32(out, block);
        return;
    }
    std::memset(out, ' ', f.def.width);
    if (block == 0) return;
    const std::string s = std::to_string(block);
    std::memcpy(out + f.def.width - s.size(), s.data(), s.size());
}

// ---------------- memo file ----------------

Status create_memo(File& f) {
    std::string h(512, '\0');
    put_be32(&h[0], 512 / kMemoBlockSize);
    h[6] = 0;
    h[7] = static_cast<char>(kMemoBlockSize);
    TRYV(f.truncate(0));
    return f.write(h.data(), h.size(), 0);
}

namespace {
Result<std::pair<uint32_t, uint32_t>> memo_header(File& f) {
    char h[8];
    const size_t n = TRY(f.read(h, 8, 0));
    if (n < 8) return corrupt(f.name(), "za krótki nagłówek");
    const uint32_t next = get_be32(h);
    const uint32_t bs = (static_cast<unsigned char>(h[6]) << 8) | static_cast<unsigned char>(h[7]);
    if (bs == 0) return corrupt(f.name(), "zły rozmiar bloku");
    return std::pair{next, bs};
}
}  // namespace

Result<std::string> read_memo(File& f, uint32_t block) {
    if (block == 0) return std::string();
    const auto [next, bs] = TRY(memo_header(f));
    const FileStamp st = TRY(f.stat());
    const uint64_t off = static_cast<uint64_t>(block) * bs;
    if (off < 512 || off + 8 > st.size) return corrupt(f.name(), "odwołanie do bloku " + std::to_string(block));
    char h[8];
    if (TRY(f.read(h, 8, off)) < 8) return corrupt(f.name(), "ucięty blok");
    // A memo starts with its type (1 text, 0 binary); anything else is a
    // pointer into the middle of another memo.
    if (get_be32(h) > 1) return corrupt(f.name(), "blok " + std::to_string(block) + " nie jest początkiem notatki");
    const uint32_t len = get_be32(h + 4);
    if (len > st.size - off - 8) return corrupt(f.name(), "blok " + std::to_string(block) + " dłuższy niż plik");
    std::string text(len, '\0');
    if (TRY(f.read(text.data(), len, off + 8)) < len) return corrupt(f.name(), "ucięty blok");
    (void)next;
    return text;
}

Result<uint32_t> write_memo(File& f, std::string_view text) {
    if (text.empty()) return uint32_t{0};
    const auto [next, bs] = TRY(memo_header(f));
    const FileStamp st = TRY(f.stat());
    // The file's end, not the next-free pointer (which a torn write may have
    // spoilt), says where free space begins; the guard keeps writers apart.
    (void)next;
    uint64_t block = std::max<uint64_t>((st.size + bs - 1) / bs, (512 + bs - 1) / bs);
    const uint64_t blocks = (8 + text.size() + bs - 1) / bs;
    if (block + blocks > 0xFFFFFFFFULL) return limits(f.name() + ": plik notatek za duży");
    std::string buf(blocks * bs, '\0');
    put_be32(&buf[0], 1);
    put_be32(&buf[4], static_cast<uint32_t>(text.size()));
    std::memcpy(&buf[8], text.data(), text.size());
    TRYV(f.write(buf.data(), buf.size(), block * bs));
    char nb[4];
    put_be32(nb, static_cast<uint32_t>(block + blocks));
    TRYV(f.write(nb, 4, 0));
    return static_cast<uint32_t>(block);
}

}  // namespace tvx::dbf
