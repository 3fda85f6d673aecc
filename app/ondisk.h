#pragma once

#include "app/detailswindow.h"

#include <QString>

// Whether the details window of the row shows the "On disk" tab: the window of the row whose
// cluster size is the volume's unit, or every row's where no row has that size (squashfs' 128 KB
// blocks), and only where the scan has something to say of the disk.
bool ShowsOnDisk(const ScanDetails &details, int row);

// The tab's text: the unit, the real allocation and slack, and one sentence per cause that is
// there, the numbers written with the separators.
QString OnDiskText(const ScanDetails &details, const movra::NumberSeparators &separators);
