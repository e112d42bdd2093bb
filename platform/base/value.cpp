/*
 * Implements the variant Value and the Record it can hold, a list of keys and values in order of
 * insertion. Reading a Value as another type gives that type's empty value, not an error, while
 * the non-const list() and record() convert the value itself. A Record finds keys through
 * position(), which scans the items while m_slots is empty and uses it as a hash index of item
 * positions after that. Any change that moves items therefore has to rebuild or drop the index.
 */
#include "base/value.h"

#include <algorithm>

namespace tvx {
namespace {
// These are handed out by reference when the type does not match or a key is missing, so they need
// static lifetime; a local object would leave the caller with a dangling reference.
const std::string kEmptyText;
const List kEmptyList;
const Record kEmptyRecord;
const Value kNil;
}  // namespace

Value::Value(List l) : m_v(Boxed<List>(std::move(l))) {}
Value::Value(Record r) : m_v(Boxed<Record>(std::move(r))) {}

void Value::assign_text(std::string_view s) {
    // Assigning to the string already held lets it reuse its buffer.
    if (auto p = std::get_if<std::string>(&m_v)) p->assign(s);
    else m_v = std::string(s);
}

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
    // Any other value held is lost at this point. Overload resolution picks this version for a
    // mere read of a non-const Value too, so read through a const reference where the type is not
    // certain.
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
        // A text of nothing but blanks, tabs and line ends counts as empty.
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
    // There is no conversion between types: the text "5" and the number 5 are unequal.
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
    // Goes through set, so a repeated key keeps its first place and takes the last value.
    for (const auto& [k, v] : init) set(k, v);
}

namespace {

uint64_t key_hash(std::string_view key) {
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    // Without the cast a byte above 127 could be sign-extended where char is signed, and the hash
    // would change its upper bits.
    for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return h;
}

}  // namespace

// A slot holds the item's position plus one in its low 32 bits, so that 0 can mean free, and the
// upper half of the key's hash above that, which spares comparing keys whose hashes differ there.
// The search starts at the hash's low bits and walks on to the first free slot, so it ends for a
// missing key only while the index has a free slot.
size_t Record::position(std::string_view key) const {
    if (m_slots.empty()) {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].first == key) return i;
        return kNone;
    }
    const uint64_t h = key_hash(key);
    const uint64_t tag = h >> 32;
    // The mask replaces a modulo only for powers of two, which index_slots keeps to by starting at
    // 64 and doubling.
    const size_t mask = m_slots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const uint64_t slot = m_slots[i];
        if (slot == 0) return kNone;
        const size_t at = static_cast<size_t>(slot & 0xFFFFFFFFull) - 1;
        if ((slot >> 32) == tag && m_items[at].first == key) return at;
    }
}

void Record::index_item(size_t position) {
    const uint64_t h = key_hash(m_items[position].first);
    const size_t mask = m_slots.size() - 1;
    size_t i = h & mask;
    while (m_slots[i] != 0) i = (i + 1) & mask;
    m_slots[i] = (h >> 32 << 32) | static_cast<uint64_t>(position + 1);
}

void Record::rebuild_index(size_t slots) {
    m_slots.assign(slots, 0);
    for (size_t i = 0; i < m_items.size(); ++i) index_item(i);
}

namespace {

// At most two thirds of an index's slots in use.
size_t index_slots(size_t items) {
    // 42 items still fit, as 126 is not above 128; 43 items need 129, so the index grows to 128
    // slots.
    size_t slots = 64;
    while (2 * slots < 3 * items) slots *= 2;
    return slots;
}

}  // namespace

// Called after an item was appended: the index is made once the record
// has room for more than the small size (it grew past it, or that much was
// reserved) and kept from then on.
void Record::index_new_item() {
    if (m_slots.empty() && m_items.capacity() < kIndexedFrom) return;
    // Capacity counts too, so after a reserve the index is made large enough at once and not
    // rebuilt on the way. The rebuild takes in the new item, hence the return.
    if (2 * m_slots.size() < 3 * std::max(m_items.size(), m_items.capacity())) {
        rebuild_index(index_slots(std::max(m_items.size(), m_items.capacity())));
        return;
    }
    index_item(m_items.size() - 1);
}

const Value& Record::get(std::string_view key) const {
    const size_t pos = position(key);
    return pos == kNone ? kNil : m_items[pos].second;
}

void Record::set(std::string key, Value v) {
    if (const size_t pos = position(key); pos != kNone) {
        m_items[pos].second = std::move(v);
        return;
    }
    m_items.emplace_back(std::move(key), std::move(v));
    index_new_item();
}

// Appends without searching, so the caller has to know that the key is new. With a duplicate,
// lookups would go on finding the earlier item.
void Record::add_new(std::string key, Value v) {
    m_items.emplace_back(std::move(key), std::move(v));
    index_new_item();
}

// A missing key is added with a nil value. The reference points into the item vector, so adding or
// erasing items can invalidate it.
Value& Record::operator[](const std::string& key) {
    if (const size_t pos = position(key); pos != kNone) return m_items[pos].second;
    m_items.emplace_back(key, Value());
    index_new_item();
    return m_items.back().second;
}

void Record::keep_first(size_t n) {
    if (n >= m_items.size()) return;
    m_items.erase(m_items.begin() + static_cast<long>(n), m_items.end());
    // The rebuild needs a non-empty index, as the mask is its size minus one. index_new_item has
    // made one by the time a record reaches this size.
    if (m_items.size() >= kIndexedFrom) rebuild_index(m_slots.size());
    else m_slots.clear();
}

bool Record::erase(std::string_view key) {
    const size_t pos = position(key);
    if (pos == kNone) return false;
    m_items.erase(m_items.begin() + static_cast<long>(pos));
    // Erasing moves each later item down by one, so their stored positions no longer hold. Freeing
    // just the one slot would also break the probe chains that pass over it.
    if (m_items.size() >= kIndexedFrom) rebuild_index(m_slots.size());
    else m_slots.clear();
    return true;
}

}  // namespace tvx
