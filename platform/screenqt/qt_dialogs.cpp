/*
 * Runs Qt's modal save, open and folder dialogs over the owner window and turns what the user
 * picks into UTF-8 paths, leaving the path empty on a cancel. The dialogs share one remembered
 * folder: an accepted choice stores it, and a later dialog starts there unless the caller names a
 * root. A save loops on the same dialog until the name is usable or the user gives up. Each call
 * ends by activating the owner window again.
 */
#include "screenqt/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace tvx::screenqt {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Qt's filter text: the caption with its patterns in brackets ("*.*" lists
// every file, as "*" does for Qt).
QStringList name_filters(const std::vector<FileFilter>& filters) {
    // The order of the request is kept, so a position in this list is also the filter index handed
    // back. {"Pliki XML", "*.xml"} becomes "Pliki XML (*.xml)".
    QStringList out;
    for (const auto& f : filters) {
        const QString pattern = f.pattern.empty() || f.pattern == "*.*" ? QStringLiteral("*") : q(f.pattern);
        const QString caption = q(f.caption);
        // A caption that already shows its pattern in brackets is taken as it is, or the pattern
        // would appear twice.
        out << (caption.contains("(" + q(f.pattern) + ")") && f.pattern != "*.*" ? caption
                                                                                 : caption + " (" + pattern + ")");
    }
    if (out.isEmpty()) out << QStringLiteral("Wszystkie pliki (*)");
    return out;
}

}  // namespace

QString QtDialogs::start_folder() const {
    // The remembered folder may have been removed since the last dialog, so it is checked each
    // time.
    if (!m_folder.isEmpty() && QFileInfo(m_folder).isDir()) return m_folder;
    return QDir::currentPath();
}

void QtDialogs::give_back_focus() {
    // The QPointer turns null when the widget is destroyed, so this covers a lost owner as well as
    // none.
    if (m_owner) m_owner->activateWindow();
}

SaveFileAnswer QtDialogs::save_file(const SaveFileRequest& request) {
    QFileDialog dialog(m_owner, q(request.title), start_folder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The name is completed before it is checked, so the question is ours.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = name_filters(request.filters);
    dialog.setNameFilters(filters);
    if (!request.default_name.empty()) dialog.selectFile(q(request.default_name));
    SaveFileAnswer answer;
    // Running the same dialog object again keeps the user's folder and filter after a refused
    // name.
    for (;;) {
        const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        // indexOf() gives -1 for an unknown filter, which max() turns into the first one. The
        // index is filled in for a cancel too.
        answer.filter_index = std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
        if (!accepted) break;
        const std::string name =
            save_file_name(dialog.selectedFiles().first().toStdString(), request, answer.filter_index);
        const QFileInfo file(q(name));
        // A folder cannot be written as a file, so the dialog simply comes back.
        if (file.isDir()) continue;
        if (request.confirm_overwrite && file.exists()) {
            QMessageBox box(QMessageBox::Question, q(request.title),
                            QStringLiteral("Plik %1 już istnieje.\nCzy zastąpić?").arg(file.fileName()),
                            QMessageBox::Yes | QMessageBox::No, m_owner);
            // Only the labels change; exec() still reports Yes or No.
            box.button(QMessageBox::Yes)->setText(QStringLiteral("Tak"));
            box.button(QMessageBox::No)->setText(QStringLiteral("Nie"));
            box.setDefaultButton(QMessageBox::No);
            if (box.exec() != QMessageBox::Yes) continue;
        }
        answer.path = name;
        // Stored only on success, so a cancel leaves the starting folder alone.
        m_folder = file.absolutePath();
        break;
    }
    give_back_focus();
    return answer;
}

std::string QtDialogs::open_file(const OpenFileRequest& request) {
    QFileDialog dialog(m_owner, q(request.title), start_folder());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(name_filters(request.filters));
    std::string path;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QFileInfo file(dialog.selectedFiles().first());
        path = file.absoluteFilePath().toStdString();
        m_folder = file.absolutePath();
    }
    give_back_focus();
    return path;
}

std::string QtDialogs::browse_folder(std::string_view title, int, std::string_view root) {
    QFileDialog dialog(m_owner, q(title), root.empty() ? start_folder() : q(root));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    std::string path;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString folder = QDir::cleanPath(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
        path = folder.toStdString();
        // The chosen folder itself is remembered, not its parent, so the next dialog opens inside
        // it.
        m_folder = folder;
    }
    give_back_focus();
    return path;
}

}  // namespace tvx::screenqt
