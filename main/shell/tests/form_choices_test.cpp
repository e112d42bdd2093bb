// The choices the declaration and register screens share.
#include "month_fixture.h"

#include "screen/keys.h"
#include "shell/form_choices.h"

namespace tvx::shell {
namespace {

using namespace screen;
using testing::add_row;

class FormChoicesTest : public testing::MonthTest {
protected:
    bool on_screen(std::string_view text) { return t.find(text).has_value(); }
};

TEST_F(FormChoicesTest, PaperKindFieldsAndTheEmptyRegisterPicker) {
    EXPECT_TRUE(WKART2(5, 10));
    EXPECT_TRUE(on_screen("Wpisz: K-dekl.na czystych kartkach, F-dekl.na formularzu, R-raport"));
    PAPIER.set("R");
    EXPECT_TRUE(VKART2(5, 10));
    // The letter itself stands in column 10 and the check draws the rest of the word from column
    // 11, padded to eight cells so that it covers the longer "ormularz".
    EXPECT_EQ(t.at(5, 11, 8), "aport   ");
    // This check turns down "R", which VKART2 has just accepted.
    EXPECT_FALSE(VKART(5, 10));
    PAPIER.set("F");
    EXPECT_TRUE(VKARTV(5, 10));
    EXPECT_EQ(t.at(5, 11, 8), "ormularz");

    // A catalogue without the company's registers: the notice, then as Esc.
    add_row("KAT_SPR", {{"DEL", "+"}, {"FIRMA", "  2"}, {"SYMB_REJ", "01"}, {"OPIS", "INNA FIRMA"}});
    auto reg = tables::open_table("KAT_SPR");
    bool told = false;
    t.then([&] { told = on_screen(" Brak zdefiniowanych rejestrów "); });
    // Enter only closes the notice; the picker then answers with K_ESC, so its caller needs no
    // separate case for an empty catalogue.
    t.key(K_ENTER);
    EXPECT_EQ(KAT_REJ_(*reg), K_ESC);
    EXPECT_TRUE(told);

    // Down and Enter take the second choice, "F"; Esc gives an empty string.
    t.keys({K_DOWN, K_ENTER});
    EXPECT_EQ(MENUDEKLARACJADRUK(10, true), "F");
    t.keys({K_ESC});
    EXPECT_EQ(MENUDEKLARACJADRUK(10, true), "");
}

}  // namespace
}  // namespace tvx::shell
