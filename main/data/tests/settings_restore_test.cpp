#include <gtest/gtest.h>

#include <map>

#include "base/codec.h"
#include "base/files.h"
#include "base/memfile.h"
#include "data/settings.h"
#include "data/settings_error.h"
#include "settings_fixture.h"

using namespace tvx;
using namespace tvx::data;
namespace fs = std::filesystem;

namespace {

using Fixture = test::RestoreFixture;
using test::set_of;
using test::ymd;

// The variables of a settings file (none when it cannot be read).
MemVars vars_of(const fs::path& file) {
    // EXPECT rather than ASSERT, because a fatal check cannot be used in a function that returns a
    // value; the empty result lets the test go on.
    auto vars = read_mem_file(file);
    EXPECT_TRUE(vars.ok()) << file;
    return vars.ok() ? *vars : MemVars{};
}

}  // namespace

TEST(DOMPARROK, AsksForAYearWhenTheTaxYearHasNoSet) {
    Fixture fx;
    std::vector<std::string> items;
    int row = 0, col = 0;
    int pick = 2;
    // The menu captures `pick` by reference, so changing the variable later changes the answer
    // without a new callback.
    fx.ctx.ui.menuex = [&](int r, int c, const std::vector<std::string>& it) {
        items = it;
        row = r;
        col = c;
        return pick;
    };
    // There is no set for 2024, so the menu is shown. Its answer counts from 1: 2 out of 2020,
    // 2021, 2022 gives "2021", and 0 gives an empty year.
    fx.store.set("PARAM_ROK", "2024");
    EXPECT_EQ(DOMPARROK(fx.ctx), "2021");
    EXPECT_EQ(items, (std::vector<std::string>{"2020", "2021", "2022"}));
    EXPECT_EQ(row, 17);
    EXPECT_EQ(col, 45);

    pick = 0;  // Esc
    EXPECT_EQ(DOMPARROK(fx.ctx), "");

    // Emptied so that a menu call for 2022 would show up as a filled list.
    items.clear();
    fx.store.set("PARAM_ROK", "2022");
    EXPECT_EQ(DOMPARROK(fx.ctx), "2022");
    EXPECT_TRUE(items.empty()) << "no question when the tax year has a set";
}

TEST(SettingsRestore, EmptyOrUnknownYearDoesNothing) {
    Fixture fx;
    // A year of blanks counts as no year, just like the empty text.
    for (const char* year : {"", "    ", "2024", "1999"}) {
        EXPECT_EQ(*DOMPARPRZYWROC_PARAM(fx.ctx, true, year), RestoreOutcome::NoSet) << year;
        EXPECT_EQ(*DOMPARPRZYWROC_PARAM_P(fx.ctx, true, year), RestoreOutcome::NoSet) << year;
        EXPECT_EQ(*DOMPARPRZYWROC_PARAM_PRYCZ(fx.ctx, true, year), RestoreOutcome::NoSet) << year;
        EXPECT_EQ(*DOMPARPRZYWROC_TABRYCZ(fx.ctx, true, year), RestoreOutcome::NoSet) << year;
    }
    EXPECT_TRUE(fs::is_empty(fx.dir.path()));
    EXPECT_TRUE(fx.asked.empty());
}

TEST(SettingsRestore, PayrollGivesExactlyTheSet) {
    Fixture fx;
    fx.store.set("PARAP_PUW", Decimal(5));  // not in the set
    // Puts -1 into the payroll variables known to the set, so that a value left alone by the
    // restore cannot pass for a restored one. The set's keys are lower case, the store's names
    // upper case.
    for (const auto& [key, value] : set_of("2022")) {
        std::string name = key;
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name.starts_with("PARAP_") || name.starts_with("PARPK_")) fx.store.set(name, Decimal(-1));
    }
    // Comes after the loop, which would otherwise overwrite it with -1.
    fx.store.set("PARAP_FRP", Decimal(1));  // belongs to the flat-rate screen
    ASSERT_EQ(*DOMPARPRZYWROC_PARAM_P(fx.ctx, false, "2022"), RestoreOutcome::Restored);

    // Counts only the file's values that equal the set's. PARAP_RPZ still at -1 does not count,
    // since the set has 50, so the total is that of the values really restored.
    int parap = 0, parpk = 0;
    for (const auto& [name, value] : vars_of(fx.dir / "param_p.mem")) {
        std::string key = name;
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (set_of("2022").has(key) && value == set_of("2022").get(key)) ++parap;
    }
    for (const auto& [name, value] : vars_of(fx.dir / "param_ppk.mem"))
        if (value == set_of("2022").get(name == "PARPK_SZ" ? "parpk_sz" : "parpk_sp")) ++parpk;
    EXPECT_EQ(parap, 24) << "the 24 payroll values of the set";
    EXPECT_EQ(parpk, 2);
    EXPECT_EQ(fx.store.get("PARAP_PUR").number(), "1.5"_dec);
    EXPECT_EQ(fx.store.get("PARAP_ODL").number(), Decimal(425));
    EXPECT_EQ(fx.store.get("PARAP_RKC").text(), "01R");
    EXPECT_EQ(fx.store.get("PARPK_SP").number(), "1.5"_dec);
    EXPECT_EQ(fx.store.get("PARAP_FRP").number(), Decimal(1)) << "left to the flat-rate restore";
    EXPECT_EQ(fx.store.get("PARAP_RPZ").number(), Decimal(-1)) << "left to the flat-rate restore";
    EXPECT_EQ(fx.store.get("PARAP_PUW").number(), Decimal(5));

    // The flat-rate restore writes to the same param_p.mem as the payroll one, which is why the
    // file is read again below.
    ASSERT_EQ(*DOMPARPRZYWROC_PARAM_PRYCZ(fx.ctx, false, "2022"), RestoreOutcome::Restored);
    EXPECT_EQ(fx.store.get("PARAP_FRP").number(), "6221.04"_dec);
    EXPECT_EQ(fx.store.get("PARAP_RK3").number(), Decimal(300000));
    EXPECT_EQ(fx.store.get("PARAP_RPZ").number(), Decimal(50));
    auto file = vars_of(fx.dir / "param_p.mem");
    // Stays false both when the name is missing from the file and when its value is wrong.
    bool has_frp = false;
    for (const auto& [name, value] : file)
        if (name == "PARAP_FRP") has_frp = value.number() == "6221.04"_dec;
    EXPECT_TRUE(has_frp);
}

// Here the year does have a set, only without these two groups, so the outcome is NotInSet and not
// NoSet.
TEST(SettingsRestore, YearWithoutTheGroupChangesNothing) {
    Fixture fx;
    for (const char* year : {"2020", "2021"}) {
        EXPECT_EQ(*DOMPARPRZYWROC_PARAM_P(fx.ctx, false, year), RestoreOutcome::NotInSet);
        EXPECT_EQ(*DOMPARPRZYWROC_PARAM_PRYCZ(fx.ctx, false, year), RestoreOutcome::NotInSet);
    }
    EXPECT_TRUE(fs::is_empty(fx.dir.path()));
}

TEST(SettingsRestore, TaxFreeAmountAndTheQuestion) {
    Fixture fx;
    // Answering no stops only the copy into the companies; the variables are still restored and
    // saved.
    fx.answer = false;
    ASSERT_EQ(*DOMPARPRZYWROC_PARAM(fx.ctx, false, "2021"), RestoreOutcome::Restored);
    EXPECT_EQ(fx.store.get("PARAM_KW").number(), "525.12"_dec);
    EXPECT_EQ(fx.store.get("PARAM_KWD").date(), ymd(2019, 10, 1));
    EXPECT_EQ(fx.store.get("PARAM_KW2").number(), "525.12"_dec);
    // Called with false, the restore creates no ZPARAM_ copies. The call with true further down
    // must fill them as well.
    EXPECT_FALSE(fx.store.has("ZPARAM_KW"));
    ASSERT_EQ(fx.asked.size(), 1u);
    EXPECT_EQ(fx.asked[0], "Czy przypsać kwotę wolną do wszysztkich firm? (T/N)");
    EXPECT_EQ(fx.propagated, 0);
    // Keyed by name, so the order of the variables in the file does not matter.
    std::map<std::string, Value> file;
    for (const auto& [n, v] : vars_of(fx.dir / "param.mem")) file[n] = v;
    EXPECT_EQ(file["PARAM_KW"].number(), "525.12"_dec);
    EXPECT_EQ(file["PARAM_KWD"].date(), ymd(2019, 10, 1));
    EXPECT_TRUE(file.count("PARAM_EDKA")) << "param.mem holds every PARAM_ variable";

    // The counter starts from 0 and the earlier no left it there, so 1 means exactly one copy,
    // made after this yes.
    fx.answer = true;
    ASSERT_EQ(*DOMPARPRZYWROC_PARAM(fx.ctx, true, "2022"), RestoreOutcome::Restored);
    EXPECT_EQ(fx.propagated, 1);
    EXPECT_EQ(fx.store.get("PARAM_KW").number(), Decimal(5100));
    EXPECT_EQ(fx.store.get("ZPARAM_KWD").date(), ymd(2022, 6, 1));
    EXPECT_EQ(fx.store.get("ZPARAM_KW2").number(), Decimal(3600));
}

TEST(SettingsRestore, FlatRateSlotsGiveExactlyTheSet) {
    Fixture fx;
    ASSERT_EQ(*DOMPARPRZYWROC_TABRYCZ(fx.ctx, true, "2020"), RestoreOutcome::Restored);
    // One expected slot: the ending shared by the STAW_, STAW_O and ZSTAW_ names, the rate as a
    // fraction, and the label before padding. A slot without a rate is expected as 0 with a label
    // of blanks.
    struct Slot {
        const char* slot;
        const char* rate;
        const char* label;
    };
    const Slot want2020[] = {
        {"HAND", "0.03", "Handel"},
        {"PROD", "0.055", "Produkcja"},
        {"USLU", "0.085", "Usługi"},
        {"RY20", "0.20", "Wolne zawody"},
        {"RY17", "0.17", "Inne usługi"},
        {"RY10", "0.10", "Prawa majątkowe"},
        {"RK07", "0.125", "Wynajem pow.100000zł"},
        {"RK08", "0.02", "Art. 6 ust. 1d"},
        {"RK09", "0", ""},
        {"RK10", "0", ""},
    };
    std::map<std::string, Value> file;
    for (const auto& [n, v] : vars_of(fx.dir / "tab_rycz.mem")) file[n] = v;
    for (const auto& s : want2020) {
        // Labels are padded to 24 characters, not bytes: "Usługi" has 6 characters in 7 bytes and
        // gets 18 spaces. Counting bytes would leave it one space short.
        std::string label = s.label;
        while (utf8::length(label) < 24) label += ' ';
        std::string slot = s.slot;
        EXPECT_EQ(fx.store.get("STAW_" + slot).number(), *Decimal::parse(s.rate)) << slot;
        EXPECT_EQ(fx.store.get("STAW_O" + slot).text(), label) << slot;
        EXPECT_EQ(file["STAW_" + slot], fx.store.get("STAW_" + slot)) << slot;
        EXPECT_EQ(file["STAW_O" + slot], fx.store.get("STAW_O" + slot)) << slot;
        // The ZSTAW_ copy holds a percentage: 0.055 in STAW_PROD becomes 5.5 in ZSTAW_PROD.
        EXPECT_EQ(fx.store.get("ZSTAW_" + slot).number(), *Decimal::parse(s.rate) * Decimal(100)) << slot;
    }
    EXPECT_TRUE(file.count("STAW_K08W")) << "the file holds every STAW_ value";

    // Restoring 2022 over the 2020 values shows that the slots are replaced, whatever the earlier
    // year left in them.
    ASSERT_EQ(*DOMPARPRZYWROC_TABRYCZ(fx.ctx, false, "2022"), RestoreOutcome::Restored);
    for (const auto& [key, value] : set_of("2022")) {
        if (!key.starts_with("staw_")) continue;
        std::string name = key;
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(fx.store.get(name), value) << name;
    }
}
