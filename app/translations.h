#pragma once

#include <QString>

#include <string>

class QCoreApplication;

// Installs the catalogues for the user's language (LC_ALL, LC_MESSAGES, LANG, LANGUAGE) in
// application: the window's own (movra_<language>.qm in the data directory's translations/,
// found from the program's own directory as an installed program and the build tree alike), Qt's
// for its standard dialogs (qtbase_<language>.qm), and the engine's gettext catalogue, whose
// messages the window shows too. English needs none: its texts are the sources'.
void InstallTranslations(QCoreApplication &application);
// The same with the directories of the window's catalogues and of the gettext catalogues
// given, as for a program that does not lie where its catalogues expect it (a test).
void InstallTranslations(QCoreApplication &application, const QString &windowCatalogues,
    const std::string &messageCatalogues);
