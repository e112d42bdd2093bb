/*
 * Turns templates and their data into one paged document and hands it to the PDF renderer. A plain
 * report lays out its own template; a composite lays out its parts in turn and merges their pages
 * and fonts. prepare() must succeed before save_pdf(), and setting a template cancels an earlier
 * prepare().
 */
#include "report/report.h"

#include <algorithm>

#include "report/template_model.h"

namespace tvx::report {

Status Report::load_from_file(const std::filesystem::path& file) {
    if (m_composite) return Error(kErrTemplate, "Raport złożony nie ma własnego szablonu");
    auto found = find_file_any_case(file);
    if (!found) return Error(kErrNoTemplate, "Brak pliku wydruku: " + file.string());
    // The template is loaded before any member changes, so a failed load leaves the former
    // template and its path in place.
    auto tpl = TRY(load_template(*found));
    m_template_file = *found;
    set_template(std::move(tpl));
    return {};
}

void Report::set_template(std::shared_ptr<const Template> tpl) {
    m_template = std::move(tpl);
    m_prepared = false;
    m_document = {};
}

Status Report::add_report(std::shared_ptr<Report> part) {
    if (!m_composite) return Error(kErrData, "Raport nie jest złożony: nie można do niego dodać raportu");
    // Refusing composites keeps nesting one level deep, so the recursion in wants_double_pass()
    // ends.
    if (!part || part.get() == this || part->composite())
        return Error(kErrData, "Do raportu złożonego można dodać tylko zwykły raport");
    m_parts.push_back(std::move(part));
    return {};
}

bool Report::wants_double_pass() const {
    if (m_double_pass) return true;
    if (m_template && m_template->double_pass) return true;
    return std::any_of(m_parts.begin(), m_parts.end(), [](const auto& p) { return p->wants_double_pass(); });
}

namespace {

// Appends a part's pages, moving its fonts into the whole's table.
void append(Document& whole, Document&& part) {
    // Taken before the part's fonts go in: with 3 fonts already in the whole, the part's font 1
    // becomes 4.
    const int offset = static_cast<int>(whole.fonts.size());
    for (auto& f : part.fonts) whole.fonts.push_back(std::move(f));
    for (auto& p : part.pages) {
        for (auto& t : p.texts) t.font += offset;
        whole.pages.push_back(std::move(p));
    }
}

int last_number(const Document& d) {
    int n = 0;
    for (const auto& p : d.pages) n = std::max(n, p.number);
    return n;
}

}  // namespace

Result<Document> Report::lay_out_all(int total_pages, bool pages_only) const {
    Document doc;
    doc.title = m_title;
    if (!m_composite) {
        if (!m_template) return Error(kErrTemplate, "Raport nie ma wczytanego szablonu");
        LayoutOptions opt;
        opt.total_pages = total_pages;
        opt.part = m_part;
        opt.pages_only = pages_only;
        Document d = TRY(lay_out(*m_template, m_data, opt));
        append(doc, std::move(d));
        return doc;
    }
    int next = 1;
    for (const auto& part : m_parts) {
        if (!part->m_template) return Error(kErrTemplate, "Część raportu złożonego nie ma wczytanego szablonu");
        LayoutOptions opt;
        opt.first_page = next;
        opt.total_pages = total_pages;
        opt.part = part->m_part;
        opt.pages_only = pages_only;
        Document d = TRY(lay_out(*part->m_template, part->m_data, opt));
        // Uses the highest page number, not the page count, because the parts of a wide printout
        // repeat the same numbers. Pages 1 to 3 make next 4; a part without pages leaves it
        // unchanged.
        next = std::max(next, last_number(d) + 1);
        append(doc, std::move(d));
    }
    if (doc.pages.empty()) return Error(kErrData, "Raport złożony nie ma żadnej części");
    return doc;
}

Status Report::prepare() {
    m_prepared = false;
    m_document = {};
    const bool twice = wants_double_pass();
    Document doc = TRY(lay_out_all(0, twice));
    // One part wanting two passes puts the whole composite through both, since the total spans all
    // parts. The members are set only after the last pass succeeds.
    if (twice) doc = TRY(lay_out_all(last_number(doc), false));
    m_document = std::move(doc);
    m_prepared = true;
    return {};
}

Status Report::save_pdf(const std::filesystem::path& file) const {
    if (!m_prepared) return Error(kErrNotPrepared, "Raport nie został przygotowany");
    return render_pdf(m_document, file);
}

}  // namespace tvx::report
