// The window of netcheck on the offscreen platform: its states after the
// check, a repair that works and one that fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "netcheck_window/netcheck_window.h"

namespace tvx::netcheck {
namespace {

// A report with one finding. The fields are the name, the value found, the value required and the
// verdict, as the "[BŁĄD]" line expected below shows; with ok true the found and required values
// are equal.
Report report(bool ok) {
    Report r;
    r.folder = "/srv/dane";
    r.findings.push_back({"SMB: cache", ok ? "cache=none" : "cache=strict", "cache=none", ok});
    return r;
}

TEST(NetCheckWindow, StatesOfTheCheckAndTheRepair) {
    // The window's callbacks capture both flags by reference, so changing a flag here changes what
    // the same window gets next.
    bool ok = true, repaired = false;
    std::vector<QString> errors;
    NetCheckWindow w([&] { return report(ok); }, [&] { return repaired; });
    // The default box would wait for a click and hang the test.
    w.error_box = [&](const QString& t) { errors.push_back(t); };
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Weryfikacja ustawień sieci"));
    // Showing the window is what starts the first check; the test does not call it.
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.text(), QString::fromUtf8("Konfiguracja jest poprawna."));
    EXPECT_TRUE(w.success_icon());
    EXPECT_FALSE(w.repair_shown());
    EXPECT_TRUE(w.findings().contains("cache=none"));

    ok = false;
    // The window runs the check by itself just once, so the second check is called directly.
    w.run_check();
    EXPECT_EQ(w.text(),
              QString::fromUtf8("Konfiguracja sieci nie jest poprawna.\nKliknij przycisk \"Popraw konfiguracje\"."));
    EXPECT_FALSE(w.success_icon());
    EXPECT_TRUE(w.repair_shown());
    EXPECT_TRUE(w.findings().contains(QString::fromUtf8("[BŁĄD] SMB: cache: jest cache=strict; wymagane: cache=none")))
        << w.findings().toStdString();

    w.repair_clicked();
    // ASSERT, not EXPECT: the next line reads errors[0], which must exist.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QString::fromUtf8("Nie udało się poprawić konfiguracji!"));
    EXPECT_TRUE(w.repair_shown()) << "back in the incorrect state";

    repaired = true;
    w.repair_clicked();
    EXPECT_EQ(w.text(),
              QString::fromUtf8("Konfiguracja została poprawiona.\nZmiany zostaną aktywowane po restarcie systemu."));
    EXPECT_TRUE(w.success_icon());
    EXPECT_FALSE(w.repair_shown());
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace tvx::netcheck

int main(int argc, char** argv) {
    // QApplication picks its platform when constructed, so the variable is set before it; a
    // platform chosen by the caller is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
