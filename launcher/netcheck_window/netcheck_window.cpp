/*
 * Builds the dialog and moves it between its correct, incorrect and repaired states. The first
 * show event runs the check, whose report fills the findings list and decides the icon, the text
 * and whether the repair button is offered. That button calls the repair passed to the
 * constructor, then either shows the repaired state or reports the failure and checks again. Each
 * of these changes goes through show_state, which keeps icon, text, button and m_success in step.
 */
#include "netcheck_window/netcheck_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace tvx::netcheck {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

NetCheckWindow::NetCheckWindow(std::function<Report()> check, std::function<bool()> repair, QWidget* parent)
    : QDialog(parent), m_check(std::move(check)), m_repair(std::move(repair)) {
    setWindowTitle(QString::fromUtf8("Weryfikacja ustawień sieci"));
    // The default box is modal: it returns only once the user has closed it, so in repair_clicked
    // the new check starts after that.
    error_box = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
    m_icon = new QLabel(this);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_findings = new QPlainTextEdit(this);
    m_findings->setReadOnly(true);
    m_fix = new QPushButton(QString::fromUtf8("Popraw konfigurację"), this);
    auto* quit = new QPushButton(QString::fromUtf8("Zakończ"), this);
    connect(m_fix, &QPushButton::clicked, this, [this] { repair_clicked(); });
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);
    auto* top = new QHBoxLayout;
    top->addWidget(m_icon);
    top->addWidget(m_text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_fix);
    buttons->addWidget(quit);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(m_findings, 1);
    all->addLayout(buttons);
    resize(720, 360);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // rect() already has the size set by resize. On a free area of 1920x1080 at (0,0) the
        // centres are (959,539) and (359,179), so the window goes to (600,360).
        move(area.center() - rect().center());
    }
}

void NetCheckWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Show events can come again, for instance after hiding and showing the window; the flag keeps
    // them from repeating the check and overwriting a repaired state.
    if (!m_checked) run_check();
}

void NetCheckWindow::show_state(bool success, const QString& text, bool repair) {
    m_success = success;
    const QStyle::StandardPixmap icon = success ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical;
    m_icon->setPixmap(style()->standardIcon(icon).pixmap(48, 48));
    m_text->setText(text);
    m_fix->setVisible(repair);
}

void NetCheckWindow::run_check() {
    m_checked = true;
    const Report r = m_check();
    QString lines;
    for (const Finding& f : r.findings) lines += q(finding_line(f)) + "\n";
    m_findings->setPlainText(lines);
    if (r.ok()) show_state(true, QString::fromUtf8("Konfiguracja jest poprawna."), false);
    else
        show_state(
            false,
            QString::fromUtf8("Konfiguracja sieci nie jest poprawna.\nKliknij przycisk \"Popraw konfiguracje\"."),
            true);
}

void NetCheckWindow::repair_clicked() {
    // An empty m_repair counts as a failed repair. After success the check is not repeated, so the
    // findings stay those of the last one.
    if (m_repair && m_repair()) {
        show_state(
            true,
            QString::fromUtf8("Konfiguracja została poprawiona.\nZmiany zostaną aktywowane po restarcie systemu."),
            false);
        return;
    }
    error_box(QString::fromUtf8("Nie udało się poprawić konfiguracji!"));
    // A failed repair may still have changed something, so the state is read anew, not assumed.
    run_check();
}

QString NetCheckWindow::text() const { return m_text->text(); }
QString NetCheckWindow::findings() const { return m_findings->toPlainText(); }
// isVisible() would also be false while the window itself is not on screen; isHidden() looks at
// the button alone.
bool NetCheckWindow::repair_shown() const { return !m_fix->isHidden(); }

}  // namespace tvx::netcheck
