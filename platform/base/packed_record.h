// PackedRecord: a keyed record kept in one block of bytes, for the many
// rows of a large document (a year of register rows, an imported SAF-T
// file).  A Record spends some 70 bytes on every key and value before their
// texts; packed, a row takes about the bytes of its texts and numbers.  It
// is made from a Record and read back whole or value by value; it is not
// changed in place.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/value.h"

namespace tvx {

class PackedRecord {
public:
    PackedRecord() = default;
    // Implicit: rows are built as Records and then kept packed.
    PackedRecord(const Record& record);

    Record unpack() const;
    // The same into `into`, cleared first: a walk over many rows reuses one record.
    void unpack_into(Record& into) const;
    bool has(std::string_view key) const;
    // The value under the key, nil when absent.
    Value get(std::string_view key) const;
    size_t size() const;
    bool empty() const { return m_bytes.empty(); }
    // Every key and value in order.
    void each(const std::function<void(std::string_view key, const Value& value)>& visit) const;
    // The bytes it takes beside itself.
    size_t footprint() const { return m_bytes.capacity(); }

    // The packed bytes of a record appended to `out`, and a record read back
    // from such bytes into `into` (cleared first): for many rows kept in
    // blocks of bytes of their own, with no allocation a row.
    static void append_packed(const Record& record, std::string& out);
    static void unpack_bytes(std::string_view bytes, Record& into);
    // A record of such bytes (append_packed's or an Appender's), kept as they are.
    static PackedRecord of_bytes(std::string_view bytes);

    class Appender;
    // A key looked up once, for the many rows packed with it.
    class Key {
    public:
        explicit Key(std::string_view key);

    private:
        friend class Appender;
        std::string m_bytes;  // as they stand before the key's value
    };
    // A key and its value packed once, for the many rows that hold the same.
    class Item {
    public:
        Item(std::string_view key, const Value& value);

    private:
        friend class Appender;
        std::string m_bytes;
    };

    // The packed bytes of a row given item by item, as append_packed makes
    // them of a record of the same keys and values in the same order: for
    // the collectors of many rows, which need no record of each.
    class Appender {
    public:
        // `count` items follow, appended to `out`.
        Appender(std::string& out, size_t count);
        void add_text(std::string_view key, std::string_view text);
        void add_number(std::string_view key, const Decimal& number);
        void add_date(std::string_view key, const Date& date);
        void add_logical(std::string_view key, bool logical);
        // Any value, as a record holding it packs it.
        void add_value(const Key& key, const Value& value);
        void add(const Item& item);

    private:
        std::string& m_out;
        size_t m_place = 0;
    };

    friend bool operator==(const PackedRecord& a, const PackedRecord& b) { return a.m_bytes == b.m_bytes; }

private:
    std::string m_bytes;
};

}  // namespace tvx
