// The report engine: declarative XML templates filled with named values and
// datasets, laid out into pages (page.h) and rendered to PDF with cairo and
// pango.
//
// ---------------------------------------------------------------- templates
// One template file per printout (".frf" in the data folder's "frf" folder),
// UTF-8 XML.  Lengths are millimetres; font sizes points.
//
//   <report name="rejz" font="DejaVu Sans Condensed" size="7" double-pass="true">
//     <variable name="licznik" value="0"/>              template variable
//     <page size="A4|A3" orientation="portrait|landscape" margins="l t r b" parts="1|2">
//       <report-header height="..">  objects  </report-header>   first page only
//       <page-header height="..">    objects  </page-header>     every page, after
//                                                                the report header
//       <data dataset="pozycje">                     master data, one row per row
//         <header height=".." repeat="true"/>        before the rows (again on each
//                                                    new page with repeat="true")
//         <group by="symbol_rej">                    on a change of the expression
//           <header height=".."/> <footer height=".."/>
//         </group>
//         <row height="5"> objects </row>            fixed height, never grows
//         <data dataset="podpozycje"> ... </data>    detail rows of each row, nested
//                                                    to any depth
//         <footer height=".."/>                      after the rows
//         <sum name="netto" value="wartosc_netto"/>  accumulator (below)
//       </data>
//       <data lines="Tresc"> <row height="3.5">..[linia]..</row> </data>
//                                                    one row per line of a text
//       <summary height="..">  objects  </summary>   after all data: grand totals
//       <page-footer height="..">objects</page-footer> at the bottom of each page
//     </page>
//     <page> ... </page>                             further designs start new pages
//   </report>
//
//   <report extends="rizuzi16w.frf" part="1"/>       one part of another template
//
// Objects inside a band (x, y relative to the band's top-left at the margins):
//   <text name="n" x y w h value="expr" format="num:2z" align="left|center|right"
//         valign="top|middle|bottom" font size bold italic wrap="true" fit="clip|shrink"
//         border="all|ltrb" border-width fill="0.9" visible="expr" part="1|2">
//     literal text with [expressions]  (or the value attribute: one expression)
//   </text>
//   <line x1 y1 x2 y2 width visible part/>   <box x y w h width fill visible part/>
//   <set var="FP7" value="FP7 + k7s"/>       assigns a variable when the band prints
//                                            (before its objects are drawn)
// Bands take height, visible="expr" (a band that is not visible takes no room)
// and font/size/bold/italic defaults for their objects.
//
// Formats (format.h): "num:D" grouped with D decimals and a decimal comma,
// "num:Dz" blank when zero, "date", "date:dmy", "check" ("X" for "1").  An
// absent value (a name nobody set) prints blank.
//
// Expressions are the run-time kit's (base/expr.h); names match whatever their
// letter case.  Names an expression can read, first match wins: PAGE (page number), PAGES
// (page count: known only with double pass, else 0), FINAL (true in the last
// page footer), LINE (row number in the innermost dataset, from 1); template
// variables and values added with the variable flag; for a sum "s": s (running
// total: the grand total in the summary), s_page (this page's rows), s_carried
// (carried from the previous pages: "Przeniesienie z poprzedniej strony"),
// s_group (the current group); fields of the current row and its parents;
// the named values.  A row is counted in the sums of the page it prints on:
// a page break falls before a row that does not fit, so s_page in the page
// footer and s (running) are "Suma strony" and "Suma strony do przeniesienia".
//
// Wide printouts: a page with parts="2" is laid out once; objects with part="1"
// print on the first part's pages, part="2" on the second's, objects without
// part on both.  Both parts therefore paginate identically; the document holds
// all pages of part 1, then all pages of part 2, numbered alike.
// --------------------------------------------------------------------------
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/value.h"
#include "report/data.h"
#include "report/errors.h"
#include "report/expr.h"
#include "report/page.h"

namespace tvx::report {

struct Template;

// Reads a template; kErrNoTemplate when the file is missing, kErrTemplate
// (with the line) when it is not a valid template.
Result<std::shared_ptr<const Template>> load_template(const std::filesystem::path& file,
                                                      const ExpressionCompiler& compiler = kit_compiler());
Result<std::shared_ptr<const Template>> parse_template(std::string_view xml, const std::filesystem::path& file,
                                                       const ExpressionCompiler& compiler = kit_compiler());

// The file itself, or the one in its folder whose name differs only in
// letter case (folders too); nothing when there is none.
std::optional<std::filesystem::path> find_file_any_case(const std::filesystem::path& file);

struct LayoutOptions {
    int first_page = 1;   // number of the first page (composite reports go on counting)
    int total_pages = 0;  // PAGES; 0 when not known (single pass)
    int part = 0;         // 0 every part, else only that part of a wide printout
    // Only the pages, without their runs: the first of two passes needs no
    // more than their count.  A text's expressions cannot change where a
    // page breaks (they assign nothing), so the pages are the same.
    bool pages_only = false;
};

// Lays the template out with the data: a pure function of its inputs.
Result<Document> lay_out(const Template& tpl, const DataStore& data, const LayoutOptions& options = {});

// Draws the pages into a PDF file (written under a temporary name, then
// renamed into place; nothing is left behind on failure).
Status render_pdf(const Document& doc, const std::filesystem::path& file);

// One report object: a template with its data, or a composite of reports
// printed as one document with one page numbering.
class Report {
public:
    explicit Report(bool composite = false) : m_composite(composite) {}

    bool composite() const { return m_composite; }
    Status load_from_file(const std::filesystem::path& file);
    void set_template(std::shared_ptr<const Template> tpl);
    const std::filesystem::path& template_file() const { return m_template_file; }
    bool has_template() const { return m_template != nullptr; }

    Status add_value(std::string_view name, Value value, bool variable = false) {
        return m_data.add_value(name, std::move(value), variable);
    }
    void add_dataset(std::string_view name) { m_data.add_dataset(name); }
    std::optional<int> row_count(std::string_view name) const { return m_data.row_count(name); }
    void clear_data() { m_data.clear(); }
    const DataStore& data() const { return m_data; }

    // Composite only: the parts print in the order they were added.
    Status add_report(std::shared_ptr<Report> part);
    void clear_reports() { m_parts.clear(); }
    const std::vector<std::shared_ptr<Report>>& reports() const { return m_parts; }

    void set_double_pass(bool on) { m_double_pass = on; }
    bool double_pass() const { return m_double_pass; }
    // 0 every part of a wide printout, else that part only.
    void set_part(int part) { m_part = part; }
    void set_title(std::string title) { m_title = std::move(title); }
    const std::string& title() const { return m_title; }

    // Lays the report out (twice with double pass, so PAGES is known).
    Status prepare();
    bool prepared() const { return m_prepared; }
    const Document& document() const { return m_document; }
    int page_count() const { return static_cast<int>(m_document.pages.size()); }
    // Renders the prepared document (kErrNotPrepared before prepare()).
    Status save_pdf(const std::filesystem::path& file) const;

private:
    Result<Document> lay_out_all(int total_pages, bool pages_only) const;
    bool wants_double_pass() const;

    bool m_composite = false;
    std::shared_ptr<const Template> m_template;
    std::filesystem::path m_template_file;
    DataStore m_data;
    std::vector<std::shared_ptr<Report>> m_parts;
    bool m_double_pass = false;
    int m_part = 0;
    std::string m_title;
    bool m_prepared = false;
    Document m_document;
};

}  // namespace tvx::report
