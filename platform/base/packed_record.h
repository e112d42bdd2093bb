// PackedRecord: a keyed record kept in one block of bytes, for the many
// rows of a large document (a year of register rows, an imported SAF-T
// file).  A Record spends some 70 bytes on every key and value before their
// texts; packed, a row takes about the bytes of its texts and numbers.  It
// is made from a Record and read back whole or value by value; it is not
// changed in place.
#pragma once

#include <cstddef>
#include <cstdint>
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
        // The same for a key whose number (key_number) the packer looked up
        // before: the bytes are the same, with no search for the key.
        void add_text(uint32_t key_number, std::string_view key, std::string_view text);
        void add_number(uint32_t key_number, std::string_view key, const Decimal& number);
        void add_date(uint32_t key_number, std::string_view key, const Date& date);
        void add_logical(uint32_t key_number, std::string_view key, bool logical);

    private:
        std::string& m_out;
        size_t m_place = 0;
    };

    // The number a key is packed under in the process's table of keys (0
    // when the table is full: the key is packed as its text then), for a
    // packer of many rows that looks each of its keys up once.
    static uint32_t key_number(std::string_view key);

    // A walk over a row's packed bytes where they lie: each key and value
    // read in place, with no Record made and nothing allocated, for a writer
    // of a year's rows.  A list or a record inside the row is built only
    // when value() asks for it.
    class Items {
    public:
        explicit Items(std::string_view bytes);
        // To the next item; false after the last.
        bool next();
        std::string_view key() const { return m_key; }
        // The key's number in the process's table of keys, the same for the
        // same key while the process runs; 0 for a key the row holds as text.
        uint32_t key_number() const { return m_key_number; }
        ValueType type() const { return m_type; }
        // As Value reads them: the empty text, zero, the empty date or false
        // for a value of another type.
        std::string_view text() const { return m_type == ValueType::Text ? m_text : std::string_view(); }
        Decimal number() const;
        Date date() const;
        bool logical() const { return m_type == ValueType::Logical && m_logical; }
        Value value() const;

    private:
        const char* m_at;
        const char* m_end;
        uint64_t m_left = 0;
        std::string_view m_key;
        uint32_t m_key_number = 0;
        ValueType m_type = ValueType::Nil;
        const char* m_value = nullptr;  // the value's tag, for value()
        std::string_view m_text;
        int64_t m_whole = 0;  // a number's mantissa, a date's Julian day
        int m_scale = 0;
        bool m_logical = false;
    };

    friend bool operator==(const PackedRecord& a, const PackedRecord& b) { return a.m_bytes == b.m_bytes; }

private:
    std::string m_bytes;
};

}  // namespace tvx
