/*
 * Registers font files with Qt for this process and keeps one list of their family names, free of
 * duplicates that differ only in case.
 */
#include "platform/fontinstall.h"

#include <QFontDatabase>

namespace {

QStringList g_families;

} // namespace

int AddFontResource(const QString &path)
{
    if (path.isEmpty()) {
        return 0;
    }
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) {
        return 0;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    for (const QString &family : families) {
        if (!g_families.contains(family, Qt::CaseInsensitive)) {
            g_families.append(family);
        }
    }
    // Counts every family of this file, also those the list already held.
    return static_cast<int>(families.size());
}

QStringList InstalledFontFamilies()
{
    return g_families;
}
