/*
 * Binds the engine's message catalogue, then loads Qt's translator and the window's own for the
 * system locale, installing each only if its load succeeds.
 */
#include "app/translations.h"

#include "core/translate.h"
#include "platform/environment.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

// The directory of the window's catalogues beside the running program, empty when there is
// none.
QString WindowCatalogueDirectory()
{
    // Empty stays empty: appending to it would name /translations at the filesystem root.
    const QString data = InstalledDataDirectory(QCoreApplication::applicationDirPath());
    return data.isEmpty() ? QString() : data + QStringLiteral("/translations");
}

} // namespace

void InstallTranslations(QCoreApplication &application)
{
    InstallTranslations(application, WindowCatalogueDirectory(), movra::CatalogueDirectory());
}

void InstallTranslations(QCoreApplication &application, const QString &windowCatalogues,
    const std::string &messageCatalogues)
{
    movra::BindCatalogue(messageCatalogues, true);

    // A failed load lets the unique_ptr delete the translator; after release() the application,
    // its parent, owns it.
    auto qt = std::make_unique<QTranslator>(&application);
    if (qt->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt.release());

    // Installed last, since Qt searches the latest translator first.
    auto own = std::make_unique<QTranslator>(&application);
    // With an empty directory, load() would search the current one.
    if (!windowCatalogues.isEmpty()
        && own->load(
            QLocale::system(), QStringLiteral("movra"), QStringLiteral("_"), windowCatalogues))
        QCoreApplication::installTranslator(own.release());
}
