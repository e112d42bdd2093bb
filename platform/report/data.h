// The data a report is filled with: named values and datasets of rows.
// Values arrive one by one, as the report bridge hands them over: a value
// named "<dataset>:<row>:<field>" of a declared dataset is that row's field
// (so a dataset's row count grows as its rows' fields arrive), and a nested
// dataset is declared under the name "<dataset>:<row>:<field>" of its parent
// row.  Values added with the variable flag are template variables: the
// template may assign them while it is laid out, starting from the value given.
// Names are kept with ASCII letters in upper case, so they match whatever
// their letter case (rows' field names too).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "base/value.h"

namespace tvx::report {

// Heterogeneous lookup: a name or a text is looked up without a copy of it.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class T>
using ByName = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

struct Dataset {
    std::vector<Record> rows;
};

class DataStore {
public:
    // Scalars only (text, number, date, timestamp, logical); anything else is kErrData.
    Status add_value(std::string_view name, Value value, bool variable = false);
    // Declaring a dataset again keeps its rows.
    void add_dataset(std::string_view name);
    // Rows of a declared dataset; nothing for an undeclared name.
    std::optional<int> row_count(std::string_view name) const;
    void clear();

    const Value* value(std::string_view name) const;
    const Dataset* dataset(std::string_view name) const;
    // Names added with the variable flag, in the order they came.
    const std::vector<std::string>& variables() const { return m_variables; }

private:
    Dataset* row_owner(std::string_view name, size_t& row, std::string_view& field);

    ByName<Value> m_values;
    ByName<Dataset> m_datasets;
    std::vector<std::string> m_variables;
    std::string m_name;  // the name being added, in upper case
};

}  // namespace tvx::report
