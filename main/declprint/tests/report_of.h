// A form's report with a form field hash handed over as the print bridge
// hands it (RAPORTUSTAWDANE): scalars as named values, lists of records as
// datasets of their fields, keyed records left out.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "base/value.h"
#include "declprint/declprint.h"
#include "report/report.h"

namespace tvx::declprint::testing {

// A row added to the end of the report's dataset `key`.
inline void add_row(report::Report& r, const std::string& key, const Record& row) {
    const std::string prefix = key + ":" + std::to_string(r.row_count(key).value_or(0)) + ":";
    for (const auto& [field, v] : row) EXPECT_TRUE(r.add_value(prefix + field, v).ok()) << key << " " << field;
}

inline std::shared_ptr<report::Report> report_of(const std::filesystem::path& file, const Record& hash) {
    auto r = std::make_shared<report::Report>();
    EXPECT_TRUE(r->load_from_file(file).ok()) << file;
    for (const auto& [key, value] : hash) {
        if (value.is_record()) continue;
        if (!value.is_list()) {
            EXPECT_TRUE(r->add_value(key, value).ok()) << key;
            continue;
        }
        r->add_dataset(key);
        for (const Value& row : value.list()) add_row(*r, key, row.record());
    }
    return r;
}

// The same with rows kept packed beside the hash, unpacked one at a time as
// the printing steps hand them over.
inline std::shared_ptr<report::Report> report_of(const std::filesystem::path& file, const PackedForm& form) {
    auto r = report_of(file, form.hash);
    Record row;
    for (const auto& [key, rows] : form.rows) {
        r->add_dataset(key);
        for (const PackedRecord& packed : rows) {
            packed.unpack_into(row);
            add_row(*r, key, row);
        }
    }
    return r;
}

}  // namespace tvx::declprint::testing
