// Helpers for the engine's tests: templates from text, data as the bridge
// hands it over (named values; rows as "<dataset>:<row>:<field>").
#pragma once

#include <gtest/gtest.h>

#include <string>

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
