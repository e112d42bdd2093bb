// A form's report with a form field hash handed over as the print bridge
// hands it (RAPORTUSTAWDANE): scalars as named values, lists of records as
// datasets of their fields, keyed records left out.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "base/value.h"
#include "report/report.h"

namespace tvx::declprint::testing {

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
        for (size_t i = 0; i < value.list().size(); ++i)
            for (const auto& [field, v] : value.list()[i].record())
                EXPECT_TRUE(r->add_value(key + ":" + std::to_string(i) + ":" + field, v).ok()) << key << " " << field;
    }
    return r;
}

}  // namespace tvx::declprint::testing
