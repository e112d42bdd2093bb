/*
 * Checks the text viewer's print key and WYDRUKPROSTY with a callback that stores each printout as
 * title:text. Until install() sets that callback, the viewer does not offer D.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "screen/keys.h"
#include "shell/simple_print.h"

namespace tvx::shell {
namespace {

using screen::K_ESC;
using testing::ShellTest;

class SimplePrintTest : public ShellTest {
protected:
    void TearDown() override {
        // The callback captures this fixture but is kept outside it, so it has to be cleared
        // before the object goes away.
        set_simple_print(nullptr);
        ShellTest::TearDown();
    }
    std::vector<std::string> printed;
    void install() {
        set_simple_print(
            [this](const std::string& text, const std::string& title) { printed.push_back(title + ":" + text); });
    }
};

TEST_F(SimplePrintTest, TheViewerOffersThePrintoutOnlyOnceItIsInstalled) {
    t.then([&] { EXPECT_FALSE(t.find("D - drukuj")); });
    t.keys({'d', K_ESC});
    WYSWIETLTEKST("Linia", 3, 22, "Tytuł");
    EXPECT_FALSE(simple_print_offered());

    install();
    t.then([&] {
        EXPECT_TRUE(
            t.find(polish_letters("Esc - zamknij | D - drukuj | C - kopiuj do schowka | Z - zapisz | ↑/↓ - przewiń")));
    });
    // Either letter case prints, and the viewer stays open after each printout until Esc, hence
    // two equal entries.
    t.keys({'D', 'd', K_ESC});
    WYSWIETLTEKST("Linia 1\nLinia 2", 3, 22, "Tytuł");
    EXPECT_EQ(printed, (std::vector<std::string>{"Tytuł:Linia 1\nLinia 2", "Tytuł:Linia 1\nLinia 2"}));
}

TEST_F(SimplePrintTest, EmptyAndNonTextValuesPrintNothing) {
    // With the callback in place, an empty list can only mean that the value itself was refused.
    install();
    WYDRUKPROSTY(Value(std::string()), "Pusty");
    WYDRUKPROSTY(Value(Decimal(12)), "Liczba");
    WYDRUKPROSTY(Value(), "Nic");
    EXPECT_TRUE(printed.empty());
    WYDRUKPROSTY(Value("Treść"), "Tytuł");
    EXPECT_EQ(printed, (std::vector<std::string>{"Tytuł:Treść"}));
}

}  // namespace
}  // namespace tvx::shell
