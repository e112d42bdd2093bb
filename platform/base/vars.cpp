/*
 * Keeps the program's named variables in one hash table keyed by upper-case name, and moves groups
 * of them to and from .mem files. Setting, defining, restoring and assigning all reach ref_upper,
 * which gives a new variable its creation number. The table itself has no order, so names() sorts
 * by that number, and group() and save() build on its list.
 */
#include "base/vars.h"

#include <algorithm>

namespace tvx {
namespace {

// The one nil that get() returns by reference for every missing name, so a read never creates a
// variable.
const Value kNil;

bool has_lower(std::string_view s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

// A mask written as the run time writes it ("PARAM_*") means its prefix.
bool starts_with_nocase(std::string_view upper_name, std::string_view prefix) {
    // Only a star at the very end is dropped. A blank prefix and a lone "*" therefore match every
    // name. upper_name is compared as it stands, so it must already be in upper case.
    if (!prefix.empty() && prefix.back() == '*') prefix.remove_suffix(1);
    if (prefix.size() > upper_name.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = prefix[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (upper_name[i] != c) return false;
    }
    return true;
}

}  // namespace

VarStore& VarStore::global() {
    // Room for what a start defines (some four hundred variables), so the
    // table is not grown again and again on the way to the first screen.
    // Never destroyed: the process's end would only give it back.
    static VarStore* store = new VarStore(1024);
    return *store;
}

VarStore::VarStore(size_t room) { m_slots.reserve(room); }

std::string VarStore::normalize(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

const Value* VarStore::find(std::string_view name) const {
    // The hash and the comparison accept a string_view, so a name already in upper case is looked
    // up without building a string.
    auto it = has_lower(name) ? m_slots.find(normalize(name)) : m_slots.find(name);
    return it == m_slots.end() ? nullptr : &it->second.value;
}

Value* VarStore::find(std::string_view name) {
    auto it = has_lower(name) ? m_slots.find(normalize(name)) : m_slots.find(name);
    return it == m_slots.end() ? nullptr : &it->second.value;
}

const Value& VarStore::get(std::string_view name) const {
    const Value* v = find(name);
    return v ? *v : kNil;
}

Value& VarStore::ref(std::string_view name) { return ref_upper(has_lower(name) ? normalize(name) : std::string(name)); }

// One look in the table, whether the variable is there or new.
Value& VarStore::ref_upper(std::string upper_name) {
    auto [it, inserted] = m_slots.try_emplace(std::move(upper_name));
    // An existing variable keeps its number. m_next is not wound back by erase() or clear(), so a
    // variable erased and made again goes last.
    if (inserted) it->second.order = m_next++;
    return it->second.value;
}

void VarStore::set(std::string_view name, Value v) { ref(name) = std::move(v); }

void VarStore::define(std::string_view name, Value v) {
    // A variable that exists but holds nil counts as defined and is left alone.
    if (!find(name)) set(name, std::move(v));
}

bool VarStore::erase(std::string_view name) {
    auto it = has_lower(name) ? m_slots.find(normalize(name)) : m_slots.find(name);
    if (it == m_slots.end()) return false;
    m_slots.erase(it);
    return true;
}

void VarStore::erase_prefix(std::string_view prefix) {
    std::erase_if(m_slots, [&](const auto& kv) { return starts_with_nocase(kv.first, prefix); });
}

void VarStore::clear() { m_slots.clear(); }

std::vector<std::string> VarStore::names(std::string_view prefix) const {
    std::vector<std::pair<uint64_t, std::string>> found;
    for (const auto& [name, slot] : m_slots)
        if (starts_with_nocase(name, prefix)) found.emplace_back(slot.order, name);
    // Creation numbers are unique, so the names in the pairs never decide the order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

MemVars VarStore::group(std::string_view prefix) const {
    MemVars out;
    for (auto& name : names(prefix)) {
        // Looked up before the name is moved into the result; the other way round get() would
        // search for a moved-from string.
        const Value& v = get(name);
        out.emplace_back(std::move(name), v);
    }
    return out;
}

namespace {
// Nil, date-time, list and record values are left out of a saved file without an error.
bool storable(const Value& v) {
    const ValueType t = v.type();
    return t == ValueType::Text || t == ValueType::Number || t == ValueType::Date || t == ValueType::Logical;
}
}  // namespace

Status VarStore::save(const std::filesystem::path& file, std::string_view prefix) const {
    MemVars vars = group(prefix);
    std::erase_if(vars, [](const MemVar& m) { return !storable(m.second); });
    return write_mem_file(file, vars);
}

Status VarStore::save_names(const std::filesystem::path& file, const std::vector<std::string>& names) const {
    MemVars vars;
    for (const auto& n : names)
        if (const Value* v = find(n); v && storable(*v)) vars.emplace_back(normalize(n), *v);
    return write_mem_file(file, vars);
}

Status VarStore::restore(const std::filesystem::path& file) {
    auto vars = read_mem_file(file);
    if (!vars) return std::move(vars).error();
    // The file's names come in upper case; names and values are moved in.
    for (auto& [name, v] : *vars) ref_upper(std::move(name)) = std::move(v);
    return {};
}

// Unlike restore(), this copies the values and goes through set(), so names in lower case are
// accepted too.
void VarStore::assign(const MemVars& vars) {
    for (const auto& [name, v] : vars) set(name, v);
}

}  // namespace tvx
