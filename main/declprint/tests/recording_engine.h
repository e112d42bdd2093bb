// A report engine that records what the printing steps ask of it: every
// loaded template, composite, part added and double pass, as lines of one
// log shared by all the objects a printout makes.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "print/graphic_report.h"

namespace tvx::declprint::testing {

// Stands in for the real report engine: calls that load, combine, set the double pass, prepare or
// save each append a line to a log vector owned by the test, while the values added collect in the
// engine they were given to. The factory passes the same log reference to each engine it creates,
// so the log shows the order of calls across a whole printout, and it must outlive the factory and
// the engines. From a preview list entry, entry_engines leads back to those engines, so that a
// test can read their values.
class RecordingEngine final : public print::ReportEngine {
public:
    RecordingEngine(std::vector<std::string>& log, bool composite) : m_log(log), m_composite(composite) {
        if (composite) m_log.push_back("COMPOSITE");
    }
    std::string last_error() const override { return "błąd silnika"; }
    // Logs the bare file name, so the expected lines do not depend on the folder, but keeps the
    // whole path for template_file and for later ADD and DOUBLE lines.
    int load_from_file(const std::filesystem::path& f) override {
        m_file = f;
        return note("LOAD " + f.filename().string());
    }
    int add_value_text(bool, std::string_view n, std::string_view t) override { return value(n, std::string(t)); }
    int add_value_integer(bool, std::string_view n, int64_t v) override { return value(n, std::to_string(v)); }
    int add_value_number(bool, std::string_view n, const Decimal& v) override { return value(n, v.to_string()); }
    // The parts of the date are dropped: a test can see that a date was given under this name, not
    // which one.
    int add_value_date(bool, std::string_view n, int, int, int) override { return value(n, "date"); }
    int add_value_logical(bool, std::string_view n, bool v) override { return value(n, v ? "T" : "F"); }
    int add_dataset(std::string_view) override { return 0; }
    int row_count(std::string_view) override { return 0; }
    // The cast holds only when the part is a RecordingEngine too. The part must have loaded its
    // template before, or the line ends after "ADD ".
    int add_report(ReportEngine& part) override {
        auto* p = static_cast<RecordingEngine*>(&part);
        return note("ADD " + p->m_file.filename().string());
    }
    int set_double_pass(bool on) override {
        return note(std::string(on ? "DOUBLE " : "SINGLE ") + (m_composite ? "composite" : m_file.filename().string()));
    }
    int set_title(std::string_view) override { return 0; }
    int prepare() override { return note("PREPARE"); }
    int save_pdf(const std::filesystem::path& f) override {
        // Puts a real file at the path, for callers that go on to look for it; its content is just
        // a marker.
        std::ofstream(f) << "%PDF-fake";
        return note("PDF");
    }
    std::filesystem::path template_file() const override { return m_file; }

    // Kept in the order of the calls and not logged; a name given twice stands here twice.
    std::vector<std::pair<std::string, std::string>> values;

private:
    int note(std::string s) {
        m_log.push_back(std::move(s));
        return 0;
    }
    int value(std::string_view name, std::string v) {
        values.emplace_back(std::string(name), std::move(v));
        return 0;
    }
    std::vector<std::string>& m_log;
    bool m_composite;
    std::filesystem::path m_file;
};

class RecordingFactory final : public print::EngineFactory {
public:
    explicit RecordingFactory(std::vector<std::string>& log) : m_log(log) {}
    std::unique_ptr<print::ReportEngine> create(bool composite) override {
        return std::make_unique<RecordingEngine>(m_log, composite);
    }

private:
    std::vector<std::string>& m_log;
};

// The parts of a preview list entry, as the engine objects that the test's
// factory made.
inline std::vector<RecordingEngine*> entry_engines(const print::GraphicReports::Entry& e) {
    // An entry without a report gives an empty list, and null reports are left out. The casts rely
    // on the engines coming from RecordingFactory; the pointers returned own nothing.
    std::vector<RecordingEngine*> out;
    if (auto* one = std::get_if<std::shared_ptr<print::TFreeReport>>(&e)) {
        if (*one) out.push_back(static_cast<RecordingEngine*>((*one)->engine()));
    } else if (auto* many = std::get_if<std::vector<std::shared_ptr<print::TFreeReport>>>(&e)) {
        for (auto& r : *many)
            if (r) out.push_back(static_cast<RecordingEngine*>(r->engine()));
    }
    return out;
}

// Counts the entries that hold something, so a composite of several parts is one preview.
inline int open_previews(const print::GraphicReports& reports) {
    int n = 0;
    for (const auto& e : reports.ALISTARAPORTOW())
        if (!std::holds_alternative<std::monostate>(e)) ++n;
    return n;
}

}  // namespace tvx::declprint::testing
