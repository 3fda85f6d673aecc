#pragma once

#include "scan/jsonreader.h"
#include "scan/scanreport.h"

#include <cstdint>
#include <string>

namespace movra {

// The most bytes an export of another disk-usage tool is read to: far more than one of a
// filesystem of a billion files. Memory does not grow with it, only with the folders and the
// files of several links.
inline constexpr uint64_t MaxExportSize = uint64_t(1) << 40;
// The deepest folder of an export that is read.
inline constexpr size_t MaxExportDepth = 1 << 16;

struct NotAnExport
{
};

// The scan that an export of ncdu (ncdu -o) or gdu (gdu -o) describes, read from in, which
// stands at the export's first '['. Counted as a walk of the same tree counts: its regular
// files, a file of several links once where the export gives its inode, at the seven usual
// cluster sizes, with the tables at each of them depth deep. The export is a list of the tree
// to the scan (List is set, with LinksToldApart false where some names of a file of several
// links come without their inode). A folder that the export marks unreadable is a failure.
// Throws JsonDamage for an export that is damaged or of a version not read here, NotAnExport
// for an array that does not begin as an export does.
ScanResult ReadExport(JsonStreamReader &in, const std::string &name, size_t depth);

} // namespace movra
