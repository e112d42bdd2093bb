// The OpenDocument spreadsheet (.ods): a zip whose first entry "mimetype" is
// stored uncompressed (so a reader recognises the file by its first bytes),
// then the manifest and content.xml with the cells and their styles.
#include <libxml/xmlwriter.h>
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "base/codec.h"
#include "xlsx/sheet.h"
#include "xlsx/xlsx.h"

namespace tvx::xlsx::detail {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// A column is as wide as a spreadsheet program makes `n` characters of its
// default font: 7 pixels each and 5 of margin, at 96 pixels an inch.
std::string column_width(double characters) {
    char buf[32];
    // Twenty-five characters make 25 * 7 + 5 = 180 pixels, and 180 / 96 gives "1.8750in".
    std::snprintf(buf, sizeof buf, "%.4fin", (characters * 7 + 5) / 96);
    return buf;
}

std::string points(double pt) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2fpt", pt);
    return buf;
}

// What the cell shows before the spreadsheet program formats it again.
std::string shown_number(const Decimal& value, bool currency) {
    // Only currency is rounded, to two places. The sign, the whole part and the fraction are then
    // taken apart as text, so no binary floating point touches the amount.
    std::string plain = currency ? value.round(2).to_string(2) : value.to_string();
    const size_t sign = plain[0] == '-' ? 1 : 0;
    const size_t point = plain.find('.');
    std::string out = plain.substr(0, sign);
    const std::string whole = plain.substr(sign, point == std::string::npos ? std::string::npos : point - sign);
    for (size_t i = 0; i < whole.size(); ++i) {
        // A blank goes in wherever a multiple of three digits remains. For 1234567.89 that is
        // before index 1 (six left) and index 4 (three left), giving "1 234 567,89 zł". The sign
        // is kept out of the count.
        if (currency && i > 0 && (whole.size() - i) % 3 == 0) out += ' ';
        out += whole[i];
    }
    if (point != std::string::npos) out += "," + plain.substr(point + 1);
    return currency ? out + " zł" : out;
}

// libxml2's writer with the first failure kept: each call after it is skipped.
class Writer {
public:
    Writer() : m_buffer(xmlBufferCreate()), m_writer(m_buffer ? xmlNewTextWriterMemory(m_buffer, 0) : nullptr) {
        m_ok = m_writer != nullptr;
        // Passing -1 when there is no writer keeps m_ok false, so the later calls do nothing and
        // finish() returns nothing.
        check(m_ok ? xmlTextWriterStartDocument(m_writer, nullptr, "UTF-8", nullptr) : -1);
    }
    ~Writer() {
        // The writer goes first because it still refers to the buffer. After finish() it is
        // already null and only the buffer is left to free.
        if (m_writer) xmlFreeTextWriter(m_writer);
        if (m_buffer) xmlBufferFree(m_buffer);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void start(const char* name) {
        if (m_ok) check(xmlTextWriterStartElement(m_writer, BAD_CAST name));
    }
    // Attributes must follow start() directly: once text or a child element has been written,
    // libxml2 refuses them and the whole document counts as failed.
    void attr(const char* name, std::string_view value) {
        if (m_ok) check(xmlTextWriterWriteAttribute(m_writer, BAD_CAST name, BAD_CAST std::string(value).c_str()));
    }
    void text(std::string_view value) {
        // libxml2 escapes the markup characters here, so callers pass raw text such as "a & <b>".
        // The std::string copy supplies the terminating zero that a string_view need not have.
        if (m_ok) check(xmlTextWriterWriteString(m_writer, BAD_CAST std::string(value).c_str()));
    }
    void end() {
        if (m_ok) check(xmlTextWriterEndElement(m_writer));
    }
    void element(const char* name, std::initializer_list<std::pair<const char*, std::string>> attrs) {
        start(name);
        for (const auto& [n, v] : attrs) attr(n, v);
        end();
    }
    // The document's bytes, or nothing after a failure.
    std::optional<std::string> finish() {
        if (m_ok) check(xmlTextWriterEndDocument(m_writer));
        // Freeing the writer flushes what it still holds into the buffer, so this must come before
        // the buffer is read. The null keeps the destructor from freeing it twice; nothing may be
        // written after finish().
        if (m_writer) xmlFreeTextWriter(m_writer);
        m_writer = nullptr;
        if (!m_ok) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(xmlBufferContent(m_buffer)),
                           static_cast<size_t>(xmlBufferLength(m_buffer)));
    }

private:
    void check(int rc) {
        if (rc < 0) m_ok = false;
    }
    // Declared before m_writer, whose initialiser reads it: members are initialised in the order
    // of declaration.
    xmlBufferPtr m_buffer;
    xmlTextWriterPtr m_writer;
    bool m_ok = false;
};

// A cell's text as paragraphs: one per line, runs of blanks kept with
// <text:s/> (the XML would fold them into one), tabs as <text:tab/>.
// Characters XML cannot carry are left out.
void write_paragraphs(Writer& w, std::string_view text) {
    // Decoded first, so that the scan below can look ahead by whole characters.
    std::u32string chars;
    for (size_t pos = 0; pos < text.size();) chars += utf8::next(text, pos);
    size_t i = 0;
    // The body runs at least once, so an empty text still gives one empty paragraph.
    do {
        w.start("text:p");
        std::string run;
        while (i < chars.size() && chars[i] != U'\n') {
            const char32_t c = chars[i];
            if (c == U' ') {
                size_t n = 0;
                while (i + n < chars.size() && chars[i + n] == U' ') ++n;
                // A lone blank may stay a plain character only between other text of its
                // paragraph. At the start or end of a line, or straight after a tab or a run of
                // blanks, a reader would drop it, so it becomes an element too.
                const bool single = n == 1 && !run.empty() && i + 1 < chars.size() && chars[i + 1] != U'\n';
                if (single) {
                    run += ' ';
                } else {
                    // The text gathered so far has to go out before the element, or the blanks
                    // would land ahead of it.
                    w.text(run);
                    run.clear();
                    w.start("text:s");
                    // Without text:c the element stands for one blank, so the count is written
                    // only from two up.
                    if (n > 1) w.attr("text:c", std::to_string(n));
                    w.end();
                }
                i += n;
                continue;
            }
            if (c == U'\t') {
                w.text(run);
                run.clear();
                w.start("text:tab");
                w.end();
            } else if (c >= 0x20 && c != 0xFFFE && c != 0xFFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
                utf8::append(run, c);
            }
            ++i;
        }
        // The loop condition then steps over the newline that stopped the scan. For "a\nb" it
        // stops at 1, starts again at 2 and ends at 3; a newline at the very end gives one more,
        // empty paragraph.
        w.text(run);
        w.end();
    } while (i++ < chars.size());
}

// Each kind of cell carries its exact value in an attribute, with a point as decimal mark, and a
// readable form as paragraphs. Text has only the paragraphs. The style names "ce1" and "ce2" must
// match those defined in write_styles().
void write_cell(Writer& w, const Cell& cell) {
    w.start("table:table-cell");
    if (auto t = std::get_if<std::string>(&cell)) {
        w.attr("office:value-type", "string");
        write_paragraphs(w, *t);
    } else if (auto n = std::get_if<Decimal>(&cell)) {
        w.attr("office:value-type", "float");
        w.attr("office:value", n->to_string());
        write_paragraphs(w, shown_number(*n, false));
    } else if (auto c = std::get_if<CurrencyCell>(&cell)) {
        w.attr("table:style-name", "ce1");
        w.attr("office:value-type", "currency");
        w.attr("office:currency", "PLN");
        w.attr("office:value", c->value.to_string());
        write_paragraphs(w, shown_number(c->value, true));
    } else if (auto d = std::get_if<Date>(&cell)) {
        char iso[16], shown[16];
        // The attribute needs the ISO form with hyphens; the dotted form is only for display and
        // follows the date style "N2".
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", d->year(), d->month(), d->day());
        std::snprintf(shown, sizeof shown, "%04d.%02d.%02d", d->year(), d->month(), d->day());
        w.attr("table:style-name", "ce2");
        w.attr("office:value-type", "date");
        w.attr("office:date-value", iso);
        write_paragraphs(w, shown);
    }
    w.end();
}

// Stands for n skipped cells with a single element, so a wide gap costs no more than a narrow one.
// Zero writes nothing, which lets callers pass a gap without testing it.
void empty_cells(Writer& w, uint32_t n) {
    if (n == 0) return;
    w.start("table:table-cell");
    if (n > 1) w.attr("table:number-columns-repeated", std::to_string(n));
    w.end();
}

// Column and row styles are named after their index among the distinct widths
// and heights of the whole workbook.
template <class Map>
std::map<double, std::string> style_names(const Sheets& sheets, Map Sheet::*sizes, const char* prefix) {
    // The set drops repeated sizes and sorts them: widths 5, 10, 25 and 25 leave three values,
    // named co1, co2 and co3.
    std::set<double> values;
    for (const auto& s : sheets)
        for (const auto& [at, v] : (*s).*sizes) values.insert(v);
    std::map<double, std::string> names;
    // The right side is evaluated before names[v] inserts its entry, so the numbering starts at 1.
    for (double v : values) names[v] = prefix + std::to_string(names.size() + 1);
    return names;
}

// Defines the styles that write_cell() and write_sheet() refer to by name. "ce1" and "ce2" are
// cell styles that only point on to the number formats "N1" and "N2".
void write_styles(Writer& w, const std::map<double, std::string>& columns, const std::map<double, std::string>& rows) {
    w.start("office:automatic-styles");
    w.start("number:currency-style");
    w.attr("style:name", "N1");
    // The order of the children is the order shown: the grouped number, a blank, then the currency
    // symbol.
    w.element("number:number",
              {{"number:decimal-places", "2"}, {"number:min-integer-digits", "1"}, {"number:grouping", "true"}});
    w.start("number:text");
    w.text(" ");
    w.end();
    w.start("number:currency-symbol");
    w.attr("number:language", "pl");
    w.attr("number:country", "PL");
    w.text("zł");
    w.end();
    w.end();
    w.start("number:date-style");
    w.attr("style:name", "N2");
    for (const char* part : {"number:year", "number:month", "number:day"}) {
        // A dot precedes every part but the first, which gives year.month.day. The string_view
        // makes this a comparison of text, not of pointers.
        if (part != std::string_view("number:year")) {
            w.start("number:text");
            w.text(".");
            w.end();
        }
        w.element(part, {{"number:style", "long"}});
    }
    w.end();
    w.element("style:style", {{"style:name", "ce1"}, {"style:family", "table-cell"}, {"style:data-style-name", "N1"}});
    w.element("style:style", {{"style:name", "ce2"}, {"style:family", "table-cell"}, {"style:data-style-name", "N2"}});
    for (const auto& [width, name] : columns) {
        w.start("style:style");
        w.attr("style:name", name);
        w.attr("style:family", "table-column");
        w.element("style:table-column-properties", {{"style:column-width", column_width(width)}});
        w.end();
    }
    for (const auto& [height, name] : rows) {
        w.start("style:style");
        w.attr("style:name", name);
        w.attr("style:family", "table-row");
        // With the optimal height switched off, the spreadsheet program keeps the given height
        // instead of fitting the row to its contents.
        w.element("style:table-row-properties",
                  {{"style:row-height", points(height)}, {"style:use-optimal-row-height", "false"}});
        w.end();
    }
    w.end();
}

// Writes the columns first and then the rows, as the format demands. Both maps must come from
// style_names() over the same workbook, since at() throws for a size they do not hold.
void write_sheet(Writer& w, const Sheet& sheet, const std::map<double, std::string>& columns,
                 const std::map<double, std::string>& rows) {
    w.start("table:table");
    w.attr("table:name", sheet.name);
    int last_col = -1;
    // The last column is the furthest one with either a width or a cell; -1 means there is
    // neither.
    for (const auto& [col, width] : sheet.widths) last_col = std::max(last_col, static_cast<int>(col));
    for (const auto& [at, cell] : sheet.cells) last_col = std::max(last_col, static_cast<int>(at.second));
    for (int col = 0; col <= last_col;) {
        auto style = [&](int c) {
            auto it = sheet.widths.find(static_cast<uint16_t>(c));
            return it == sheet.widths.end() ? std::string() : columns.at(it->second);
        };
        const std::string name = style(col);
        // Neighbours with the same style share one element. If columns 3 and 4 are both 25 wide,
        // column 3 is written with a repeat count of 2. Columns without a width form runs of their
        // own under the empty name.
        int n = 1;
        while (col + n <= last_col && style(col + n) == name) ++n;
        w.start("table:table-column");
        if (!name.empty()) w.attr("table:style-name", name);
        if (n > 1) w.attr("table:number-columns-repeated", std::to_string(n));
        w.end();
        col += n;
    }
    if (last_col < 0) w.element("table:table-column", {});

    // A row counts as used if it has a height or a cell, so a row with only a height is still
    // written.
    std::set<uint32_t> used;
    for (const auto& [row, height] : sheet.heights) used.insert(row);
    for (const auto& [at, cell] : sheet.cells) used.insert(at.first);
    uint32_t next = 0;  // the first row not yet written
    // Moves forward once through the whole sheet. The cells are sorted by row and then column, and
    // `used` holds every cell's row in ascending order, so the iterator always stands at the first
    // cell not yet written.
    auto cell = sheet.cells.begin();
    for (uint32_t row : used) {
        // Skipped rows become one repeated element with an empty cell: after row 4 `next` is 5, so
        // a cell in row 7 is preceded by a row repeated twice.
        if (row > next) {
            w.start("table:table-row");
            if (row - next > 1) w.attr("table:number-rows-repeated", std::to_string(row - next));
            empty_cells(w, 1);
            w.end();
        }
        w.start("table:table-row");
        if (auto h = sheet.heights.find(row); h != sheet.heights.end()) w.attr("table:style-name", rows.at(h->second));
        uint32_t col = 0;
        bool any = false;
        for (; cell != sheet.cells.end() && cell->first.first == row; ++cell) {
            // Keys are unique and ascending within the row, so this unsigned difference cannot go
            // below zero. Cells in columns 0 and 4 give a gap of 3.
            empty_cells(w, cell->first.second - col);
            write_cell(w, cell->second);
            col = cell->first.second + 1u;
            any = true;
        }
        // A row element needs at least one cell, also when the row has nothing but a height.
        if (!any) empty_cells(w, 1);
        w.end();
        next = row + 1;
    }
    if (used.empty()) {
        w.start("table:table-row");
        empty_cells(w, 1);
        w.end();
    }
    w.end();
}

std::optional<std::string> content_xml(const Sheets& sheets) {
    // The names are collected over all sheets, because the document has a single block of styles
    // that every table shares.
    const auto columns = style_names(sheets, &Sheet::widths, "co");
    const auto rows = style_names(sheets, &Sheet::heights, "ro");
    Writer w;
    w.start("office:document-content");
    for (const auto& [name, uri] : std::initializer_list<std::pair<const char*, const char*>>{
             {"xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
             {"xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
             {"xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
             {"xmlns:table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
             {"xmlns:number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
             {"xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"}})
        w.attr(name, uri);
    w.attr("office:version", "1.2");
    write_styles(w, columns, rows);
    w.start("office:body");
    w.start("office:spreadsheet");
    for (const auto& sheet : sheets) write_sheet(w, *sheet, columns, rows);
    w.end();
    w.end();
    w.end();
    return w.finish();
}

std::optional<std::string> manifest_xml() {
    Writer w;
    w.start("manifest:manifest");
    w.attr("xmlns:manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
    w.attr("manifest:version", "1.2");
    // The entry for "/" describes the package as a whole and repeats the media type of the
    // "mimetype" entry.
    w.element(
        "manifest:file-entry",
        {{"manifest:full-path", "/"}, {"manifest:version", "1.2"}, {"manifest:media-type", std::string(kMimeType)}});
    w.element("manifest:file-entry", {{"manifest:full-path", "content.xml"}, {"manifest:media-type", "text/xml"}});
    w.end();
    return w.finish();
}

}  // namespace

Status write_ods(const Sheets& sheets, const fs::path& file) {
    // Both documents are finished before the archive is opened, so a failure in the XML creates no
    // file.
    const auto content = content_xml(sheets);
    const auto manifest = manifest_xml();
    if (!content || !manifest) return Error(kErrWrite, "błąd zapisu XML");
    int code = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        // zip_open() left only a code, so a temporary error object turns it into words. The
        // message is taken before zip_error_fini() releases it.
        Error err(kErrWrite, zip_error_strerror(&e));
        zip_error_fini(&e);
        return err;
    }
    // The buffers outlive the archive: libzip reads them when it is closed.
    const std::pair<const char*, std::string_view> entries[] = {
        {"mimetype", kMimeType}, {"META-INF/manifest.xml", *manifest}, {"content.xml", *content}};
    for (const auto& [name, bytes] : entries) {
        // The final 0 leaves the bytes in our ownership; libzip neither copies nor frees them.
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = source ? zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // The archive takes over the source only when the entry was added, so after a failed
            // add it has to be freed here.
            if (source) zip_source_free(source);
            Error err(kErrWrite, zip_strerror(zip));
            zip_discard(zip);
            return err;
        }
        if (name == std::string_view("mimetype"))
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // The file is actually written here. A failed close leaves the archive open, so the message
    // can still be read from it before it is discarded.
    if (zip_close(zip) != 0) {
        Error err(kErrWrite, zip_strerror(zip));
        zip_discard(zip);
        return err;
    }
    return {};
}

}  // namespace tvx::xlsx::detail
