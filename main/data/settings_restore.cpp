// Restoring a tax year's built-in set into the settings variables.
#include <algorithm>
#include <array>

#include "data/settings.h"
#include "data/settings_error.h"
#include "data/settings_internal.h"

namespace tvx::data {

namespace {

// The fixed revenue columns of the flat-rate record; which activity and rate
// each carries is data of the set.
constexpr std::array<std::string_view, 10> kRateSlots = {"HAND", "PROD", "USLU", "RY20", "RY17",
                                                         "RY10", "RK07", "RK08", "RK09", "RK10"};
constexpr size_t kLabelWidth = 24;

// The flat-rate owners' health-contribution values; the rest of the set's
// payroll list belongs to the general payroll screen.
constexpr std::array<std::string_view, 8> kFlatRateHealth = {"parap_frp", "parap_rk1", "parap_rs1", "parap_rk2",
                                                             "parap_rs2", "parap_rk3", "parap_rs3", "parap_rpz"};

// Divides the parap_ keys between two restorers: DOMPARPRZYWROC_PARAM_P skips these and
// DOMPARPRZYWROC_PARAM_PRYCZ takes only these. The comparison is exact, so keys must be in lower
// case.
bool is_flat_rate_health(std::string_view key) {
    return std::find(kFlatRateHealth.begin(), kFlatRateHealth.end(), key) != kFlatRateHealth.end();
}

// Sets each variable named by a key of the set (the key in upper case).
void assign(VarStore& store, const Record& set, const std::vector<std::string>& keys, bool entry_copies) {
    // Callers pass only keys found in the set. With entry_copies, param_kw sets both PARAM_KW and
    // ZPARAM_KW to the same value.
    for (const auto& key : keys) {
        std::string name = upper_ascii(key);
        store.set(name, set.get(key));
        if (entry_copies) store.set("Z" + name, set.get(key));
    }
}

// Drops the keys the set lacks, so a year with fewer values leaves the other variables as they
// are. An empty result lets the caller report NotInSet.
std::vector<std::string> present_keys(const Record& set, std::initializer_list<std::string_view> keys) {
    std::vector<std::string> out;
    for (auto k : keys)
        if (set.has(k)) out.emplace_back(k);
    return out;
}

}  // namespace

// The pointer leads into the static record behind DOMYSLNEPARAMETRY(), so callers can hold it but
// do not own it.
const Record* year_set(std::string_view year) {
    std::string y = trim_blanks(year);
    if (y.empty()) return nullptr;
    const Value& v = DOMYSLNEPARAMETRY().get(y);
    return v.is_record() ? &v.record() : nullptr;
}

// Settles which year to restore: PARAM_ROK if it has a set, otherwise the user's choice from a
// menu. An empty string means no year, and a restorer given it answers NoSet.
std::string DOMPARROK(const SettingsContext& ctx) {
    std::string rok = trim_blanks(ctx.store.get("PARAM_ROK").text());
    if (year_set(rok)) return rok;
    std::vector<std::string> years;
    for (const auto& [year, set] : DOMYSLNEPARAMETRY()) years.push_back(year);
    // Sorting as text is also sorting by number, because the reader accepts only four-digit years.
    std::sort(years.begin(), years.end());
    if (!ctx.ui.menuex || years.empty()) return "";
    // The first argument falls by one for each year, 17 for three of them. The answer counts from
    // 1, and one outside the list is treated as no choice.
    int pick = ctx.ui.menuex(20 - static_cast<int>(years.size()), 45, years);
    if (pick < 1 || static_cast<size_t>(pick) > years.size()) return "";
    return years[static_cast<size_t>(pick) - 1];
}

Result<RestoreOutcome> DOMPARPRZYWROC_TABRYCZ(const SettingsContext& ctx, bool entry_copies, std::string_view year) {
    const Record* set = year_set(year);
    if (!set) return RestoreOutcome::NoSet;
    // One staw_ key is enough to go on, and then all the slots are overwritten; without any, the
    // variables stay untouched.
    bool any = std::any_of(set->begin(), set->end(), [](const auto& item) { return item.first.starts_with("staw_"); });
    if (!any) return RestoreOutcome::NotInSet;
    for (std::string_view slot : kRateSlots) {
        // Slot RY20 gives the keys staw_ry20 for the rate and staw_ory20 for the label.
        std::string rate_key = "staw_" + lower_ascii(slot);
        std::string label_key = "staw_o" + lower_ascii(slot);
        // A slot the year did not have is shown empty rather than keeping
        // another year's activity.
        Value rate = set->has(rate_key) ? set->get(rate_key) : Value(Decimal(0));
        Value label = set->has(label_key) ? set->get(label_key) : Value(std::string(kLabelWidth, ' '));
        std::string name(slot);
        if (entry_copies) {
            // The Z copy holds the rate times 100, so 0.17 becomes 17. The copies are made before
            // the moves below, which give up rate and label.
            ctx.store.set("ZSTAW_" + name, rate.number() * Decimal(100));
            ctx.store.set("ZSTAW_O" + name, label);
        }
        ctx.store.set("STAW_" + name, std::move(rate));
        ctx.store.set("STAW_O" + name, std::move(label));
    }
    // Runs after all the slots are set. If saving fails, the error is returned but the variables
    // keep their new values.
    TRYV(settings_save(ctx.store, ctx.folder, kTabRyczMem));
    return RestoreOutcome::Restored;
}

Result<RestoreOutcome> DOMPARPRZYWROC_PARAM(const SettingsContext& ctx, bool entry_copies, std::string_view year) {
    const Record* set = year_set(year);
    if (!set) return RestoreOutcome::NoSet;
    auto keys = present_keys(*set, {"param_kw", "param_kwd", "param_kw2"});
    if (keys.empty()) return RestoreOutcome::NotInSet;
    assign(ctx.store, *set, keys, entry_copies);
    TRYV(settings_save(ctx.store, ctx.folder, kParamMem));
    // Reached only once the file is saved. Without the ask callback there is no question, and the
    // outcome is Restored whatever the answer.
    if (ctx.ui.ask && ctx.ui.ask(kAskTaxFreeAllCompanies) && ctx.ui.set_tax_free_amount_in_companies)
        ctx.ui.set_tax_free_amount_in_companies();
    return RestoreOutcome::Restored;
}

// Makes no Z copies, whatever the caller passes for the flag.
Result<RestoreOutcome> DOMPARPRZYWROC_PARAM_P(const SettingsContext& ctx, bool, std::string_view year) {
    const Record* set = year_set(year);
    if (!set) return RestoreOutcome::NoSet;
    std::vector<std::string> keys;
    for (const auto& [key, value] : *set)
        if ((key.starts_with("parap_") || key.starts_with("parpk_")) && !is_flat_rate_health(key)) keys.push_back(key);
    if (keys.empty()) return RestoreOutcome::NotInSet;
    assign(ctx.store, *set, keys, false);
    // The keys fall under two masks, PARAP_* and PARPK_*, so two files are written; if the first
    // save fails, the second is not tried.
    TRYV(settings_save(ctx.store, ctx.folder, kParamPMem));
    TRYV(settings_save(ctx.store, ctx.folder, kParamPpkMem));
    return RestoreOutcome::Restored;
}

// Takes the keys that DOMPARPRZYWROC_PARAM_P leaves out. They all begin with parap_, so saving one
// file is enough.
Result<RestoreOutcome> DOMPARPRZYWROC_PARAM_PRYCZ(const SettingsContext& ctx, bool, std::string_view year) {
    const Record* set = year_set(year);
    if (!set) return RestoreOutcome::NoSet;
    std::vector<std::string> keys;
    for (auto key : kFlatRateHealth)
        if (set->has(key)) keys.emplace_back(key);
    if (keys.empty()) return RestoreOutcome::NotInSet;
    assign(ctx.store, *set, keys, false);
    TRYV(settings_save(ctx.store, ctx.folder, kParamPMem));
    return RestoreOutcome::Restored;
}

}  // namespace tvx::data
