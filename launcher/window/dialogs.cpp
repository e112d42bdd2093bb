/*
 * Builds the launcher's modal windows for making a copy, choosing one to restore and watching
 * progress. The dialogs only collect choices: the caller runs exec() and, once it is accepted,
 * reads the folder, kind, password or chosen copy through the getters. The restore dialog keeps
 * its list in step with the folder field, while the progress window has no buttons and is driven
 * from outside through set_percent().
 */
#include "window/dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tvx::rizuzi {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A folder field with a button that opens the folder dialog.
QWidget* folder_row(QLineEdit* field, QWidget* parent) {
    // The layout moves the field into this row, so the row owns it from here on, whatever parent
    // it was created with.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field, 1);
    auto* browse = new QToolButton(row);
    browse->setText("...");
    QObject::connect(browse, &QToolButton::clicked, row, [field, row] {
        QString dir = QFileDialog::getExistingDirectory(row, QString(), field->text());
        // A cancelled folder dialog returns an empty string; the typed folder then stays.
        if (!dir.isEmpty()) field->setText(dir);
    });
    layout->addWidget(browse);
    return row;
}

}  // namespace

BackupDialog::BackupDialog(const QString& folder, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Archiwizacja danych");
    auto* layout = new QVBoxLayout(this);

    auto* where = new QGroupBox("Folder zapisu kopii", this);
    auto* where_layout = new QVBoxLayout(where);
    m_folder = new QLineEdit(folder, where);
    where_layout->addWidget(folder_row(m_folder, where));
    layout->addWidget(where);

    auto* kind = new QGroupBox("Rodzaj archiwizacji", this);
    auto* kind_layout = new QVBoxLayout(kind);
    m_data = new QRadioButton("Dane", kind);
    m_full = new QRadioButton("Dane + program", kind);
    m_data->setChecked(true);
    kind_layout->addWidget(m_data);
    kind_layout->addWidget(m_full);
    layout->addWidget(kind);

    auto* options = new QGroupBox("Opcje", this);
    auto* options_layout = new QFormLayout(options);
    m_protect = new QCheckBox("Zabezpiecz hasłem", options);
    m_password = new QLineEdit(options);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setEnabled(false);
    options_layout->addRow(m_protect);
    options_layout->addRow("Hasło:", m_password);
    layout->addWidget(options);
    // CheckBoxHasloChange
    connect(m_protect, &QCheckBox::toggled, this, [this](bool on) {
        m_password->setEnabled(on);
        // Unchecking also wipes the text, so checking the box again starts with an empty field.
        if (!on) m_password->clear();
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText("Anuluj");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString BackupDialog::folder() const { return m_folder->text().trimmed(); }

BackupKind BackupDialog::kind() const { return m_full->isChecked() ? BackupKind::DataAndProgram : BackupKind::Data; }

// The check box decides, not the field: an empty result means no protection, and also a checked
// box with nothing typed.
std::string BackupDialog::password() const {
    return m_protect->isChecked() ? m_password->text().toStdString() : std::string{};
}

ProgressWindow::ProgressWindow(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Proszę czekać...", this));
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setMinimumWidth(300);
    layout->addWidget(m_bar);
}

void ProgressWindow::set_percent(int percent) { m_bar->setValue(percent); }

// Keeps a reference to `env`, not a copy, because every refill reads it again; the caller's object
// must outlive the dialog.
RestoreDialog::RestoreDialog(const QString& folder, const LauncherEnv& env, QWidget* parent)
    : QDialog(parent), m_env(env) {
    setWindowTitle("Odtwarzanie danych");
    resize(720, 360);
    auto* layout = new QVBoxLayout(this);
    m_folder = new QLineEdit(folder, this);
    layout->addWidget(folder_row(m_folder, this));
    // Runs on each change of the text, typed or browsed, so a half-typed path is listed too.
    // Nothing changes the text before m_list exists below, which fill() needs.
    connect(m_folder, &QLineEdit::textChanged, this, [this] { fill(); });

    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels(
        {"Data utworzenia", "Wersja programu", "Pełna kopia", "Zabezpieczona hasłem", "Plik kopii"});
    m_list->header()->setStretchLastSection(true);
    layout->addWidget(m_list, 1);

    auto* restore = new QPushButton("Przywróć zaznaczoną kopię", this);
    layout->addWidget(restore);
    connect(restore, &QPushButton::clicked, this, [this] {
        // With no current item, as in an empty list, the index is -1 and the press does nothing;
        // the dialog stays open and m_chosen stays empty.
        int row = m_list->indexOfTopLevelItem(m_list->currentItem());
        if (row < 0 || size_t(row) >= m_backups.size()) return;
        m_chosen = m_backups[size_t(row)];
        accept();
    });
    // The text given to the field's constructor reached no connected slot, so the first listing is
    // made here.
    fill();
}

QString RestoreDialog::folder() const { return m_folder->text().trimmed(); }

// Rows are added in the order of m_backups, so row i shows m_backups[i]; the restore button relies
// on this to map a row back to its copy. Sorting the view would need another way to find it.
void RestoreDialog::fill() {
    m_list->clear();
    m_backups = list_backups(folder().toStdString(), m_env);
    for (const auto& b : m_backups) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, q(b.created));
        item->setText(1, q(b.version));
        item->setText(2, b.full ? "Tak" : "Nie");
        item->setText(3, b.protected_ ? "Tak" : "Nie");
        item->setText(4, q(b.file.filename().string()));
    }
    // Selecting the first row lets the restore button work at once, without a click in the list.
    if (m_list->topLevelItemCount() > 0) m_list->setCurrentItem(m_list->topLevelItem(0));
}

}  // namespace tvx::rizuzi
