#include "data/settings.h"

#include <optional>

#include "base/files.h"
#include "base/memfile.h"
#include "base/xbase.h"
#include "data/password_hash.h"
#include "data/settings_error.h"
#include "data/settings_internal.h"
#include "data/settings_startup_values.h"

namespace tvx::data {

namespace fs = std::filesystem;

// ---- groups and their files --------------------------------------------

namespace {

MemVars matching(const VarStore& store, std::string_view mask) {
    MemVars out;
    for (const auto& name : store.names()) {
        if (!mask_matches(mask, name)) continue;
        const Value& v = store.get(name);
        if (v.is_text() || v.is_number() || v.is_date() || v.is_logical()) out.emplace_back(name, v);
    }
    return out;
}

// The group's file in the folder, whatever its letter case, when it is a
// regular file.
std::optional<fs::path> settings_file_of(const fs::path& folder, std::string_view file) {
    return find_regular_nocase(folder / std::string(file));
}

}  // namespace

bool settings_file_present(const fs::path& folder, std::string_view file) {
    return settings_file_of(folder, file).has_value();
}

Status settings_save(const VarStore& store, const fs::path& folder, std::string_view file) {
    const SettingsFile* f = settings_file(file);
    if (!f) return Error(kErrSettingsFile, "Nieznany plik parametrów " + std::string(file));
    return write_mem_file(folder / std::string(f->file), matching(store, f->mask));
}

Result<bool> settings_restore(VarStore& store, const fs::path& folder, std::string_view file) {
    const std::optional<fs::path> path = settings_file_of(folder, file);
    if (!path) return false;
    TRYV(store.restore(*path));
    return true;
}

Result<bool> settings_write_if_missing(const VarStore& store, const fs::path& folder, std::string_view file) {
    if (settings_file_present(folder, file)) return false;
    TRYV(settings_save(store, folder, file));
    return true;
}

// ---- start-up ------------------------------------------------------------

namespace {

// The e-declaration settings, the mask "PARAM_E*" of their file; the
// table's names are in upper case, so it is their prefix.
bool edek_setting(std::string_view name) { return name.starts_with("PARAM_E"); }

void set_startup_values(VarStore& store, bool keep_edek) {
    for (const StartupValue& v : startup_values()) {
        if (keep_edek && edek_setting(v.name) && store.has(v.name)) continue;
        store.set(v.name, v.value());
    }
}

// Restores a file the program expects; when it is missing, writes it from
// the values in force, as the group's screen does.
Status restore_or_write(VarStore& store, const fs::path& folder, std::string_view file) {
    bool restored = TRY(settings_restore(store, folder, file));
    if (!restored) TRYV(settings_save(store, folder, file));
    return {};
}

Status restore_if_present(VarStore& store, const fs::path& folder, std::string_view file) {
    TRY(settings_restore(store, folder, file));
    return {};
}

// An older "param.mem" may hold the start-up password in clear: it is
// replaced by its hash at once and the file written again, so the clear
// text does not stay on disk.
Status hash_clear_start_password(VarStore& store, const fs::path& folder) {
    std::string stored = trim_blanks(store.get(kParamHas).text());
    if (stored.empty() || password_is_hash(stored)) return {};
    TRYV(start_password_set(store, stored));
    return settings_save(store, folder, kParamMem);
}

}  // namespace

void settings_set_startup_values(VarStore& store, int program_version) {
    set_startup_values(store, false);
    store.set("PARAM_ROK", param_rok_from_version(program_version));
}

Status settings_startup_edek(VarStore& store, const fs::path& folder) {
    for (const StartupValue& v : startup_values())
        if (edek_setting(v.name)) store.set(v.name, v.value());
    return restore_if_present(store, folder, kParamEdekMem);
}

Status settings_startup(VarStore& store, const fs::path& folder, int program_version) {
    set_startup_values(store, true);
    store.set("PARAM_ROK", param_rok_from_version(program_version));

    TRYV(restore_or_write(store, folder, kParamMem));
    // "param.mem" holds the e-declaration values present when it was
    // written; their own file is newer, so it is read again after it.
    TRYV(restore_if_present(store, folder, kParamEdekMem));
    store.erase("PARAM_DRK");
    store.erase("PARAM_CAL");
    TRYV(hash_clear_start_password(store, folder));

    TRYV(restore_or_write(store, folder, kParamPMem));
    TRYV(restore_if_present(store, folder, kParamPpkMem));
    TRYV(restore_or_write(store, folder, kParamRMem));
    TRYV(restore_or_write(store, folder, kParamZuMem));
    TRYV(restore_or_write(store, folder, kTabRyczMem));
    // Last, for the same reason as "paramedek.mem".
    TRYV(restore_if_present(store, folder, kParksgMem));
    TRYV(restore_if_present(store, folder, kOlparamMem));
    return {};
}

// ---- the start-up password -------------------------------------------------

bool start_password_empty(const VarStore& store) { return trim_blanks(store.get(kParamHas).text()).empty(); }

Status start_password_set(VarStore& store, std::string_view typed) {
    std::string text = trim_blanks(typed);
    if (text.empty()) {
        store.set(kParamHas, std::string(8, ' '));
        return {};
    }
    std::string hash = TRY(password_hash(text));
    store.set(kParamHas, std::move(hash));
    return {};
}

bool start_password_matches(const VarStore& store, std::string_view typed) {
    if (start_password_empty(store)) return trim_blanks(typed).empty();
    return password_matches(trim_blanks(typed), store.get(kParamHas).text());
}

uint32_t signature_hash_kind() {
    return static_cast<uint32_t>(VAL(VarStore::global().get("PARAM_EDSH").text()).to_int());
}

uint32_t schema_checker_kind() { return ALLTRIM(VarStore::global().get("PARAM_EDRV").text()) == "L" ? 1 : 0; }

}  // namespace tvx::data
