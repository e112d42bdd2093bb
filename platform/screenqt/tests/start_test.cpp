// The window as a program opens it: no Qt application exists beforehand,
// and the command line decides.  The tests run in this order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "screenqt/qt_backend.h"

namespace tvx::screen {
namespace {

TEST(WindowStart, WithoutAGraphicDisplayTheProgramGetsAnError) {
    const char* saved = std::getenv("QT_QPA_PLATFORM");
    std::string platform = saved ? saved : "offscreen";
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    auto backend = make_qt_backend();
    ASSERT_FALSE(backend);
    EXPECT_EQ(backend.error().code, static_cast<int>(WindowErr::NoDisplay));
    EXPECT_NE(backend.error().message.find("//GTWVT"), std::string::npos);
    ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
}

TEST(WindowStart, TheCommandLineChoosesTheWindowInAnyLetterCase) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::vector<std::string> window{"STANOWISKO1", "//gtwvt"};
    const std::vector<std::string> terminal{"//PELNYEKRAN", "GTWVT"};
    EXPECT_TRUE(wants_window(window));
    EXPECT_FALSE(wants_window(terminal));

    auto backend = open_backend(window);
    ASSERT_TRUE(backend) << backend.error().message;
    Screen s(std::move(*backend));
    s.say(0, 0, "Zażółć gęślą jaźń");
    EXPECT_EQ(s.inkey(30), 0);  // the wait runs the window's events and times out
    EXPECT_TRUE(s.has_colour());
}

}  // namespace
}  // namespace tvx::screen
