// Qt's own texts (the buttons of message boxes, the file dialogs, the
// editing menus) in Polish, as in every Polish program: Qt's translations
// from the distribution and the Polish locale for numbers and dates.
#pragma once

#include <QString>

class QCoreApplication;

namespace tvx::qtpolish {

// Installs Qt's Polish translations into the application (called once,
// after the application object exists).  False when the translations are
// not installed: the dialogs then speak Qt's English.
bool install(QCoreApplication& app);

// The folder where the translations were looked for.
QString translations_folder();

}  // namespace tvx::qtpolish
