#include "qtpolish/qt_polish.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tvx::qtpolish {

QString translations_folder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool install(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    // The translator lives as long as the application, whose child it is.
    auto* base = new QTranslator(&app);
    if (!base->load(QStringLiteral("qtbase_pl"), translations_folder())) {
        delete base;
        return false;
    }
    QCoreApplication::installTranslator(base);
    return true;
}

}  // namespace tvx::qtpolish
