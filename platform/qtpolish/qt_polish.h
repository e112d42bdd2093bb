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

// Makes Qt's system locale Polish whatever the environment says: the file
// dialogs show the dates and sizes of files by it, not by the default
// locale install() sets.  Called before the application object exists;
// the environment and the C library's own locale (numbers C functions
// print and read) stay as they were.
void polish_system_locale();

// The folder where the translations were looked for.
QString translations_folder();

}  // namespace tvx::qtpolish
