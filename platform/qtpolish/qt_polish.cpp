#include "qtpolish/qt_polish.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>
#include <optional>
#include <string>

namespace tvx::qtpolish {

QString translations_folder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

void polish_system_locale() {
    // Qt reads the system locale from the environment once, at its first
    // use; the application object then sets the C library's locale from
    // the environment as it was.
    const char* given = std::getenv("LC_ALL");
    const std::optional<std::string> all = given ? std::optional<std::string>(given) : std::nullopt;
    ::setenv("LC_ALL", "pl_PL.UTF-8", 1);
    (void)QLocale::system();
    if (all) ::setenv("LC_ALL", all->c_str(), 1);
    else ::unsetenv("LC_ALL");
}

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
