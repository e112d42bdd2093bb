/*
 * Turns the text of the built-in defaults into records and hands the results out as process-wide
 * constants. The text is cut into lines and each line into tokens; a Reader that remembers the
 * current section and the open table then stores the typed values in a BuiltinSettings. The first
 * bad line stops the reading with an error that carries its number. The start-up values can also
 * be had from a ready-made table, which bypasses the text. Both results are function-local
 * statics, built on first use and shared by reference afterwards.
 */
#include "data/settings_defaults.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/codec.h"
#include "data/settings_defaults_text.h"
#include "data/settings_error.h"
#include "data/settings_startup_values.h"

namespace tvx::data {
namespace {

struct Token {
    std::string text;
    // The quotes themselves are dropped from the text, so this flag is what tells the text "true"
    // from the bare word, and what lets "" be a token at all.
    bool quoted = false;
};

Error data_error(int line, const std::string& what) {
    return Error(kErrSettingsData, "Błąd w danych domyślnych parametrów, wiersz " + std::to_string(line) + ": " + what);
}

// Splits a line into blank-separated tokens; "..." is one token and "#"
// outside quotes ends the line.  `out` is the caller's, kept from line to
// line so that its room is made once.
Status tokenize(std::string_view line, int line_no, std::vector<Token>& out) {
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            // There is no escape character, so a text cannot hold a double quote; blanks and "#"
            // inside it are kept.
            size_t end = line.find('"', i + 1);
            if (end == std::string_view::npos) return data_error(line_no, "niezamknięty cudzysłów");
            out.push_back({std::string(line.substr(i + 1, end - i - 1)), true});
            i = end + 1;
        } else {
            // A quote or "#" also ends a bare token, with no blank needed: ab"c d" gives the two
            // tokens ab and c d. The character at i is none of these, so each pass moves forward.
            size_t end = line.find_first_of(" \t\r#\"", i);
            if (end == std::string_view::npos) end = line.size();
            out.push_back({std::string(line.substr(i, end - i)), false});
            i = end;
        }
    }
    return {};
}

// A type as the data file writes it: C, Cn, N, D or L.
struct TypeSpec {
    char kind = 'C';
    int width = 0;  // Cn: pad to n characters; 0: as given
};

// Accepts C, C with digits, N, D or L, and gives nullopt for the rest, such as N5. C0 comes out
// the same as plain C, because width 0 means no padding.
std::optional<TypeSpec> parse_type(std::string_view t) {
    if (t.empty()) return std::nullopt;
    TypeSpec spec{t[0], 0};
    if (spec.kind != 'C' && spec.kind != 'N' && spec.kind != 'D' && spec.kind != 'L') return std::nullopt;
    if (t.size() == 1) return spec;
    if (spec.kind != 'C') return std::nullopt;
    int w = 0;
    for (char c : t.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        w = w * 10 + (c - '0');
        // Checked after each digit, so w cannot overflow however long the digit string is; 10000
        // itself still passes.
        if (w > 10000) return std::nullopt;
    }
    spec.width = w;
    return spec;
}

// Converts one token to the type declared for it. Quoting is part of the check: C demands quotes,
// while N, D and L refuse them.
Result<Value> parse_value(const TypeSpec& type, const Token& tok, int line_no) {
    switch (type.kind) {
        case 'C': {
            if (!tok.quoted) return data_error(line_no, "tekst bez cudzysłowu: " + tok.text);
            if (type.width == 0) return Value(tok.text);
            size_t len = utf8::length(tok.text);
            // Must come before the padding, where width minus length is unsigned and would wrap to
            // a huge count. With C5, "abc" passes and gets two blanks.
            if (len > static_cast<size_t>(type.width))
                return data_error(line_no, "tekst dłuższy niż " + std::to_string(type.width));
            return Value(tok.text + std::string(type.width - len, ' '));
        }
        case 'N': {
            auto d = tok.quoted ? std::nullopt : Decimal::parse(tok.text);
            if (!d) return data_error(line_no, "to nie liczba: " + tok.text);
            return Value(*d);
        }
        case 'D': {
            if (tok.quoted) return data_error(line_no, "data w cudzysłowie");
            if (tok.text == "-") return Value(Date());
            const std::string& t = tok.text;
            if (t.size() == 10 && t[4] == '-' && t[7] == '-') {
                // 2022-03-01 becomes 20220301. A date that from_dtos does not accept falls through
                // to the error below, like one of the wrong shape.
                const std::string digits = t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2);
                if (digits.find_first_not_of("0123456789") == std::string::npos)
                    if (auto date = Date::from_dtos(digits)) return Value(*date);
            }
            return data_error(line_no, "to nie data: " + tok.text);
        }
        // Only L arrives here, since parse_type lets no other kind through.
        default:
            if (!tok.quoted && tok.text == "true") return Value(true);
            if (!tok.quoted && tok.text == "false") return Value(false);
            return data_error(line_no, "to nie wartość logiczna: " + tok.text);
    }
}

struct Column {
    std::string field;
    TypeSpec type;
};

// Where the lines being read go.
struct Reader {
    BuiltinSettings out;
    // Points into `out` and is null until the first header. Each header sets it anew, and it must
    // not be used once `out` has been moved away.
    Record* section = nullptr;  // start-up values or the current year's set
    bool in_start = false;
    // Inside "table ... end":
    std::optional<std::string> table_key;
    // The order matters: the n-th value of a row belongs to the n-th column.
    std::vector<Column> columns;
    List rows;

    Status line(const std::vector<Token>& toks, int no);
    Status scalar(const std::vector<Token>& toks, int no);
    Status table_header(const std::vector<Token>& toks, int no);
    Status table_row(const std::vector<Token>& toks, int no);
};

// Sends one line where the current state wants it: to the open table, to a new section, or into
// the current section as a table header or scalar. Blank and comment-only lines have no tokens and
// change nothing.
Status Reader::line(const std::vector<Token>& toks, int no) {
    if (toks.empty()) return {};
    // Tested before the headers, so inside a table even a line starting with "[" is taken as a row
    // until "end" closes the table.
    if (table_key) return table_row(toks, no);
    const std::string& first = toks[0].text;
    if (!toks[0].quoted && first.starts_with('[')) {
        // "[start]" or "[set 2022]" (the tokenizer splits the latter).
        std::string header;
        for (const auto& t : toks) header += (header.empty() ? "" : " ") + t.text;
        if (header == "[start]") {
            if (!out.startup.empty()) return data_error(no, "drugi raz [start]");
            section = &out.startup;
            in_start = true;
            return {};
        }
        // Ten characters are "[set " (5), the year (4) and "]" (1), so the year starts at offset
        // 5. The tokens were joined with single blanks, so extra spaces in the file do not matter.
        if (header.size() == 10 && header.starts_with("[set ") && header.back() == ']') {
            std::string year = header.substr(5, 4);
            for (char c : year)
                if (c < '0' || c > '9') return data_error(no, "zły rok: " + year);
            if (out.years.has(year)) return data_error(no, "drugi raz rok " + year);
            // The empty record is stored first so that `section` can point at the stored one,
            // which the following lines then fill in place.
            out.years.set(year, Record());
            section = &out.years[year].record();
            in_start = false;
            return {};
        }
        return data_error(no, "nieznany nagłówek: " + header);
    }
    if (!section) return data_error(no, "wartość przed nagłówkiem");
    if (!toks[0].quoted && first == "table") return table_header(toks, no);
    return scalar(toks, no);
}

// Reads a line such as param_kw N 5 and stores the number 5 under param_kw. A repeated name is an
// error, not an overwrite.
Status Reader::scalar(const std::vector<Token>& toks, int no) {
    if (toks.size() != 3 || toks[0].quoted || toks[1].quoted) return data_error(no, "oczekiwano: NAZWA TYP WARTOŚĆ");
    auto type = parse_type(toks[1].text);
    if (!type) return data_error(no, "nieznany typ: " + toks[1].text);
    const std::string& name = toks[0].text;
    if (section->has(name)) return data_error(no, "powtórzona nazwa: " + name);
    Value v = TRY(parse_value(*type, toks[2], no));
    section->set(name, std::move(v));
    return {};
}

// Opens a table by noting its key and columns; the section itself gets nothing until "end".
// Checking the key for a repeat here is enough, because no other line can add to the section while
// the table is open.
Status Reader::table_header(const std::vector<Token>& toks, int no) {
    if (in_start) return data_error(no, "tabela wśród wartości startowych");
    if (toks.size() < 3 || toks[1].quoted) return data_error(no, "oczekiwano: table KLUCZ POLE:TYP ...");
    if (section->has(toks[1].text)) return data_error(no, "powtórzona nazwa: " + toks[1].text);
    columns.clear();
    for (size_t i = 2; i < toks.size(); ++i) {
        const std::string& t = toks[i].text;
        size_t colon = t.find(':');
        std::optional<TypeSpec> type;
        // Splits at the first colon. An empty field name (":N") fails on colon > 0, and an empty
        // type ("x:") fails in parse_type.
        if (!toks[i].quoted && colon != std::string::npos && colon > 0) type = parse_type(t.substr(colon + 1));
        if (!type) return data_error(no, "zła kolumna: " + t);
        columns.push_back({t.substr(0, colon), *type});
    }
    table_key = toks[1].text;
    rows.clear();
    return {};
}

Status Reader::table_row(const std::vector<Token>& toks, int no) {
    // Only a lone, unquoted end closes the table, so a one-column text table can still hold the
    // value "end".
    if (toks.size() == 1 && !toks[0].quoted && toks[0].text == "end") {
        section->set(*table_key, Value(std::move(rows)));
        rows = List();
        table_key.reset();
        return {};
    }
    // Has to hold before the loop below, which indexes the tokens by column number.
    if (toks.size() != columns.size())
        return data_error(
            no, "wiersz ma " + std::to_string(toks.size()) + " wartości, oczekiwano " + std::to_string(columns.size()));
    Record row;
    for (size_t i = 0; i < columns.size(); ++i) {
        Value v = TRY(parse_value(columns[i].type, toks[i], no));
        row.set(columns[i].field, std::move(v));
    }
    rows.emplace_back(std::move(row));
    return {};
}

}  // namespace

Result<BuiltinSettings> parse_builtin_settings(std::string_view text) {
    Reader reader;
    int no = 0;
    size_t pos = 0;
    std::vector<Token> toks;
    // With <= rather than <, a text ending in a newline yields one last empty line, which is
    // harmless, and pos = end + 1 then passes the size and ends the loop.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        ++no;
        TRYV(tokenize(text.substr(pos, end - pos), no, toks));
        TRYV(reader.line(toks, no));
        pos = end + 1;
    }
    // A table left open would otherwise lose its rows silently, as they reach the section only at
    // "end".
    if (reader.table_key) return data_error(no, "brak \"end\" tabeli " + *reader.table_key);
    return std::move(reader.out);
}

namespace {

BuiltinSettings parsed_or_throw(std::string_view text) {
    auto parsed = parse_builtin_settings(text);
    if (!parsed) {
        // The data is part of the program; a fault here is a build defect
        // that tests catch, never something a user can cause.  It reaches
        // the program's error handler like any other unhandled failure.
        throw std::logic_error(parsed.error().message);
    }
    return std::move(parsed).value();
}

}  // namespace

const BuiltinSettings& builtin_settings() {
    // The language runs this initialisation once, even with several threads calling. If it throws,
    // the static stays unset and the next call reads the text again.
    static const BuiltinSettings settings = parsed_or_throw(kSettingsDefaultsText);
    return settings;
}

// Reads only the members that belong to `type`. A date of 20220301 splits into 2022, 3 and 1; a
// non-zero date must be a real calendar day, since the result of from_ymd is dereferenced
// directly.
Value StartupValue::value() const {
    switch (type) {
        case 'C': return Value(text);
        case 'N': return Value(Decimal::from_raw(mantissa, scale));
        case 'D': return date == 0 ? Value(Date()) : Value(*Date::from_ymd(date / 10000, date / 100 % 100, date % 100));
        default: return Value(logical);
    }
}

const Record& builtin_startup_values() {
    static const Record start = [] {
        Record r;
        r.reserve(startup_values().size());
        for (const StartupValue& v : startup_values()) r.add_new(std::string(v.name), v.value());
        return r;
    }();
    return start;
}

const Record& DOMYSLNEPARAMETRY() { return builtin_settings().years; }

std::string param_rok_from_version(int program_version) {
    char digits[16];
    // The remainder keeps the last six digits and %06d restores leading zeros, so 90500 is written
    // as 090500 and gives "2009".
    std::snprintf(digits, sizeof digits, "%06d", program_version % 1000000);
    return std::string("20") + digits[0] + digits[1];
}

}  // namespace tvx::data
