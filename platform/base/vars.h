// Program-wide named variables.  Settings live here under their group
// prefix (PARAM_, PARAP_, STAW_, _DRUK_ ...) so that a group can be saved to
// and restored from its .mem file by prefix, and code reads them through
// typed handles named as the variables are:
//
//     inline const tvx::TextVar PARAM_ROK{"PARAM_ROK"};
//     if (PARAM_ROK.get() == "2024") ...
//     PARAM_ROK.set("2025");
//
// Names are case-insensitive (kept in upper case).  The store is single
// threaded, as the program is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/memfile.h"
#include "base/result.h"
#include "base/value.h"

namespace tvx {

class VarStore {
public:
    VarStore() = default;
    VarStore(const VarStore&) = delete;
    VarStore& operator=(const VarStore&) = delete;

    // The store the whole program shares.
    static VarStore& global();

    bool has(std::string_view name) const { return find(name) != nullptr; }
    // The variable's value, or nil when there is none.
    const Value& get(std::string_view name) const;
    // The variable's value or nullptr.
    const Value* find(std::string_view name) const;
    Value* find(std::string_view name);
    // Creates the variable when missing; a new one goes after the others.
    void set(std::string_view name, Value v);
    // The variable, created as nil when missing.
    Value& ref(std::string_view name);
    // Sets the value only when the variable does not exist yet.
    void define(std::string_view name, Value v);
    bool erase(std::string_view name);
    // Removes every variable whose name begins with the prefix.
    void erase_prefix(std::string_view prefix);
    void clear();
    size_t size() const { return m_slots.size(); }

    // Names (upper case) in creation order; a blank prefix gives all.  A
    // prefix may also be written as a mask ("PARAM_*").
    std::vector<std::string> names(std::string_view prefix = {}) const;
    // The variables of a group, in creation order.
    MemVars group(std::string_view prefix) const;

    // SAVE TO file ALL LIKE prefix*: every text, number, date or logical
    // variable whose name begins with the prefix, in creation order.
    Status save(const std::filesystem::path& file, std::string_view prefix) const;
    // SAVE TO file of the named variables only (missing ones are left out).
    Status save_names(const std::filesystem::path& file, const std::vector<std::string>& names) const;
    // RESTORE FROM file ADDITIVE: every variable of the file is set, others
    // stay.  A missing or damaged file changes nothing and is an error.
    Status restore(const std::filesystem::path& file);
    // The same from variables already read.
    void assign(const MemVars& vars);

    // Upper-case form of a variable name.
    static std::string normalize(std::string_view name);

private:
    explicit VarStore(size_t room);
    Value& ref_upper(std::string upper_name);

    struct Slot {
        Value value;
        uint64_t order = 0;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Slot, Hash, std::equal_to<>> m_slots;
    uint64_t m_next = 0;
};

// A handle to one program-wide variable.  It holds only the name; the value
// lives in the store (the global store unless another is given), so handles
// can be constants in headers and a group can still be saved by prefix.
class VarHandle {
public:
    constexpr explicit VarHandle(const char* name, VarStore* store = nullptr) : m_name(name), m_store(store) {}

    const char* name() const { return m_name; }
    VarStore& store() const { return m_store ? *m_store : VarStore::global(); }
    bool exists() const { return store().has(m_name); }
    const Value& value() const { return store().get(m_name); }
    void set_value(Value v) const { store().set(m_name, std::move(v)); }
    Value& ref() const { return store().ref(m_name); }

private:
    const char* m_name;
    VarStore* m_store;
};

// Typed handles: get() gives the type's empty value when the variable is
// missing or holds another type.
class TextVar : public VarHandle {
public:
    using VarHandle::VarHandle;
    std::string get() const { return value().text(); }
    void set(std::string v) const { set_value(Value(std::move(v))); }
    operator std::string() const { return get(); }
};

class NumVar : public VarHandle {
public:
    using VarHandle::VarHandle;
    Decimal get() const { return value().number(); }
    // The whole part (cut towards zero), for counters and switches.
    int64_t get_int() const { return get().to_int(); }
    void set(Decimal v) const { set_value(Value(v)); }
    operator Decimal() const { return get(); }
};

class DateVar : public VarHandle {
public:
    using VarHandle::VarHandle;
    Date get() const { return value().date(); }
    void set(Date v) const { set_value(Value(v)); }
    operator Date() const { return get(); }
};

class LogVar : public VarHandle {
public:
    using VarHandle::VarHandle;
    bool get() const { return value().logical(); }
    void set(bool v) const { set_value(Value(v)); }
    explicit operator bool() const { return get(); }
};

// A variable of any type (records and lists included).
class AnyVar : public VarHandle {
public:
    using VarHandle::VarHandle;
    const Value& get() const { return value(); }
    void set(Value v) const { set_value(std::move(v)); }
};

}  // namespace tvx
