#include "base/value.h"

namespace tvx {
namespace {
const std::string kEmptyText;
const List kEmptyList;
const Record kEmptyRecord;
const Value kNil;
}  // namespace

Value::Value(List l) : m_v(Boxed<List>(std::move(l))) {}
Value::Value(Record r) : m_v(Boxed<Record>(std::move(r))) {}

const std::string& Value::text() const {
    if (auto p = std::get_if<std::string>(&m_v)) return *p;
    return kEmptyText;
}
Decimal Value::number() const {
    if (auto p = std::get_if<Decimal>(&m_v)) return *p;
    return Decimal();
}
Date Value::date() const {
    if (auto p = std::get_if<Date>(&m_v)) return *p;
    return Date();
}
DateTime Value::datetime() const {
    if (auto p = std::get_if<DateTime>(&m_v)) return *p;
    return DateTime();
}
bool Value::logical() const {
    if (auto p = std::get_if<bool>(&m_v)) return *p;
    return false;
}
const List& Value::list() const {
    if (auto p = std::get_if<Boxed<List>>(&m_v)) return **p;
    return kEmptyList;
}
List& Value::list() {
    if (!is_list()) m_v = Boxed<List>();
    return *std::get<Boxed<List>>(m_v);
}
const Record& Value::record() const {
    if (auto p = std::get_if<Boxed<Record>>(&m_v)) return **p;
    return kEmptyRecord;
}
Record& Value::record() {
    if (!is_record()) m_v = Boxed<Record>();
    return *std::get<Boxed<Record>>(m_v);
}

bool Value::empty() const {
    switch (type()) {
        case ValueType::Nil: return true;
        case ValueType::Text: return text().find_first_not_of(" \t\r\n") == std::string::npos;
        case ValueType::Number: return number().is_zero();
        case ValueType::Date: return date().empty();
        case ValueType::DateTime: return datetime().empty();
        case ValueType::Logical: return !logical();
        case ValueType::List: return list().empty();
        case ValueType::Record: return record().empty();
    }
    return true;
}

bool operator==(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case ValueType::Nil: return true;
        case ValueType::Text: return a.text() == b.text();
        case ValueType::Number: return a.number() == b.number();
        case ValueType::Date: return a.date() == b.date();
        case ValueType::DateTime: return a.datetime() == b.datetime();
        case ValueType::Logical: return a.logical() == b.logical();
        case ValueType::List: return a.list() == b.list();
        case ValueType::Record: return a.record() == b.record();
    }
    return false;
}

Record::Record(std::initializer_list<std::pair<std::string, Value>> init) {
    for (const auto& [k, v] : init) set(k, v);
}

const Value& Record::get(std::string_view key) const {
    auto it = m_index.find(std::string(key));
    return it == m_index.end() ? kNil : m_items[it->second].second;
}

void Record::set(std::string key, Value v) {
    auto it = m_index.find(key);
    if (it != m_index.end()) {
        m_items[it->second].second = std::move(v);
        return;
    }
    m_index.emplace(key, m_items.size());
    m_items.emplace_back(std::move(key), std::move(v));
}

Value& Record::operator[](const std::string& key) {
    auto it = m_index.find(key);
    if (it != m_index.end()) return m_items[it->second].second;
    m_index.emplace(key, m_items.size());
    m_items.emplace_back(key, Value());
    return m_items.back().second;
}

bool Record::erase(std::string_view key) {
    auto it = m_index.find(std::string(key));
    if (it == m_index.end()) return false;
    const size_t pos = it->second;
    m_items.erase(m_items.begin() + static_cast<long>(pos));
    m_index.erase(it);
    for (auto& [k, i] : m_index)
        if (i > pos) --i;
    return true;
}

}  // namespace tvx
