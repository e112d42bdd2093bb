/*
 * Checks the two lookups of the settings registry, with no folder or variable store involved: one
 * ties a settings file to the mask of the names it holds, the other applies such a mask to a name.
 * Both tests run over literal tables of cases.
 */
#include "data/settings_registry.h"

#include <gtest/gtest.h>

using namespace tvx::data;

TEST(SettingsRegistry, MasksOfTheFiles) {
    struct Case {
        const char* file;
        const char* mask;
    };
    const Case cases[] = {
        {"param.mem", "PARAM_*"},     {"paramedek.mem", "PARAM_E*"}, {"parksg.mem", "PARAM_KS*"},
        {"param_p.mem", "PARAP_*"},   {"param_ppk.mem", "PARPK_*"},  {"param_r.mem", "PARAR_*"},
        {"param_zu.mem", "PARAZ_*"},  {"param_sp.mem", "PARAS_*"},   {"tab_rycz.mem", "STAW_*"},
        {"olparam.mem", "OLPARAM_*"}, {"kolor.mem", "KINESKOP"},     {"KOLUZYT.mem", "CCC*"},
        {"POLSKA.mem", "POLSKA_*"},   {"archpath.mem", "SCIEZ_AR"},  {"ewid.mem", "EWID_*"},
    };
    // The size check catches a registry entry that has no row here, which the loop alone would
    // miss.
    EXPECT_EQ(settings_files().size(), std::size(cases));
    for (const auto& c : cases) {
        const SettingsFile* f = settings_file(c.file);
        ASSERT_NE(f, nullptr) << c.file;
        EXPECT_EQ(f->file, c.file);
        EXPECT_EQ(f->mask, c.mask);
    }
    // Compares pointers, so both spellings must lead to the very same entry.
    EXPECT_EQ(settings_file("PARAM.MEM"), settings_file("param.mem"));
    EXPECT_EQ(settings_file("koluzyt.mem"), settings_file("KOLUZYT.mem"));
    EXPECT_EQ(settings_file("start"), nullptr);
}

TEST(SettingsRegistry, MaskMatching) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    };
    // A mask must cover the whole name: SCIEZ_AR refuses SCIEZ_ARX. A star may stand for nothing,
    // as CCC* takes CCC, and letter case is ignored on both sides.
    const Case cases[] = {
        {"PARAM_*", "PARAM_ROK", true},   {"PARAM_*", "PARAM_EDKA", true},
        {"PARAM_*", "PARAM_KSLP", true},  {"PARAM_*", "ZPARAM_ROK", false},
        {"PARAM_*", "PARAP_PUR", false},  {"PARAM_E*", "PARAM_EDKA", true},
        {"PARAM_E*", "PARAM_KW", false},  {"PARAM_KS*", "PARAM_KSLP", true},
        {"PARAM_KS*", "PARAM_KW", false}, {"SCIEZ_AR", "SCIEZ_AR", true},
        {"SCIEZ_AR", "SCIEZ_ARX", false}, {"KINESKOP", "kineskop", true},
        {"param_*", "PARAM_HAS", true},   {"CCC*", "CCC", true},
        {"P?RAM_*", "PARAM_X", true},     {"*_AR", "SCIEZ_AR", true},
        {"A*B*C", "AXXBXXC", true},       {"A*B*C", "AXXBXXD", false},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_matches(c.mask, c.name), c.match) << c.mask << " " << c.name;
}
