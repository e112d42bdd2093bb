// The packed layout: the number of items, then per item its key (a number
// of the process-wide key table, or 0 and the key's text for a key the
// table could not take), a tag and the value:
//   nil, false, true        the tag alone
//   text                    its length and bytes
//   number                  the tag carries the scale, then the mantissa
//   date                    the Julian day; a timestamp adds its milliseconds
//   list, record            the count, then each value (a record's with keys)
// Numbers are unsigned LEB128 varints, signed ones zigzag-coded.
#include "base/packed_record.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tvx {

namespace {

// Readers take every tag from 16 up for a number, so a new kind needs a value from 8 to 15. A
// mantissa of 1250 at scale 2 gets tag 18.
enum Tag : uint8_t {
    kNil = 0,
    kFalse = 1,
    kTrue = 2,
    kText = 3,
    kDate = 4,
    kDateTime = 5,
    kList = 6,
    kRecord = 7,
    kNumber = 16,  // + scale (0..8)
};

// Keys are few (the element and field names of the documents), so each is
// stored once for the process and rows carry its number.  Reading a number
// back takes no lock: the table only grows and its entries never move.
class KeyTable {
public:
    // Rows packed by any thread share this one table, so a key has one number throughout the
    // process.
    static KeyTable& get() {
        static KeyTable* t = new KeyTable;  // lives as long as the process, for rows freed at exit
        return *t;
    }
    // 0 when the table is full.  The rows of a list carry the same keys in
    // much the same order, so the keys last seen at a place and beside it
    // (where a row without an optional key or two has it) are tried first.
    uint32_t number(std::string_view key, size_t place) {
        // One set per thread, so a hit here takes no lock. The views point at the table's own
        // strings, which stay where they are.
        thread_local std::array<std::pair<std::string_view, uint32_t>, 64> recent{};
        auto& last = recent[place % recent.size()];
        // At place 0 the subtraction wraps round, and the remainder lands in slots 63 and 62. The
        // slot is still in range, and a wrong guess costs only one comparison.
        for (size_t near : {place, place + 1, place - 1, place + 2, place - 2}) {
            const auto& seen = recent[near % recent.size()];
            // Number 0 marks a slot not filled yet. Without that test an empty key would match
            // such a slot and be given 0.
            if (seen.second != 0 && seen.first == key) {
                // A key found beside its place is copied to it, so the next row with the same
                // shift hits at the first try.
                last = seen;
                return seen.second;
            }
        }
        const uint32_t n = lookup(key);
        // The table's view is kept, not the caller's `key`, whose bytes may be gone by the next
        // row. A refused key (0) is not remembered.
        if (n != 0) last = {name(n), n};
        return n;
    }
    // Slot 0 is never filled, so 0, a number not given out and one past the capacity all read as
    // the empty text. The acquire pairs with the release in lookup(): whoever sees the pointer
    // sees the finished string behind it.
    std::string_view name(uint32_t n) const {
        const std::string* s = n < kCapacity ? m_slots[n].load(std::memory_order_acquire) : nullptr;
        return s != nullptr ? std::string_view(*s) : std::string_view();
    }

private:
    // Asks the thread's own map first, without a lock, then the shared map under the mutex, where
    // an unknown key is added. Numbers follow the order of first use, so they mean nothing in
    // another run of the program.
    uint32_t lookup(std::string_view key) {
        thread_local std::unordered_map<std::string_view, uint32_t> cache;
        if (auto it = cache.find(key); it != cache.end()) return it->second;
        std::lock_guard lock(m_mutex);
        auto it = m_numbers.find(key);
        if (it == m_numbers.end()) {
            // The last number given is 65535, since 0 is kept for "no number". A refusal is not
            // cached, so such a key takes the lock on each later lookup.
            if (m_names.size() + 1 >= kCapacity) return 0;
            // The deque leaves its strings in place as it grows. The slots' pointers and the views
            // in both maps rely on that; a vector would break them.
            m_names.emplace_back(key);
            const auto n = static_cast<uint32_t>(m_names.size());
            // Published only once the string is complete, because name() reads the slot without
            // the mutex.
            m_slots[n].store(&m_names.back(), std::memory_order_release);
            it = m_numbers.emplace(m_names.back(), n).first;
        }
        // Keyed by the table's string, which outlives the caller's.
        cache.emplace(it->first, it->second);
        return it->second;
    }

    // The slots are allocated once at full size: growing them would move them under readers that
    // hold no lock.
    static constexpr size_t kCapacity = 1u << 16;
    KeyTable() : m_slots(std::make_unique<std::atomic<const std::string*>[]>(kCapacity)) {}
    // Guards m_names, m_numbers and the filling of m_slots; reading a slot needs no lock.
    std::mutex m_mutex;
    std::deque<std::string> m_names;
    std::unordered_map<std::string_view, uint32_t> m_numbers;
    std::unique_ptr<std::atomic<const std::string*>[]> m_slots;
};

// Seven bits a byte, the lowest first, with the top bit set on every byte but the last. 300
// becomes AC 02; 64 bits need ten bytes at most.
void put_varint(std::string& out, uint64_t v) {
    if (v < 0x80) {
        out.push_back(static_cast<char>(v));
        return;
    }
    char bytes[10];
    size_t n = 0;
    while (v >= 0x80) {
        bytes[n++] = static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    bytes[n++] = static_cast<char>(v);
    out.append(bytes, n);
}
// Zigzag keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3. The shift by 63 gives
// all ones for a negative number and zero otherwise.
void put_signed(std::string& out, int64_t v) {
    put_varint(out, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}

// `place` only steers the search for the number; the bytes are the same at any place. After a 0
// the text must follow, as Reader::key() expects it.
void put_key(std::string& out, std::string_view key, size_t place) {
    const uint32_t n = KeyTable::get().number(key, place);
    put_varint(out, n);
    if (n == 0) {
        put_varint(out, key.size());
        out.append(key);
    }
}

void put_text(std::string& out, std::string_view text) {
    out.push_back(static_cast<char>(kText));
    put_varint(out, text.size());
    out.append(text);
}
// A mantissa of 125 at scale 1 is written as tag 17, then zigzag 250 in the bytes FA 01.
void put_number(std::string& out, const Decimal& d) {
    out.push_back(static_cast<char>(kNumber + d.scale()));
    put_signed(out, d.mantissa());
}
void put_date(std::string& out, const Date& d) {
    out.push_back(static_cast<char>(kDate));
    put_signed(out, d.julian());
}
void put_logical(std::string& out, bool b) { out.push_back(static_cast<char>(b ? kTrue : kFalse)); }

// Declared ahead because records hold values and values may be records.
void put_value(std::string& out, const Value& v);

// The place starts from 0 in a nested record too, so its keys share the remembered places of the
// outer one. That can cost a search but changes no byte.
void put_record(std::string& out, const Record& r) {
    put_varint(out, r.size());
    size_t place = 0;
    for (const auto& [key, value] : r) {
        put_key(out, key, place++);
        put_value(out, value);
    }
}

// Each type has to write exactly one tag and its value. With a type left out, the reader would
// take the next key's bytes for the missing tag.
void put_value(std::string& out, const Value& v) {
    switch (v.type()) {
        case ValueType::Nil: out.push_back(static_cast<char>(kNil)); break;
        case ValueType::Logical: put_logical(out, v.logical()); break;
        case ValueType::Text: put_text(out, v.text()); break;
        case ValueType::Number: put_number(out, v.number()); break;
        case ValueType::Date: put_date(out, v.date()); break;
        case ValueType::DateTime:
            out.push_back(static_cast<char>(kDateTime));
            put_signed(out, v.datetime().date().julian());
            put_signed(out, v.datetime().millis());
            break;
        case ValueType::List:
            out.push_back(static_cast<char>(kList));
            put_varint(out, v.list().size());
            for (const Value& item : v.list()) put_value(out, item);
            break;
        case ValueType::Record:
            out.push_back(static_cast<char>(kRecord));
            put_record(out, v.record());
            break;
    }
}

// Reads what put_* wrote; the bytes are always our own.
class Reader {
public:
    // Holds pointers only: the bytes must outlive the reader and the views it returns.
    explicit Reader(std::string_view bytes) : m_at(bytes.data()), m_end(bytes.data() + bytes.size()) {}
    bool done() const { return m_at >= m_end; }
    // Stops at the end of the bytes and returns what it has gathered, 0 where nothing was left.
    uint64_t varint() {
        uint64_t v = 0;
        for (int shift = 0; m_at < m_end; shift += 7) {
            const auto b = static_cast<uint8_t>(*m_at++);
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0) break;
        }
        return v;
    }
    // Undoes the zigzag: the second term is zero for an even z and all ones for an odd one. 3
    // gives 1 with its bits flipped, which is -2.
    int64_t signed_varint() {
        const uint64_t z = varint();
        return static_cast<int64_t>((z >> 1) ^ (~(z & 1) + 1));
    }
    // Cut to what is left, so a length too great gives a shorter view and not a read past the end.
    std::string_view bytes(size_t n) {
        n = std::min(n, static_cast<size_t>(m_end - m_at));
        std::string_view s(m_at, n);
        m_at += n;
        return s;
    }
    // The view lies in the key table or in the packed bytes, so a caller keeping the key longer
    // than those bytes must copy it.
    std::string_view key() {
        const auto n = static_cast<uint32_t>(varint());
        if (n != 0) return KeyTable::get().name(n);
        return bytes(varint());
    }
    uint8_t tag() { return m_at < m_end ? static_cast<uint8_t>(*m_at++) : static_cast<uint8_t>(kNil); }
    const char* at() const { return m_at; }
    Value value() { return value_of(tag()); }
    // Nil and the logicals have nothing after their tag. A list or a record stores its count of
    // items and not its length in bytes, so it has to be built and dropped to find its end.
    void skip_value() {
        const uint8_t t = tag();
        if (t == kText) bytes(varint());
        else if (t >= kNumber || t == kDate) varint();
        else if (t == kDateTime) varint(), varint();
        else if (t == kList || t == kRecord) (void)value_of(t);
    }
    Record record() {
        Record r;
        record_into(r);
        return r;
    }
    // Adds behind whatever `r` holds, so record() passes it a new one.
    void record_into(Record& r) {
        const uint64_t n = varint();
        r.reserve(n);
        for (uint64_t i = 0; i < n && !done(); ++i) {
            const std::string_view k = key();
            r.add_new(std::string(k), value());
        }
    }
    // The same over what `r` holds: where the row before had the same key
    // at the same place (the rows of a list mostly have), the value takes
    // its room, and a text the room of the text there.
    void record_over(Record& r) {
        const uint64_t n = varint();
        size_t i = 0;
        for (; i < n && !done(); ++i) {
            const std::string_view k = key();
            // The record's items up to `i` are already the new row's. Only a key equal at this
            // very place is written over.
            if (i < r.size() && r.at(i).first == k) {
                value_over((r.begin() + static_cast<long>(i))->second);
                continue;
            }
            // From the first different key on, the old items are dropped and the rest is appended.
            // With a, b, c held and a, c read, a is reused, b and c go, and c is added anew.
            r.keep_first(i);
            r.add_new(std::string(k), value());
        }
        // A row shorter than the one before leaves old items behind: with five held and three
        // read, the last two are cut here.
        r.keep_first(i);
    }

private:
    void value_over(Value& v) {
        const uint8_t t = tag();
        if (t == kText) v.assign_text(bytes(varint()));
        else v = value_of(t);
    }
    // Takes a tag already read, so the reader must stand just behind it. Tags 8 to 15 fall to the
    // default and give nil.
    Value value_of(uint8_t t) {
        if (t >= kNumber) return Value(Decimal::from_raw(signed_varint(), t - kNumber));
        switch (t) {
            case kFalse: return Value(false);
            case kTrue: return Value(true);
            case kText: return Value(std::string(bytes(varint())));
            case kDate: return Value(Date::from_julian(static_cast<int32_t>(signed_varint())));
            case kDateTime: {
                // Read in a statement of its own, since C++ leaves the order of a call's arguments
                // open and the day comes before the milliseconds.
                const Date d = Date::from_julian(static_cast<int32_t>(signed_varint()));
                return Value(DateTime(d, static_cast<int32_t>(signed_varint())));
            }
            case kList: {
                List l;
                const uint64_t n = varint();
                l.reserve(n);
                for (uint64_t i = 0; i < n && !done(); ++i) l.push_back(value());
                return Value(std::move(l));
            }
            case kRecord: return Value(record());
            default: return Value();
        }
    }
    const char* m_at;
    const char* m_end;
};

}  // namespace

// An empty record keeps no bytes at all, not even a count of 0; empty() and the readers' first
// checks go by that.
PackedRecord::PackedRecord(const Record& record) {
    if (record.empty()) return;
    // Made in a buffer of the thread's, then copied at its size.
    thread_local std::string buffer;
    // Clearing drops the row before but keeps the buffer's room, so packing many rows seldom
    // allocates here.
    buffer.clear();
    put_record(buffer, record);
    m_bytes.assign(buffer);
}

// An empty record adds nothing to `out`; unpack_bytes reads an empty range back as an empty
// record.
void PackedRecord::append_packed(const Record& record, std::string& out) {
    if (!record.empty()) put_record(out, record);
}

// The count goes out first and is not corrected later. Exactly that many add calls must follow, or
// readers would miss items or run on into the bytes behind the row.
PackedRecord::Appender::Appender(std::string& out, size_t count) : m_out(out) { put_varint(m_out, count); }

// The place is not advanced here: the overload taking the number does that, once an item.
void PackedRecord::Appender::add_text(std::string_view key, std::string_view text) {
    add_text(KeyTable::get().number(key, m_place), key, text);
}

void PackedRecord::Appender::add_number(std::string_view key, const Decimal& number) {
    add_number(KeyTable::get().number(key, m_place), key, number);
}

void PackedRecord::Appender::add_date(std::string_view key, const Date& date) {
    add_date(KeyTable::get().number(key, m_place), key, date);
}

void PackedRecord::Appender::add_logical(std::string_view key, bool logical) {
    add_logical(KeyTable::get().number(key, m_place), key, logical);
}

// Place 0 serves for any position, as the place never reaches the bytes.
PackedRecord::Key::Key(std::string_view key) { put_key(m_bytes, key, 0); }

// The place moves on though no search was made, so that a later key given by its text is still
// looked for near its usual place.
void PackedRecord::Appender::add_value(const Key& key, const Value& value) {
    m_out.append(key.m_bytes);
    ++m_place;
    put_value(m_out, value);
}

PackedRecord::Item::Item(std::string_view key, const Value& value) {
    put_key(m_bytes, key, 0);
    put_value(m_bytes, value);
}

void PackedRecord::Appender::add(const Item& item) {
    m_out.append(item.m_bytes);
    ++m_place;
}

// The bytes are copied unchecked and must have been packed in this same process, because they hold
// key numbers.
PackedRecord PackedRecord::of_bytes(std::string_view bytes) {
    PackedRecord packed;
    packed.m_bytes.assign(bytes);
    return packed;
}

// The number holds as long as the process runs. A result of 0 has to be passed on together with
// the key's text, which is then written in its place.
uint32_t PackedRecord::key_number(std::string_view key) { return KeyTable::get().number(key, 0); }

namespace {

// The bytes of an item with its key's number, made in a few bytes of their
// own and appended at once, the same as put_key and put_* make them: the
// collectors pack rows by the million.
class ItemBytes {
public:
    ItemBytes(std::string& out, uint32_t number, std::string_view key) : m_out(out) {
        varint(number);
        if (number == 0) {
            // The length is flushed before the text to keep their order, and the text goes
            // straight to `out` because it may be longer than the small buffer.
            varint(key.size());
            flush();
            m_out.append(key);
        }
    }
    void tag(uint8_t t) { m_bytes[m_size++] = static_cast<char>(t); }
    void varint(uint64_t v) {
        while (v >= 0x80) {
            m_bytes[m_size++] = static_cast<char>((v & 0x7f) | 0x80);
            v >>= 7;
        }
        m_bytes[m_size++] = static_cast<char>(v);
    }
    void signed_varint(int64_t v) { varint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
    // Has to be called after the last byte, as nothing is flushed on destruction. Emptying the
    // buffer also makes room for the tag and value after a key written as text.
    void flush() {
        m_out.append(m_bytes, m_size);
        m_size = 0;
    }

private:
    std::string& m_out;
    char m_bytes[32];  // a key's number, a tag and a number's ten bytes at most
    size_t m_size = 0;
};

}  // namespace

// Tag and length are flushed before the text, which is appended directly at any length.
void PackedRecord::Appender::add_text(uint32_t key_number, std::string_view key, std::string_view text) {
    ++m_place;
    ItemBytes b(m_out, key_number, key);
    b.tag(kText);
    b.varint(text.size());
    b.flush();
    m_out.append(text);
}

// Must write the same bytes as put_number, since two packed records are compared byte by byte.
void PackedRecord::Appender::add_number(uint32_t key_number, std::string_view key, const Decimal& number) {
    ++m_place;
    ItemBytes b(m_out, key_number, key);
    b.tag(static_cast<uint8_t>(kNumber + number.scale()));
    b.signed_varint(number.mantissa());
    b.flush();
}

void PackedRecord::Appender::add_date(uint32_t key_number, std::string_view key, const Date& date) {
    ++m_place;
    ItemBytes b(m_out, key_number, key);
    b.tag(kDate);
    b.signed_varint(date.julian());
    b.flush();
}

void PackedRecord::Appender::add_logical(uint32_t key_number, std::string_view key, bool logical) {
    ++m_place;
    ItemBytes b(m_out, key_number, key);
    b.tag(logical ? kTrue : kFalse);
    b.flush();
}

// `into` ends with this row's items alone, but is not emptied beforehand: record_over needs the
// old ones to reuse their room.
void PackedRecord::unpack_bytes(std::string_view bytes, Record& into) {
    if (bytes.empty()) return into.clear();
    Reader r(bytes);
    r.record_over(into);
}

Record PackedRecord::unpack() const {
    if (m_bytes.empty()) return {};
    Reader r(m_bytes);
    return r.record();
}

void PackedRecord::unpack_into(Record& into) const {
    if (m_bytes.empty()) return into.clear();
    Reader r(m_bytes);
    r.record_over(into);
}

// Only the count at the front is read, so the cost does not grow with the row.
size_t PackedRecord::size() const {
    if (m_bytes.empty()) return 0;
    Reader r(m_bytes);
    return r.varint();
}

// Walks from the front, so a key near the end costs a pass over all values before it. After each
// key its value must be read or skipped, or the next key would be read from the value's bytes.
Value PackedRecord::get(std::string_view key) const {
    if (m_bytes.empty()) return {};
    Reader r(m_bytes);
    const uint64_t n = r.varint();
    for (uint64_t i = 0; i < n && !r.done(); ++i) {
        if (r.key() == key) return r.value();
        r.skip_value();
    }
    return {};
}

// True for a key that holds nil as well, which get() cannot tell from an absent one.
bool PackedRecord::has(std::string_view key) const {
    if (m_bytes.empty()) return false;
    Reader r(m_bytes);
    const uint64_t n = r.varint();
    for (uint64_t i = 0; i < n && !r.done(); ++i) {
        if (r.key() == key) return true;
        r.skip_value();
    }
    return false;
}

void PackedRecord::each(const std::function<void(std::string_view, const Value&)>& visit) const {
    if (m_bytes.empty()) return;
    Reader r(m_bytes);
    const uint64_t n = r.varint();
    for (uint64_t i = 0; i < n && !r.done(); ++i) {
        // Read before the call below, as the order of its arguments is open. The value passed
        // there lives only until `visit` returns.
        const std::string_view k = r.key();
        visit(k, r.value());
    }
}

// The walk points into the caller's bytes, which must stay unmoved while it and its views are
// used. On empty bytes m_left stays 0 and next() is false at once.
PackedRecord::Items::Items(std::string_view bytes) : m_at(bytes.data()), m_end(bytes.data() + bytes.size()) {
    if (bytes.empty()) return;
    Reader r(bytes);
    m_left = r.varint();
    m_at = r.at();
}

bool PackedRecord::Items::next() {
    if (m_left == 0 || m_at >= m_end) return false;
    --m_left;
    Reader r(std::string_view(m_at, static_cast<size_t>(m_end - m_at)));
    // Read here and not through Reader::key(), which would drop the number that key_number()
    // returns.
    m_key_number = static_cast<uint32_t>(r.varint());
    m_key = m_key_number != 0 ? KeyTable::get().name(m_key_number) : r.bytes(r.varint());
    // Noted before the tag is read, because value() starts again from the tag.
    m_value = r.at();
    const uint8_t t = r.tag();
    if (t >= kNumber) {
        m_type = ValueType::Number;
        m_scale = t - kNumber;
        m_whole = r.signed_varint();
    } else {
        switch (t) {
            case kFalse:
            case kTrue:
                m_type = ValueType::Logical;
                m_logical = t == kTrue;
                break;
            case kText:
                m_type = ValueType::Text;
                m_text = r.bytes(r.varint());
                break;
            case kDate:
                m_type = ValueType::Date;
                m_whole = r.signed_varint();
                break;
            case kDateTime:
            case kList:
            case kRecord:
                m_type = t == kDateTime ? ValueType::DateTime : t == kList ? ValueType::List : ValueType::Record;
                // Passed over here, built by value() when asked.
                r = Reader(std::string_view(m_value, static_cast<size_t>(m_end - m_value)));
                // skip_value() reads the tag itself, which is why the reader was set back to it.
                r.skip_value();
                break;
            default: m_type = ValueType::Nil; break;
        }
    }
    // The value has been passed in full whatever its type, so the next item's key begins here.
    m_at = r.at();
    return true;
}

// m_whole serves numbers and dates and keeps what an earlier item left, so the type is checked
// first; otherwise a date's day would come out as a mantissa.
Decimal PackedRecord::Items::number() const {
    return m_type == ValueType::Number ? Decimal::from_raw(m_whole, m_scale) : Decimal();
}

Date PackedRecord::Items::date() const {
    return m_type == ValueType::Date ? Date::from_julian(static_cast<int32_t>(m_whole)) : Date();
}

// Plain values come from the fields next() filled; the others are read again from their tag at
// each call. Before the first next() the type is Nil, and so is the value.
Value PackedRecord::Items::value() const {
    switch (m_type) {
        case ValueType::Nil: return Value();
        case ValueType::Text: return Value(std::string(m_text));
        case ValueType::Number: return Value(number());
        case ValueType::Date: return Value(date());
        case ValueType::Logical: return Value(m_logical);
        default: break;
    }
    Reader r(std::string_view(m_value, static_cast<size_t>(m_end - m_value)));
    return r.value();
}

}  // namespace tvx
