// Value: what a field, a setting or a hash entry holds.  Record: the ordered
// keyed record (string -> Value) that the program passes around as a hash.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"

namespace tvx {

class Value;
class Record;
using List = std::vector<Value>;

// Deep-copying box for the recursive alternatives.
template <class T>
class Boxed {
public:
    Boxed() : m_p(std::make_unique<T>()) {}
    Boxed(T v) : m_p(std::make_unique<T>(std::move(v))) {}
    Boxed(const Boxed& o) : m_p(std::make_unique<T>(*o.m_p)) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& o) {
        if (this != &o) m_p = std::make_unique<T>(*o.m_p);
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    T& operator*() { return *m_p; }
    const T& operator*() const { return *m_p; }
    T* operator->() { return m_p.get(); }
    const T* operator->() const { return m_p.get(); }

private:
    std::unique_ptr<T> m_p;
};

enum class ValueType { Nil, Text, Number, Date, DateTime, Logical, List, Record };

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(std::string s) : m_v(std::move(s)) {}
    Value(std::string_view s) : m_v(std::string(s)) {}
    Value(const char* s) : m_v(std::string(s)) {}
    Value(Decimal d) : m_v(d) {}
    Value(int n) : m_v(Decimal(n)) {}
    Value(long n) : m_v(Decimal(n)) {}
    Value(long long n) : m_v(Decimal(n)) {}
    Value(Date d) : m_v(d) {}
    Value(DateTime t) : m_v(t) {}
    Value(bool b) : m_v(b) {}
    Value(List l);
    Value(Record r);

    ValueType type() const { return static_cast<ValueType>(m_v.index()); }
    bool is_nil() const { return type() == ValueType::Nil; }
    bool is_text() const { return type() == ValueType::Text; }
    bool is_number() const { return type() == ValueType::Number; }
    bool is_date() const { return type() == ValueType::Date; }
    bool is_datetime() const { return type() == ValueType::DateTime; }
    bool is_logical() const { return type() == ValueType::Logical; }
    bool is_list() const { return type() == ValueType::List; }
    bool is_record() const { return type() == ValueType::Record; }

    // Typed reads; a value of another type gives the type's empty value
    // ("" / 0 / empty date / false / empty list or record).
    const std::string& text() const;
    Decimal number() const;
    Date date() const;
    DateTime datetime() const;
    bool logical() const;
    const List& list() const;
    List& list();
    const Record& record() const;
    Record& record();

    // The xBase "empty" test: nil, blank text, zero, empty date, false, empty list/record.
    bool empty() const;

    // Becomes the text, in the room of the text it holds, if any: rows read
    // into one record one after another reuse their texts' room.
    void assign_text(std::string_view s);

    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::monostate, std::string, Decimal, Date, DateTime, bool, Boxed<List>, Boxed<Record>> m_v;
};

// Keys are kept in insertion order and matched exactly.
class Record {
public:
    Record() = default;
    Record(std::initializer_list<std::pair<std::string, Value>> init);

    bool has(std::string_view key) const { return position(key) != kNone; }
    // The value under the key, or nil.
    const Value& get(std::string_view key) const;
    // Inserts or replaces, keeping the key's first position.
    void set(std::string key, Value v);
    // Adds a key the record does not hold (a record rebuilt from one that
    // held each key once), without looking for it first.
    void add_new(std::string key, Value v);
    Value& operator[](const std::string& key);
    bool erase(std::string_view key);
    // Drops the keys from the nth on.
    void keep_first(size_t n);

    size_t size() const { return m_items.size(); }
    // Room for n keys, so a record filled key by key is not moved as it grows.
    void reserve(size_t n) { m_items.reserve(n); }
    bool empty() const { return m_items.empty(); }
    void clear() {
        m_items.clear();
        m_slots.clear();
    }

    using Item = std::pair<std::string, Value>;
    std::vector<Item>::const_iterator begin() const { return m_items.begin(); }
    std::vector<Item>::const_iterator end() const { return m_items.end(); }
    std::vector<Item>::iterator begin() { return m_items.begin(); }
    std::vector<Item>::iterator end() { return m_items.end(); }
    const Item& at(size_t i) const { return m_items[i]; }

    friend bool operator==(const Record& a, const Record& b) { return a.m_items == b.m_items; }

private:
    // Small records (the rows of a document, a form's boxes) are searched in
    // order; one with more keys keeps an index by key beside its items, so
    // neither kind pays for what it does not need.  The index is an open
    // addressed table of positions (no copy of the keys, one allocation),
    // because records of many keys are made by the thousand for printouts.
    static constexpr size_t kIndexedFrom = 33;
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t position(std::string_view key) const;
    void index_new_item();
    void rebuild_index(size_t slots);
    void index_item(size_t position);

    std::vector<Item> m_items;
    // Slot: the key's hash in the upper 32 bits, its position + 1 in the
    // lower (0: free); a power of two, at most two thirds in use, empty
    // below kIndexedFrom items.
    std::vector<uint64_t> m_slots;
};

}  // namespace tvx
