#pragma once

#include <QString>

class QWidget;

// What a screen reader meets on the main window. The custom controls draw themselves, so Qt
// knows nothing of what they show; these interfaces tell it: labels are static text named by
// their caption, meters progress bars with their value, the status a status bar, the rows of the
// results a list whose items read "4K: 357,201,554 bytes, 3.9 %, the current drive", bevels
// separators and the picture a graphic named by its hint. The top window is a frame.
//
// Installed once, before the first window is shown; a second call does nothing.
void InstallAccessibility();

// The text a screen reader reads for a row gauge of the main window: the row's cluster size, the
// slack in bytes and as a percentage (or that the row has no figures yet), and whether the row
// is the volume's own. Empty for a widget that is not a row gauge.
QString RowAccessibleText(const QWidget *gauge);
