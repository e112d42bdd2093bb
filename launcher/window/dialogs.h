// The backup dialog (TFormBackup), the restore window and the progress window
// (TFormProgres) of the launcher.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "rizuzi/backup.h"

class QCheckBox;
class QEventLoop;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QTreeWidget;

namespace tvx::rizuzi {

class BackupDialog : public QDialog {
public:
    explicit BackupDialog(const QString& folder, QWidget* parent = nullptr);
    QString folder() const;
    BackupKind kind() const;
    // The password when "Zabezpiecz hasłem" is checked, else empty.
    std::string password() const;
    QCheckBox* password_box() const { return m_protect; }
    QLineEdit* password_field() const { return m_password; }

private:
    QLineEdit* m_folder;
    QRadioButton* m_data;
    QRadioButton* m_full;
    QCheckBox* m_protect;
    QLineEdit* m_password;
};

class ProgressWindow : public QDialog {
public:
    explicit ProgressWindow(QWidget* parent = nullptr);
    void set_percent(int percent);

private:
    QProgressBar* m_bar;
};

// Runs `work` in a thread of its own while the progress window shows its
// reports; the window thread keeps painting meanwhile.
template <class R>
R with_progress(QWidget* parent, const std::function<R(const Progress&)>& work);

class RestoreDialog : public QDialog {
public:
    RestoreDialog(const QString& folder, const LauncherEnv& env, QWidget* parent = nullptr);
    // The chosen copy, once "Przywróć zaznaczoną kopię" was pressed.
    std::optional<BackupInfo> chosen() const { return m_chosen; }
    QString folder() const;

private:
    void fill();

    const LauncherEnv& m_env;
    QLineEdit* m_folder;
    QTreeWidget* m_list;
    std::vector<BackupInfo> m_backups;
    std::optional<BackupInfo> m_chosen;
};

}  // namespace tvx::rizuzi

#include "window/dialogs_impl.h"
