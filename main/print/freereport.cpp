// TFreeReport and the data-hash hand-over.
#include <algorithm>
#include <cctype>
#include <system_error>

#include "print/graphic_report.h"

namespace tvx::print {

// The engine is made before the report object, so a missing factory or a failed creation returns
// an error and no report without an engine.
Result<std::shared_ptr<TFreeReport>> TFreeReport::New(GraphicReports& host, bool composite) {
    std::unique_ptr<ReportEngine> engine = host.engine ? host.engine->create(composite) : nullptr;
    if (!engine) return Error(kCannotCreateObject, "Can not create report object");
    return std::make_shared<TFreeReport>(host, std::move(engine), composite);
}

// CheckRes: a negative code is an error whose code is the code.
Status TFreeReport::check(int code) const {
    if (code >= 0) return {};
    std::string text;
    switch (code) {
        case kInvalidHandle: text = "Invalid object handle"; break;
        case kEngineFailure:
        // Both codes take the engine's own message. Without an engine, or when its message is
        // empty, the text becomes "Unknown error" below, so an error never has a blank text.
        case kNotPrepared: text = m_engine ? m_engine->last_error() : ""; break;
        case kInvalidArgumentType: text = "Invalid argument type"; break;
        case kCannotLoadLibrary: text = "Can not load library hbfr.dll"; break;
        case kCannotCreateObject: text = "Can not create report object"; break;
        default: text = "Unknown error";
    }
    if (text.empty()) text = "Unknown error";
    return Error(code, text);
}

Status TFreeReport::check_handle() const { return m_engine ? Status{} : check(kInvalidHandle); }

Status TFreeReport::AddReport(const std::shared_ptr<TFreeReport>& part) {
    TRYV(check_handle());
    if (!part || !part->m_engine) return check(kInvalidHandle);
    TRYV(check(m_engine->add_report(*part->m_engine)));
    // The part is recorded only after the engine accepted it, and the shared pointer keeps the
    // part and its engine alive as long as this report holds it. The first part also lends its
    // template name to file_stem.
    m_reports.push_back(part);
    m_prepared = false;
    return {};
}

Status TFreeReport::LoadFromFile(const std::filesystem::path& file) {
    TRYV(check_handle());
    // Cleared before loading, so that after a failed load the report also has to be prepared
    // again.
    m_prepared = false;
    return check(m_engine->load_from_file(file));
}

Status TFreeReport::AddValue(std::string_view name, const Value& value, bool flag) {
    TRYV(check_handle());
    m_prepared = false;
    switch (value.type()) {
        case ValueType::Text: return check(m_engine->add_value_text(flag, name, value.text()));
        case ValueType::Number: {
            // The limit of 2 to the power 62 keeps to_int within 64 bits. So 5.00 goes in as the
            // integer 5, while 5.25 and larger whole numbers go in as decimals.
            const Decimal& n = value.number();
            // HBFR_ISINT: a number without a fractional part goes in as an integer.
            if (n == n.trunc() && n.abs() < Decimal(static_cast<long long>(1) << 62))
                return check(m_engine->add_value_integer(flag, name, n.to_int()));
            return check(m_engine->add_value_number(flag, name, n));
        }
        case ValueType::Date: {
            const Date& d = value.date();
            if (d.empty()) return check(m_engine->add_value_date(flag, name, 0, 0, 0));
            return check(m_engine->add_value_date(flag, name, d.year(), d.month(), d.day()));
        }
        case ValueType::Logical: return check(m_engine->add_value_logical(flag, name, value.logical()));
        default: return check(kInvalidArgumentType);
    }
}

Status TFreeReport::AddDataset(std::string_view name) {
    TRYV(check_handle());
    return check(m_engine->add_dataset(name));
}

Result<int> TFreeReport::RowCount(std::string_view dataset) {
    TRYV(check_handle());
    // One number carries both answers: a negative one is an error code, and zero or more is the
    // count.
    const int n = m_engine->row_count(dataset);
    TRYV(check(n));
    return n;
}

// Turns a row into named values. A record gives all its fields, or just those listed in keys; a
// list needs keys and is paired with them up to the shorter of the two, so 3 keys and 2 elements
// give 2 fields. A failure part way leaves the values already added in the engine.
Status TFreeReport::AddRow(std::string_view dataset, const Value& row, const std::vector<std::string>& keys) {
    std::vector<std::pair<std::string, const Value*>> fields;
    if (row.is_record()) {
        if (keys.empty()) {
            for (const auto& [k, v] : row.record()) fields.emplace_back(k, &v);
        } else {
            for (const auto& k : keys) fields.emplace_back(k, &row.record().get(k));
        }
    } else if (row.is_list() && !keys.empty()) {
        const size_t n = std::min(keys.size(), row.list().size());
        for (size_t i = 0; i < n; ++i) fields.emplace_back(keys[i], &row.list()[i]);
    } else {
        return check(kInvalidArgumentType);
    }
    // The count is read once, before any field is added, so the whole row shares one index. With 2
    // rows in "ITEMS", the field "QTY" becomes "ITEMS:2:QTY".
    const int index = TRY(RowCount(dataset));
    const std::string prefix = std::string(dataset) + ":" + std::to_string(index) + ":";
    for (const auto& [name, value] : fields) {
        if (value->is_list()) {
            // A list inside a row becomes a dataset of its own, named after the row and field,
            // such as "ITEMS:2:PARTS". It is declared before its rows because AddRow asks for its
            // row count. Elements that are not records are passed over.
            const std::string nested = prefix + name;
            TRYV(AddDataset(nested));
            for (const Value& element : value->list())
                if (element.is_record()) TRYV(AddRow(nested, element));
        } else {
            TRYV(AddValue(prefix + name, *value));
        }
    }
    return {};
}

Result<bool> TFreeReport::PrepareReport() {
    TRYV(check_handle());
    const int code = m_engine->prepare();
    // Tested ahead of check, which would make an error of it: a report that did not get prepared
    // is an answer of false here, and ShowReport decides that it is a failure.
    if (code == kNotPrepared) {
        m_prepared = false;
        return false;
    }
    TRYV(check(code));
    m_prepared = true;
    return true;
}

Status TFreeReport::SetDoublePass(bool on) {
    TRYV(check_handle());
    m_double_pass = on;
    m_prepared = false;
    return check(m_engine->set_double_pass(on));
}

Status TFreeReport::SetTitle(std::string title) {
    TRYV(check_handle());
    m_title = std::move(title);
    return check(m_engine->set_title(m_title));
}

namespace {

// Names the PDF after the template, or after the first part's template when the report has none
// itself. Characters other than letters, digits, "_" and "-" become "_", so "my form" gives
// "my_form"; an empty result gives "wydruk".
std::string file_stem(const TFreeReport& r, ReportEngine& engine) {
    std::string stem = engine.template_file().stem().string();
    if (stem.empty() && !r.Reports().empty() && r.Reports().front()) {
        ReportEngine* part = r.Reports().front()->engine();
        if (part) stem = part->template_file().stem().string();
    }
    std::string out;
    for (char c : stem) out += std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ? c : '_';
    return out.empty() ? "wydruk" : out;
}

// "", or page numbers and ranges separated by commas: "1,3-5".
bool valid_pages(std::string_view pages) {
    if (pages.empty()) return true;
    size_t i = 0;
    // Moves i past the digits and reports whether there was at least one and the first was not 0.
    // Hence "1,3-5" passes, while "0", "03" and "1," are refused.
    auto number = [&] {
        size_t b = i;
        while (i < pages.size() && std::isdigit(static_cast<unsigned char>(pages[i]))) ++i;
        return i > b && pages[b] != '0';
    };
    for (;;) {
        if (!number()) return false;
        if (i < pages.size() && pages[i] == '-') {
            ++i;
            if (!number()) return false;
        }
        if (i == pages.size()) return true;
        if (pages[i++] != ',') return false;
    }
}

}  // namespace

Result<TFreeReport::Preview> TFreeReport::ShowReport() {
    TRYV(check_handle());
    // Prepares the report when needed, and a false answer is turned into an error carrying the
    // engine's message.
    if (!m_prepared && !TRY(PrepareReport())) TRYV(check(kNotPrepared));
    Preview p;
    p.pdf = TRY(m_host.new_preview_file(file_stem(*this, *m_engine)));
    TRYV(check(m_engine->save_pdf(p.pdf)));
    // A viewer that is missing or does not start is not an error: the PDF stays and opened tells
    // the caller.
    p.opened = m_host.open_viewer && m_host.open_viewer(p.pdf);
    return p;
}

Status TFreeReport::PrintPreparedReport(std::string_view pages, int copies) {
    TRYV(check_handle());
    // Unlike ShowReport, this does not prepare the report itself. The page range and the print
    // hook are checked next, before a PDF is created.
    if (!m_prepared) return Error(kNotPrepared, "Wydruk nie został przygotowany");
    if (!valid_pages(pages)) return Error(kInvalidArgumentType, "Niepoprawny zakres stron: " + std::string(pages));
    if (!m_host.print) return Error(kEngineFailure, "Drukowanie wydruków graficznych nie jest dostępne");
    const std::filesystem::path pdf = TRY(m_host.new_preview_file(file_stem(*this, *m_engine)));
    Status sent = check(m_engine->save_pdf(pdf));
    // A copy count of zero or less is sent as 1.
    if (sent.ok()) sent = m_host.print(pdf, m_printer, pages, std::max(1, copies));
    // The print system keeps its own copy of the job.
    std::error_code ec;
    // The error code form does not throw, and a file that cannot be removed does not change the
    // result of the print.
    std::filesystem::remove(pdf, ec);
    return sent;
}

Status TFreeReport::DesignReport() {
    TRYV(check_handle());
    const std::filesystem::path file = m_engine->template_file();
    if (file.empty()) return Error(kEngineFailure, "Raport nie ma pliku szablonu do edycji");
    if (!m_host.edit) return Error(kEngineFailure, "Brak edytora szablonów");
    return m_host.edit(file);
}

// Hands a whole record to the report and stops at the first error. The names in "FR_Dataset", one
// text or a list of them, are declared first, so datasets can exist even without rows.
Status RAPORTUSTAWDANE(TFreeReport& report, const Record& data) {
    const Value& extra = data.get("FR_Dataset");
    if (extra.is_text() && !extra.text().empty()) TRYV(report.AddDataset(extra.text()));
    for (const Value& name : extra.list())
        if (name.is_text() && !name.text().empty()) TRYV(report.AddDataset(name.text()));
    for (const auto& [key, value] : data) {
        // Records at this level are skipped. A list becomes a dataset, declared even when empty,
        // with its record elements as rows, and the remaining entries go in as single values.
        if (key == "FR_Dataset" || value.is_record()) continue;
        if (value.is_list()) {
            TRYV(report.AddDataset(key));
            for (const Value& row : value.list())
                if (row.is_record()) TRYV(report.AddRow(key, row));
            continue;
        }
        TRYV(report.AddValue(key, value));
    }
    return {};
}

}  // namespace tvx::print
