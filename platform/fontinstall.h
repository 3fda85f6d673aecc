#pragma once

#include <QString>
#include <QStringList>

// Makes the fonts of a font file available to this program (not to the rest of the desktop).
// Returns the number of fonts added, 0 when the file is missing or holds no usable font.
int AddFontResource(const QString &path);

// The family names that AddFontResource has added so far, in the order they were added.
QStringList InstalledFontFamilies();
