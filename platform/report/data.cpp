#include "report/data.h"

#include <algorithm>

#include "report/errors.h"
#include "report/expr.h"

namespace tvx::report {

Dataset* DataStore::row_owner(std::string_view name, size_t& row, std::string_view& field) {
    size_t last = name.rfind(':');
    if (last == std::string_view::npos || last == 0) return nullptr;
    size_t mid = name.rfind(':', last - 1);
    if (mid == std::string_view::npos || mid + 1 == last) return nullptr;
    std::string_view digits = name.substr(mid + 1, last - mid - 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) || digits.size() > 9)
        return nullptr;
    auto it = m_datasets.find(name.substr(0, mid));
    if (it == m_datasets.end()) return nullptr;
    row = 0;
    for (char c : digits) row = row * 10 + static_cast<size_t>(c - '0');
    field = name.substr(last + 1);
    return &it->second;
}

Status DataStore::add_value(std::string_view name, Value value, bool variable) {
    switch (value.type()) {
        case ValueType::Text:
        case ValueType::Number:
        case ValueType::Date:
        case ValueType::DateTime:
        case ValueType::Logical: break;
        default: return Error(kErrData, "Wartość \"" + std::string(name) + "\" ma typ, którego wydruk nie przyjmuje");
    }
    // The rows' fields come by the thousand: the name is put in upper case
    // in room kept for it, and a field's row is found without a copy of it.
    normalize_name_into(name, m_name);
    const std::string& key = m_name;
    size_t row = 0;
    std::string_view field;
    if (!variable) {
        if (Dataset* ds = row_owner(key, row, field)) {
            if (ds->rows.size() <= row) {
                // A row's fields arrive one by one: a new row takes room for
                // as many as the row before it had, not growing field by field.
                const size_t room = ds->rows.empty() ? 0 : ds->rows.back().size();
                ds->rows.resize(row + 1);
                ds->rows[row].reserve(room);
            }
            ds->rows[row].set(std::string(field), std::move(value));
            return {};
        }
    }
    if (variable && std::find(m_variables.begin(), m_variables.end(), key) == m_variables.end())
        m_variables.push_back(key);
    m_values[key] = std::move(value);
    return {};
}

void DataStore::add_dataset(std::string_view name) { m_datasets.try_emplace(normalize_name(name)); }

std::optional<int> DataStore::row_count(std::string_view name) const {
    auto it = m_datasets.find(normalize_name(name));
    if (it == m_datasets.end()) return std::nullopt;
    return static_cast<int>(it->second.rows.size());
}

void DataStore::clear() {
    m_values.clear();
    m_datasets.clear();
    m_variables.clear();
}

const Value* DataStore::value(std::string_view name) const {
    auto it = has_lower(name) ? m_values.find(normalize_name(name)) : m_values.find(name);
    return it == m_values.end() ? nullptr : &it->second;
}

const Dataset* DataStore::dataset(std::string_view name) const {
    auto it = m_datasets.find(normalize_name(name));
    return it == m_datasets.end() ? nullptr : &it->second;
}

}  // namespace tvx::report
