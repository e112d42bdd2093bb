// The imports of the JPK_VAT page.
#include "model/imports.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/codec.h"
#include "base/files.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "jpk/import.h"
#include "model/sheet.h"

namespace tvx::jpkeditor {

namespace fs = std::filesystem;

namespace {

// 0x80 ... 0xFF of the Mazovia code page.
constexpr std::array<char32_t, 128> kMazovia = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x0105, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x0107, 0x00C4, 0x0104, 0x0118, 0x0119, 0x0142, 0x00F4, 0x00F6, 0x0106, 0x00FB, 0x00F9, 0x015A, 0x00D6,
    0x00DC, 0x00A2, 0x0141, 0x00A5, 0x015B, 0x0192, 0x0179, 0x017B, 0x00F3, 0x00D3, 0x0144, 0x0143, 0x017A,
    0x017C, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Gives the import errors their common heading and the code kErrValue. import_kshurt relies on
// that code to tell a finished message from a plain read error.
Error failed(const std::string& text) { return Error(kErrValue, "Błąd podczas importu danych:\n" + text); }

// The check takes an error code, so a path that cannot be examined is reported as missing and does
// not throw.
Status check_source(const ImportChoice& c) {
    if (c.source.empty()) return Error(kErrValue, "Proszę wprowadzić nazwę pliku źródłowego.");
    std::error_code ec;
    if (!fs::exists(c.source, ec)) return Error(kErrValue, "Plik źródłowy nie istnieje.");
    return {};
}

// Finds the list by its key; an unknown key gives the first list of the kind. The document must
// have a kind, which must_be_vat() has checked by then.
const ListDef& list_named(const EditorDocument& d, std::string_view key) {
    for (const ListDef& l : lists_of(*d.kind))
        if (l.key == key) return l;
    return lists_of(*d.kind)[0];
}

// The imports call this first, because the code after it dereferences d.kind without a further
// test.
Status must_be_vat(const EditorDocument& d) {
    if (!d.kind || d.kind->Kod != "JPK_VAT") return Error(kErrValue, "Import dotyczy tylko plików JPK_VAT");
    return {};
}

// Puts the rows behind those already in the list, replacing nothing. The stored sums are dropped
// because they were made without the new rows; this happens even when no rows come in.
void append(EditorDocument& d, std::string_view key, List rows) {
    List& into = jpkeditor::rows(d, list_named(d, key));
    for (Value& v : rows) into.emplace_back(std::move(v));
    d.sums.clear();
}

// Reduces a tax number to its bare form: "526-000-12-46" becomes "5260001246". The cast matters
// because isalnum is undefined for negative char values.
std::string letters_and_digits(std::string_view text) {
    std::string out;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c))) out += c;
    return out;
}

// One line of the CSV file into its columns: ";" between them, a quoted
// column may hold ";" and a doubled quote.
std::vector<std::string> csv_columns(std::string_view line) {
    // Starts with one empty column and adds one at each separator, so "a;;b" gives three columns
    // and an empty line gives one.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A doubled quote stands for one quote and does not close the column, so both
            // characters are consumed here. The line "a""b;c";d becomes the two columns a"b;c and
            // d.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                out.back() += c;
            }
        } else if (c == '"') {
            // A quote may also open in the middle of a column. If it is not closed, the rest of
            // the line belongs to that column, separators included.
            quoted = true;
        } else if (c == ';') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// A value of the file in its schema's form only, as the XML import reads
// it: amounts "1234.56" (never "1 234,56", never "100.005" rounded), dates
// "yyyy-mm-dd", numbers as digits; an empty column is no value.
Result<Value> csv_value(const std::string& t, FieldKind kind, std::string_view name) {
    if (t.empty()) return Value();
    // The message is empty because typed() in import_csv replaces it with one that names the file,
    // the line and the column.
    const Error refused(kErrValue, "");
    switch (kind) {
        case FieldKind::Amount: {
            const auto d = jpk::schema_amount(t);
            if (!d) return refused;
            return Value(*d);
        }
        case FieldKind::Date: {
            const auto d = jpk::schema_date(t);
            if (!d) return refused;
            return Value(*d);
        }
        case FieldKind::Integer: {
            // An optional sign is skipped and at least one digit must follow, so "-" alone is
            // refused. The limit of 18 characters includes the sign.
            const size_t from = t[0] == '-' || t[0] == '+' ? 1 : 0;
            const bool digits =
                t.size() > from && t.size() <= 18 &&
                std::all_of(t.begin() + static_cast<long>(from), t.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!digits) return refused;
            return Value(*Decimal::parse(t));
        }
        default: return parse_cell(t, kind, name);
    }
}

}  // namespace

// Bytes below 0x80 pass unchanged, the others are looked up from 0x80 on: 0x86 is entry 6, U+0105,
// the letter ą. The trim comes last and removes the padding of a fixed-width field.
std::string mazovia_text(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        if (b < 0x80) out += static_cast<char>(b);
        else utf8::append(out, kMazovia[b - 0x80]);
    }
    return ALLTRIM(out);
}

// Opens the file as a document of its own and copies the chosen lists from it. The checks all come
// before the first append, so a refused file leaves the document as it was.
Status import_xml(EditorDocument& d, const ImportChoice& c) {
    TRYV(must_be_vat(d));
    TRYV(check_source(c));
    auto source = open_document(c.source);
    if (!source) return failed(c.source.string() + ": " + source.error().message);
    // Only JPK_VAT's own rows: a JPK_V7's boxes mean other things.
    if (source->kind->Kod != "JPK_VAT")
        return failed(c.source.string() + ": to nie jest plik JPK_VAT (" + std::string(source->kind->system_code) +
                      ")");
    if (c.sales) append(d, "sprzedaz", source->hash.get("sprzedaz").list());
    if (c.purchases) append(d, "zakup", source->hash.get("zakup").list());
    return {};
}

// Reads the whole file into two lists and appends them only after the last line. A wrong value in
// any line therefore ends the import with the document unchanged.
Status import_csv(EditorDocument& d, const ImportChoice& c) {
    TRYV(must_be_vat(d));
    TRYV(check_source(c));
    auto text = read_file(c.source);
    if (!text) return failed(c.source.string() + ": " + text.error().message);
    std::string_view all = *text;
    // A byte order mark would otherwise become part of the first heading, and that column would
    // not be found by name.
    if (all.substr(0, 3) == "\xEF\xBB\xBF") all.remove_prefix(3);
    std::vector<std::string_view> lines;
    // Splits at line feeds and drops a carriage return before them, so "a\r\nb" gives "a" and "b".
    // A line feed at the very end adds no empty line. The split does not look at quotes, so a
    // quoted column cannot hold a line break.
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // These are views into the text read above, which has to stay alive and unchanged while
        // they are used.
        lines.push_back(line);
        at = end + 1;
    }
    if (lines.empty()) return {};
    const std::vector<std::string> names = csv_columns(lines[0]);
    List sales, purchases;
    for (size_t n = 1; n < lines.size(); ++n) {
        // Blank lines are skipped but keep their place in the count, so the line numbers in the
        // messages match the file.
        if (ALLTRIM(lines[n]).empty()) continue;
        const std::vector<std::string> cols = csv_columns(lines[n]);
        // Looks a value up by its heading, so the order of the columns in the file is free. A
        // missing heading and a line that is too short both give an empty text, which later counts
        // as no value.
        auto column = [&](std::string_view name) -> std::string {
            for (size_t i = 0; i < names.size(); ++i)
                if (ALLTRIM(names[i]) == name) return i < cols.size() ? ALLTRIM(cols[i]) : std::string();
            return "";
        };
        auto typed = [&](std::string_view name, FieldKind kind) -> Result<Value> {
            const std::string t = column(name);
            auto v = csv_value(t, kind, name);
            if (!v)
                return failed(c.source.string() + ", wiersz " + std::to_string(n + 1) + ", kolumna " +
                              std::string(name) + ": niepoprawna wartość \"" + t + "\"");
            return v;
        };
        // One line may hold a sale, a purchase or both: it is tried against each chosen list, and
        // that list's number column decides.
        for (const ListDef& list : lists_of(*d.kind)) {
            const bool sale = list.key == "sprzedaz";
            if (sale ? !c.sales : !c.purchases) continue;
            // An empty, zero or negative number means the line has no row for this list, and the
            // list's other columns are not checked. A malformed number still ends the import.
            const Value number = TRY(typed(list.number, FieldKind::Integer));
            if (!number.is_number() || number.number().to_int() <= 0) continue;
            Record r;
            for (const Column& col : list.columns) {
                Value v = TRY(typed(col.key, col.kind));
                // Empty columns are left out of the record and not stored as blank values.
                if (v.is_nil()) continue;
                if (col.key == "NrKontrahenta" || col.key == "NrDostawcy") v = Value(letters_and_digits(v.text()));
                r.set(std::string(col.key), std::move(v));
            }
            (sale ? sales : purchases).emplace_back(std::move(r));
        }
    }
    append(d, "sprzedaz", std::move(sales));
    append(d, "zakup", std::move(purchases));
    return {};
}

// Reads the .dbf files of a directory and collects the rows of the chosen kinds. The document
// changes only after the last file, so an error in any of them leaves it as it was.
Status import_kshurt(EditorDocument& d, const ImportChoice& c, const ImportProgress& progress) {
    TRYV(must_be_vat(d));
    std::error_code ec;
    if (c.source.empty() || !fs::is_directory(c.source, ec))
        return failed("Katalog " + c.source.string() + " nie istnieje");
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(c.source, ec))
        if (e.is_regular_file() && LOWER(e.path().extension().string()) == ".dbf") files.push_back(e.path());
    // A directory is listed in no fixed order; sorting makes the row numbers the same on each run.
    std::sort(files.begin(), files.end());
    List sales, purchases;
    // The counters run on across the files: if the first file ends with sale 40, the next file's
    // first sale is 41.
    int64_t sale_no = 0, purchase_no = 0;
    for (size_t f = 0; f < files.size(); ++f) {
        auto opened = dbf::Table::open(files[f], {dbf::Share::Shared, dbf::Access::ReadOnly});
        if (!opened) return failed(files[f].string() + ": " + opened.error().message);
        dbf::Table& t = **opened;
        // A missing field ends the import with its name and the file's. Except for TYPD, the
        // fields are looked up only when a chosen row needs them.
        auto field = [&](std::string_view name) -> Result<int> {
            const int i = t.field_index(name);
            if (i < 0) return failed(files[f].string() + ": brak pola " + std::string(name));
            return i;
        };
        // Looked up before the walk, so a file without this field is refused even if it holds no
        // rows.
        const int typd = TRY(field("TYPD"));
        const int records = static_cast<int>(t.reccount());
        int record = 0;
        // A record that cannot be read ends the import with an error, never
        // as if the file ended there.
        const Status walked = dbf::for_each_row(t, "", [&](dbf::Table&) -> Status {
            // Counts the rows that are skipped below too, so the progress is measured against the
            // file's records and not against the rows taken.
            ++record;
            if (progress) progress(static_cast<int>(f) + 1, static_cast<int>(files.size()), record, records);
            // The second character decides: S is a sale, Z a purchase. Other rows and kinds not
            // chosen are left before their fields are read, so a bad value in them does not stop
            // the import.
            const std::string kind = ALLTRIM(std::string(t.raw(typd)));
            const bool sale = kind.size() >= 2 && kind[1] == 'S' && c.sales;
            const bool purchase = kind.size() >= 2 && kind[1] == 'Z' && c.purchases;
            if (!sale && !purchase) return {};
            auto where = [&](std::string_view name) {
                return files[f].string() + ", rekord " + std::to_string(t.recno()) + ", pole " + std::string(name);
            };
            auto text = [&](std::string_view name, bool mazovia) -> Result<std::string> {
                const int i = TRY(field(name));
                const std::string raw(t.raw(i));
                return mazovia ? mazovia_text(raw) : ALLTRIM(raw);
            };
            // A nil value over a field that is not blank means the content is unreadable, which is
            // an error. A blank field counts as zero.
            auto number = [&](std::string_view name) -> Result<Decimal> {
                const int i = TRY(field(name));
                const Value v = t.get(i);
                if (v.is_nil() && !ALLTRIM(std::string(t.raw(i))).empty())
                    return failed(where(name) + ": niepoprawna wartość \"" + ALLTRIM(std::string(t.raw(i))) + "\"");
                return v.is_number() ? v.number() : Decimal();
            };
            // Works as number() does, but a blank field gives nil, which put() then leaves out of
            // the record.
            auto date = [&](std::string_view name) -> Result<Value> {
                const int i = TRY(field(name));
                const Value v = t.get(i);
                if (v.is_date() && !v.date().empty()) return v;
                if (!ALLTRIM(std::string(t.raw(i))).empty())
                    return failed(where(name) + ": niepoprawna wartość \"" + ALLTRIM(std::string(t.raw(i))) + "\"");
                return Value();
            };
            Record r;
            // Leaves out nil values and empty texts, so the record holds only the fields that the
            // row filled.
            auto put = [&](std::string_view key, Value v) {
                if (!v.is_nil() && !(v.is_text() && v.text().empty())) r.set(std::string(key), std::move(v));
            };
            put(sale ? "DowodSprzedazy" : "DowodZakupu", Value(TRY(text("NDOK", true))));
            put(sale ? "NrKontrahenta" : "NrDostawcy", Value(letters_and_digits(TRY(text("NIPK", false)))));
            put(sale ? "NazwaKontrahenta" : "NazwaDostawcy", Value(TRY(text("NZWK", true))));
            put(sale ? "AdresKontrahenta" : "AdresDostawcy", Value(TRY(text("ADRK", true))));
            put(sale ? "DataWystawienia" : "DataZakupu", TRY(date("DTA2")));
            put(sale ? "DataSprzedazy" : "DataWplywu", TRY(date("DTA3")));
            if (sale) {
                r.set("LpSprzedazy", Value(Decimal(++sale_no)));
                // Carries six amounts over one to one and sets only those that are not zero: a row
                // with just P51 = 100.00 gets K_19 and none of the other five.
                for (const auto& [from, to] :
                     {std::pair{"P53", "K_15"}, std::pair{"P63", "K_16"}, std::pair{"P52", "K_17"},
                      std::pair{"P62", "K_18"}, std::pair{"P51", "K_19"}, std::pair{"P61", "K_20"}})
                    if (const Decimal v = TRY(number(from)); !v.is_zero()) r.set(to, Value(v));
                sales.emplace_back(std::move(r));
            } else {
                r.set("LpZakupu", Value(Decimal(++purchase_no)));
                // A purchase has one net and one tax figure, summed over the rates: P51 = 100.00
                // and P52 = 50.00 give K_45 = 150.00. Unlike the sale amounts, both are set even
                // when they are zero.
                Decimal net, tax;
                for (const char* name : {"P51", "P52", "P53", "P54", "P55"}) net += TRY(number(name));
                for (const char* name : {"P61", "P62", "P63"}) tax += TRY(number(name));
                r.set("K_45", Value(net));
                r.set("K_46", Value(tax));
                purchases.emplace_back(std::move(r));
            }
            return {};
        });
        if (!walked.ok()) {
            // A value's own refusal names the file already; a failed read is named here.
            if (walked.error().code == kErrValue) return walked.error();
            return failed(files[f].string() + ": " + walked.error().message);
        }
    }
    append(d, "sprzedaz", std::move(sales));
    append(d, "zakup", std::move(purchases));
    // Comes after both appends, since they clear the sums and the controls have to cover the new
    // rows.
    if (c.update_sums) update_controls(d, 0);
    return {};
}

}  // namespace tvx::jpkeditor
