// Helpers for the engine's tests: templates from text, data as the bridge
// hands it over (named values; rows as "<dataset>:<row>:<field>").
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/tests/testing.h"
#include "printer/tests/pdf_text.h"
#include "report/report.h"
#include "report/template_model.h"

namespace tvx::report::test {

inline std::shared_ptr<const Template> tpl(const std::string& xml) {
    auto t = parse_template(xml, "test.frf");
    EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error().message);
    return t.ok() ? *t : nullptr;
}

// Adds a list of records as a dataset, nested lists as nested datasets.
inline void add_rows(DataStore& d, const std::string& dataset, const List& rows) {
    d.add_dataset(dataset);
    for (const Value& r : rows) {
        const std::string prefix = dataset + ":" + std::to_string(*d.row_count(dataset)) + ":";
        for (const auto& [key, v] : r.record()) {
            if (v.is_list()) add_rows(d, prefix + key, v.list());
            else EXPECT_TRUE(d.add_value(prefix + key, v).ok());
        }
    }
}

// The text pdftotext reads from the template file laid out with `data`:
// its values, and each list of records a dataset of rows, as a printout
// hands them to the engine.  "" (and the failure) when a step fails.
inline std::string rendered_text(const std::filesystem::path& frf, const Record& data) {
    Report r;
    const Status loaded = r.load_from_file(frf);
    EXPECT_TRUE(loaded.ok()) << frf << ": " << (loaded.ok() ? "" : loaded.error().message);
    if (!loaded.ok()) return "";
    for (const auto& [key, v] : data) {
        if (!v.is_list()) {
            EXPECT_TRUE(r.add_value(key, v).ok()) << key;
            continue;
        }
        r.add_dataset(key);
        int i = 0;
        for (const Value& row : v.list()) {
            for (const auto& [field, x] : row.record())
                EXPECT_TRUE(r.add_value(key + ":" + std::to_string(i) + ":" + field, x).ok()) << key << field;
            ++i;
        }
    }
    const Status prepared = r.prepare();
    EXPECT_TRUE(prepared.ok()) << (prepared.ok() ? "" : prepared.error().message);
    tvx::testing::TempFolder dir("tvx-rendered");
    const std::filesystem::path pdf = dir / (frf.stem().string() + ".pdf");
    const Status saved = prepared.ok() ? r.save_pdf(pdf) : prepared;
    EXPECT_TRUE(saved.ok()) << (saved.ok() ? "" : saved.error().message);
    return saved.ok() ? printer::testing::pdf_file_text(pdf.string()) : std::string();
}

inline Document lay(const Template& t, const DataStore& d, LayoutOptions o = {}) {
    auto doc = lay_out(t, d, o);
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message);
    return doc.ok() ? std::move(doc).value() : Document{};
}

inline std::string text_of(const Page& p, const std::string& object) {
    auto runs = p.runs_of(object);
    return runs.empty() ? std::string("<none>") : runs.front()->text;
}

}  // namespace tvx::report::test
