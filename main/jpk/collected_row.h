// What the collectors of the SAF-T rows share: the reading of a table's
// fields from the record's bytes, and the rows they make.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/codec.h"
#include "base/date.h"
#include "base/decimal.h"
#include "base/packed_record.h"
#include "base/value.h"
#include "base/xbase.h"
#include "dbf/dbf.h"
#include "jpk/register_box.h"

namespace tvx::jpk {

// A text field's bytes without the blanks (and NULs) that fill it, as the
// record holds them (CP852).  A register's wide name and address fields are
// mostly blanks, so they are passed over eight at a time.
inline std::string_view raw_trimmed(const dbf::Table& t, int field) {
    std::string_view b = t.raw(field);
    constexpr uint64_t kBlanks = 0x2020202020202020ull;
    while (b.size() >= 8) {
        uint64_t tail;
        std::memcpy(&tail, b.data() + b.size() - 8, 8);
        if (tail != kBlanks) break;
        b.remove_suffix(8);
    }
    while (!b.empty() && (b.back() == ' ' || b.back() == '\0')) b.remove_suffix(1);
    while (!b.empty() && b.front() == ' ') b.remove_prefix(1);
    return b;
}

// Table::text of a field: its text without the blanks after it, read from
// its bytes when it is a text field.
inline std::string text_field(const dbf::Table& t, int field) {
    if (field < 0 || t.structure()[static_cast<size_t>(field)].type != dbf::FieldType::Char) {
        std::string s = t.get(field).text();
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    std::string_view b = t.raw(field);
    while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
    return to_utf8(b);
}

// VAL(text).to_int() of a field of digits (a month, a day, a year), read
// straight from its bytes; anything but blanks and up to nine digits takes
// the long way.
inline int64_t field_int(const dbf::Table& t, int field) {
    const std::string_view digits = raw_trimmed(t, field);
    if (!digits.empty() && digits.size() <= 9 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int64_t n = 0;
        for (char c : digits) n = n * 10 + (c - '0');
        return n;
    }
    return VAL(t.get(field).text()).to_int();
}

// A row of a SAF-T list as the collectors make it: its keys in order, each
// once, with their values, as a Record holds them.  The keys are the
// collector's own names, or a row's marks, which stand with its texts in a
// buffer of the row's; cleared for the next row it keeps all its room, so a
// walk over a year's rows makes no allocation a row.  It becomes a record
// for the hash's lists, or is packed for a file's rows (PackedRows).
class CollectedRow {
public:
    void clear() {
        m_items.clear();
        m_buffer.clear();
    }
    bool empty() const { return m_items.empty(); }
    size_t size() const { return m_items.size(); }

    // Record::add_new: a key the row does not hold yet (`key` lives as long
    // as the row).
    void add_text(std::string_view key, std::string_view text) { text_into(item(key), text); }
    // The text of a field's bytes (CP852).
    void add_decoded(std::string_view key, std::string_view bytes) {
        Item& it = item(key);
        it.type = ValueType::Text;
        it.text_at = m_buffer.size();
        append_utf8(m_buffer, bytes);
        it.text_size = m_buffer.size() - it.text_at;
    }
    void add_number(std::string_view key, const Decimal& number) { number_into(item(key), number); }
    void add_date(std::string_view key, const Date& date) {
        Item& it = item(key);
        it.type = ValueType::Date;
        it.date = date;
    }
    void add_logical(std::string_view key, bool logical) { logical_into(item(key), logical); }
    // Record::set: the value replaces the one the key has, or the key is added.
    void set_number(std::string_view key, const Decimal& number) { number_into(find_or_add(key, false), number); }
    void set_logical(std::string_view key, bool logical) { logical_into(find_or_add(key, false), logical); }
    // The amount of a box, under the box's key.
    void set_box(Box box, const Decimal& number) {
        Item& it = find_or_add(box_key(box), false);
        it.box = box;
        number_into(it, number);
    }
    // The same for a key made from a row's text, kept by the row.
    void set_mark(std::string_view key, bool logical) { logical_into(find_or_add(key, true), logical); }

    std::string_view key(size_t i) const { return key_of(m_items[i]); }
    // A value as Value reads it: the empty text, zero or the empty date for one of another type.
    std::string_view text(size_t i) const {
        const Item& it = m_items[i];
        return it.type == ValueType::Text ? std::string_view(m_buffer).substr(it.text_at, it.text_size)
                                          : std::string_view();
    }
    Decimal number(size_t i) const { return m_items[i].type == ValueType::Number ? m_items[i].number : Decimal(); }
    Date date(std::string_view key) const {
        for (const Item& it : m_items)
            if (key_of(it) == key) return it.type == ValueType::Date ? it.date : Date();
        return Date();
    }
    // The box the value is the amount of; none for another value.
    std::optional<Box> box(size_t i) const { return m_items[i].box; }
    // Some box among the values.
    bool has_box() const {
        return std::any_of(m_items.begin(), m_items.end(), [](const Item& it) { return it.box.has_value(); });
    }

    Record record() const {
        Record r;
        r.reserve(m_items.size());
        for (size_t i = 0; i < m_items.size(); ++i) r.add_new(std::string(key(i)), value(i));
        return r;
    }
    // What PackedRecord::append_packed makes of record().
    void pack(std::string& out) const {
        PackedRecord::Appender a(out, m_items.size());
        for (size_t i = 0; i < m_items.size(); ++i) {
            const Item& it = m_items[i];
            const std::string_view k = key(i);
            const uint32_t n = key_number(k);
            switch (it.type) {
                case ValueType::Text: a.add_text(n, k, text(i)); break;
                case ValueType::Number: a.add_number(n, k, it.number); break;
                case ValueType::Date: a.add_date(n, k, it.date); break;
                default: a.add_logical(n, k, it.logical); break;
            }
        }
    }

private:
    struct Item {
        std::string_view key;  // empty: the key stands in the buffer
        size_t key_at = 0, key_size = 0;
        ValueType type = ValueType::Logical;
        size_t text_at = 0, text_size = 0;
        Decimal number;
        Date date;
        bool logical = false;
        std::optional<Box> box;
    };
    std::string_view key_of(const Item& it) const {
        return it.key.empty() ? std::string_view(m_buffer).substr(it.key_at, it.key_size) : it.key;
    }
    Value value(size_t i) const {
        const Item& it = m_items[i];
        switch (it.type) {
            case ValueType::Text: return Value(std::string(text(i)));
            case ValueType::Number: return Value(it.number);
            case ValueType::Date: return Value(it.date);
            default: return Value(it.logical);
        }
    }
    Item& item(std::string_view key) {
        Item& it = m_items.emplace_back();
        it.key = key;
        return it;
    }
    Item& find_or_add(std::string_view key, bool keep_key) {
        for (Item& it : m_items)
            if (key_of(it) == key) return it;
        if (!keep_key || key.empty()) return item(key);
        Item& it = m_items.emplace_back();
        it.key_at = m_buffer.size();
        it.key_size = key.size();
        m_buffer.append(key);
        return it;
    }
    void text_into(Item& it, std::string_view text) {
        it.type = ValueType::Text;
        it.text_at = m_buffer.size();
        it.text_size = text.size();
        m_buffer.append(text);
    }
    static void number_into(Item& it, const Decimal& number) {
        it.type = ValueType::Number;
        it.number = number;
    }
    static void logical_into(Item& it, bool logical) {
        it.type = ValueType::Logical;
        it.logical = logical;
    }
    // The packed key numbers of the keys met, each looked up once for all
    // the rows the object makes.  A key is found by where its text lies (the
    // collectors' keys are constants) and taken only when its text is the
    // same; another key found there is looked up and takes the place.
    struct KnownKey {
        const char* at = nullptr;
        std::string text;
        uint32_t number = 0;
    };
    uint32_t key_number(std::string_view key) const {
        // The address's bits mixed (the constants lie a few bytes apart), the top ones taken.
        const uint64_t at = reinterpret_cast<uintptr_t>(key.data()) + key.size();
        KnownKey& known = m_known[(at * 0x9E3779B97F4A7C15ull) >> (64 - kKnownBits)];
        if (known.at != key.data() || known.text != key) {
            known.at = key.data();
            known.text.assign(key);
            known.number = PackedRecord::key_number(key);
        }
        return known.number;
    }

    std::vector<Item> m_items;
    std::string m_buffer;
    static constexpr int kKnownBits = 7;
    mutable std::array<KnownKey, size_t{1} << kKnownBits> m_known;
};

}  // namespace tvx::jpk
