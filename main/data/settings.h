// Settings groups: the program-wide variables of each group, their settings
// files in the data folder, the start-up sequence that gives them their
// built-in values and restores the files over them, and the routines that
// restore a tax year's built-in set into the variables and tax tables.
//
// Every other room reads settings only as program-wide variables (the
// store), never from the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/result.h"
#include "base/vars.h"
#include "data/settings_defaults.h"
#include "data/settings_registry.h"

namespace tvx::dbf {
class Table;
class Workspace;
}  // namespace tvx::dbf

namespace tvx::data {

// ---- groups and their files --------------------------------------------

// True when the data folder holds the file, whatever its letter case.
bool settings_file_present(const std::filesystem::path& folder, std::string_view file);

// Writes the registry file with every text, number, date or logical variable
// whose name matches its mask (written whole or not at all).
Status settings_save(const VarStore& store, const std::filesystem::path& folder, std::string_view file);

// Restores the file over the variables (its variables are added, those of
// the same name overwritten).  False when the file is missing; a damaged
// file changes nothing and is an error naming it.
Result<bool> settings_restore(VarStore& store, const std::filesystem::path& folder, std::string_view file);

// What a settings screen does with a missing file: writes it from the
// current values.  True when the file was written.
Result<bool> settings_write_if_missing(const VarStore& store, const std::filesystem::path& folder,
                                       std::string_view file);

// ---- start-up ------------------------------------------------------------

// The program version whose first two digits give the default tax year.
inline constexpr int kProgramVersion = 240000;

// Gives every settings variable its built-in value; PARAM_ROK follows the
// program version.
void settings_set_startup_values(VarStore& store, int program_version = kProgramVersion);

// The early step of start-up (the online library needs PARAM_EDSH and
// PARAM_EDRV): the e-declaration values, then "paramedek.mem" when present.
Status settings_startup_edek(VarStore& store, const std::filesystem::path& folder);
// PARAM_EDSH and PARAM_EDRV as the online library takes them: the signature
// hash kind (1 SHA-1, 2 SHA-256), and 1 for the libxml2 checker, else 0.
uint32_t signature_hash_kind();
uint32_t schema_checker_kind();

// The settings step of start-up, in the program's order: the built-in
// values (e-declaration values only where the early step has not set them),
// then "param.mem" (written when missing), "paramedek.mem" again, the
// retired PARAM_DRK and PARAM_CAL released, "param_p.mem", "param_ppk.mem"
// (when present), "param_r.mem", "param_zu.mem", "tab_rycz.mem" (each
// written when missing), "parksg.mem" and "olparam.mem" (when present).
// A start-up password an older "param.mem" kept in clear is replaced by its
// hash and the file written again.
Status settings_startup(VarStore& store, const std::filesystem::path& folder, int program_version = kProgramVersion);

// ---- the start-up password (PARAM_HAS), kept only as a salted hash ----

// True when no start-up password is set.
bool start_password_empty(const VarStore& store);
// Sets the password from the typed text (upper-cased and trimmed by the
// caller's field); an empty text removes the password.
Status start_password_set(VarStore& store, std::string_view typed);
// True when the typed text is the start-up password.
bool start_password_matches(const VarStore& store, std::string_view typed);

// ---- the built-in sets per tax year -------------------------------------

// What the restore routines need from the screens; each member may be left
// empty when the caller has no screen (a test, an import).
struct SettingsUi {
    // MENUEX: a light-bar choice of `items` with its top left corner at
    // (top, left); the chosen item's number from 1, 0 after Esc.
    std::function<int(int top, int left, const std::vector<std::string>& items)> menuex;
    // TNESC: a yes/no question; true for yes.
    std::function<bool(std::string_view question)> ask;
    // USTAWKWOTEWOLNAWFIRMACH: copies the tax-free amount into every owner.
    std::function<void()> set_tax_free_amount_in_companies;
    // DOSTEPEX: opens a table exclusively, waiting with the program's
    // notice while another workstation has it open.  Empty: one attempt.
    std::function<Result<std::unique_ptr<dbf::Table>>(const std::filesystem::path& file, std::string_view alias)>
        open_exclusive;
    // BLOKADA: waits for the table lock with the program's notice; false
    // when the user gives up.  Empty: one attempt.
    std::function<bool(dbf::Table& table, std::string_view alias)> lock_table;
};

// Where the restore routines work.
struct SettingsContext {
    VarStore& store;
    std::filesystem::path folder;  // the year's data folder
    SettingsUi ui;
    // The caller's open tables, for the table restores called with false.
    dbf::Workspace* workspace = nullptr;
};

// The year whose set to use: PARAM_ROK when that year has a set, else the
// user's choice among the years that have one (at row 20 less their number,
// column 45); "" after Esc.
std::string DOMPARROK(const SettingsContext& ctx);

enum class RestoreOutcome {
    Restored,
    NoSet,     // an empty year, or one without a built-in set: nothing done
    NotInSet,  // the year's set has no values for this group: nothing done
};

// Table restores: every row of the table is deleted under a table lock and
// the set's rows appended.  With `open_itself` the routine opens the table
// exclusively and closes it; otherwise the caller has it open in
// ctx.workspace under its alias.  A failure part-way puts the old rows back.
Result<RestoreOutcome> DOMPARPRZYWROC_TABDOCH(const SettingsContext& ctx, bool open_itself, std::string_view year);
Result<RestoreOutcome> DOMPARPRZYWROC_TABDOCHUKS(const SettingsContext& ctx, bool open_itself, std::string_view year);
// Also empties the pay-tax cache PARAM_PPLA_TAB, so the next lookup reads
// the restored table.
Result<RestoreOutcome> DOMPARPRZYWROC_TABPLA(const SettingsContext& ctx, bool open_itself, std::string_view year);
// Each row with DEL "+".
Result<RestoreOutcome> DOMPARPRZYWROC_TABVATUE(const SettingsContext& ctx, bool open_itself, std::string_view year);

// The ten flat-rate rates and labels; "tab_rycz.mem" written.  A slot the
// set lacks gets rate 0 and a blank label.  With `entry_copies` also the
// open screen's copies ZSTAW_<slot> (the rate times 100) and ZSTAW_O<slot>.
Result<RestoreOutcome> DOMPARPRZYWROC_TABRYCZ(const SettingsContext& ctx, bool entry_copies, std::string_view year);

// PARAM_KW, PARAM_KWD, PARAM_KW2; "param.mem" written; then the question
// whether to copy the amount into every company.  With `entry_copies` also
// ZPARAM_KW, ZPARAM_KWD and ZPARAM_KW2.
Result<RestoreOutcome> DOMPARPRZYWROC_PARAM(const SettingsContext& ctx, bool entry_copies, std::string_view year);

// The 24 payroll values of the set (PARAP_) and PARPK_SZ, PARPK_SP;
// "param_p.mem" and "param_ppk.mem" written.  The flag is unused.
Result<RestoreOutcome> DOMPARPRZYWROC_PARAM_P(const SettingsContext& ctx, bool flag, std::string_view year);

// PARAP_FRP, PARAP_RK1 ... PARAP_RS3 and PARAP_RPZ; "param_p.mem" written.
// The flag is unused.
Result<RestoreOutcome> DOMPARPRZYWROC_PARAM_PRYCZ(const SettingsContext& ctx, bool flag, std::string_view year);

// ---- the pay-tax table (TAB_PLA) as payroll reads it --------------------

// PARAM_PPLA_WCZYTAJTAB: fills the cache PARAM_PPLA_TAB of the store with the
// table's live rows in date order, each a record with lower-case field names
// ("dataod", "podatek", "odlicz", "obnizzus", "aktuks", "aktpterm").  The
// table is opened shared and read-only for the moment of the reading; a
// folder without the table gives an empty cache.
Status PARAM_PPLA_WCZYTAJTAB(VarStore& store, const std::filesystem::path& folder);
// PARAM_PPLA_PARAM: the value of the field `name` (lower case) of the latest
// row dated on or before `date`, or nil when no row is; the cache is filled
// first when it is empty.
Result<Value> PARAM_PPLA_PARAM(VarStore& store, const std::filesystem::path& folder, std::string_view name,
                               const Date& date);
// Empties the cache, so the next lookup reads the table again.
void pay_tax_cache_clear(VarStore& store);

// The question DOMPARPRZYWROC_PARAM asks, as the program words it.
inline constexpr std::string_view kAskTaxFreeAllCompanies = "Czy przypsać kwotę wolną do wszysztkich firm? (T/N)";

}  // namespace tvx::data
