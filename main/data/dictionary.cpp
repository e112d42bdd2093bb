/*
 * Looks up tables and their index specs in a constant entry array, compares a table's structure
 * with the one its entry gives, and attaches index files to an open table. SETIND joins these
 * steps: tag order, entry, check of the key fields, then replacement of the index list. Aliases
 * and tags are matched through detail::lower, so their letter case does not matter.
 */
#include "data/dictionary.h"

#include <algorithm>

#include "data/dictionary_internal.h"

namespace tvx::data {

namespace detail {

// Changes only the bytes A to Z, whatever the locale; accented letters keep their case and so must
// match exactly.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace detail

namespace {

bool same_name(std::string_view a, std::string_view b) { return detail::lower(a) == detail::lower(b); }

// Types whose width the table format fixes: only the type has to agree.
bool fixed_width(dbf::FieldType t) { return t != dbf::FieldType::Char && t != dbf::FieldType::Numeric; }

// Width and decimals count only for Char and Numeric: N(10,2) against N(12,2) is a mismatch.
bool same_field(const dbf::FieldDef& want, const dbf::FieldDef& have) {
    if (!same_name(want.name, have.name) || want.type != have.type) return false;
    return fixed_width(want.type) || (want.width == have.width && want.decimals == have.decimals);
}

}  // namespace

dbf::IndexDef IndexSpec::def() const {
    dbf::IndexDef d;
    d.tag = std::string(tag);
    d.key = key;
    d.expression = std::string(expression);
    return d;
}

std::string Entry::name() const { return detail::upper(alias); }

// DEL counts only as the second field and only in capitals.
bool Entry::has_del() const {
    const auto& s = structure();
    return s.size() > 1 && s[1].name == "DEL";
}

const IndexSpec* Entry::index(std::string_view tag) const {
    for (const IndexSpec& ix : indexes)
        if (same_name(ix.tag, tag)) return &ix;
    return nullptr;
}

std::span<const Entry> TABLICEDBF() { return {detail::kEntries, detail::kEntryCount}; }

std::span<const Entry> DBFINICJUJDANE() {
    for (const Entry& e : TABLICEDBF()) (void)e.structure();
    return TABLICEDBF();
}

const Entry* DBFZNAJDZTABLICE(std::string_view name) {
    for (const Entry& e : TABLICEDBF())
        if (same_name(e.alias, name)) return &e;
    return nullptr;
}

bool structure_matches(const Entry& entry, const dbf::Structure& structure) {
    const auto& want = entry.structure();
    // Equal sizes keep structure[i] in range below.
    if (want.size() != structure.size()) return false;
    for (size_t i = 0; i < want.size(); ++i)
        if (!same_field(want[i], structure[i])) return false;
    return true;
}

bool keys_readable(const Entry& entry, const dbf::Structure& structure) {
    const auto& want = entry.structure();
    for (int pos : entry.key_fields) {
        // A negative position turns into a huge size_t and fails the range check. Positions must
        // be valid in the entry's own structure, as want[p] is not checked.
        const auto p = static_cast<size_t>(pos);
        if (p >= structure.size() || !same_field(want[p], structure[p])) return false;
    }
    return true;
}

Status SETIND(dbf::Table& table, std::string_view name, const SetindParams& params) {
    const auto order = setind_order(name, params);
    if (order.empty()) return {};
    const Entry* entry = DBFZNAJDZTABLICE(name);
    if (entry == nullptr) return {};
    // Checked before clear_indexes, so a refused table keeps the index list it had.
    if (!keys_readable(*entry, table.structure()))
        return Error(kErrStructure, "Struktura zbioru " + entry->name() +
                                        " różni się od słownika danych - potrzebna aktualizacja struktury");
    table.clear_indexes();
    for (std::string_view tag : order) {
        const IndexSpec* ix = entry->index(tag);
        if (ix != nullptr) TRYV(table.attach_index(ix->def()));
    }
    return {};
}

std::string day_of_month(std::string_view day) {
    std::string digits;
    for (char c : day)
        if (c != ' ') digits += c;
    if (digits.empty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::string(day);
    // At most two digits get here, so stoi cannot throw; "00" and "32" come back unchanged.
    const int n = std::stoi(digits);
    if (n < 1 || n > 31) return std::string(day);
    return (n < 10 ? " " : "") + std::to_string(n);
}

}  // namespace tvx::data
