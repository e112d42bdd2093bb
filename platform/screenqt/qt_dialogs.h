// The file and folder dialogs of the graphic window: Qt's own, over the
// window that shows the grid.  The window's backend owns them and hands them
// to the program (Backend::dialogs()).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "base/dialogs.h"

namespace tvx::screenqt {

class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* owner = nullptr) : m_owner(owner) {}
    // The name completed by save_file_name(), an existing file only after
    // "Tak" to the question whether to replace it.
    SaveFileAnswer save_file(const SaveFileRequest& request) override;
    std::string open_file(const OpenFileRequest& request) override;
    std::string browse_folder(std::string_view title, int flags, std::string_view root) override;

private:
    QString start_folder() const;
    void give_back_focus();

    QPointer<QWidget> m_owner;
    QString m_folder;  // where the last dialog chose; the working folder at first
};

}  // namespace tvx::screenqt
