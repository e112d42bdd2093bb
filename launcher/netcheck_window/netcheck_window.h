// The window of netcheck, "Weryfikacja ustawień sieci": the result of the
// check with its icon and text, the findings beside what is required, and
// the buttons "Popraw konfigurację" and "Zakończ".  A thin Qt layer over
// launcher/netcheck.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "netcheck/checks.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tvx::netcheck {

class NetCheckWindow : public QDialog {
public:
    // `check` makes the report; `repair` changes the configuration and
    // returns true when all went well.
    NetCheckWindow(std::function<Report()> check, std::function<bool()> repair, QWidget* parent = nullptr);

    // Runs the check and shows its state (the window calls it when shown).
    void run_check();
    // "Popraw konfigurację".
    void repair_clicked();
    // The error box of a failed repair (a test replaces it).
    std::function<void(const QString&)> error_box;

    QString text() const;
    QString findings() const;
    bool repair_shown() const;
    bool success_icon() const { return m_success; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void show_state(bool success, const QString& text, bool repair);

    std::function<Report()> m_check;
    std::function<bool()> m_repair;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QPlainTextEdit* m_findings = nullptr;
    QPushButton* m_fix = nullptr;
    bool m_success = false;
    bool m_checked = false;
};

}  // namespace tvx::netcheck
