#pragma once

#include "scan/atomicfile.h"
#include "scan/scanreport.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace movra {

// The version of the saved scan's document that this program writes and the newest it reads.
inline constexpr int SavedScanVersion = 1;

// The scan as one JSON document that LoadSavedScan() reads back whole: every figure of the
// report, the tables it gathered, its time and host. Names keep every byte, escaped as the
// report escapes them.
std::string FormatSavedScan(const ScanResult &result);
// The same document in pieces, in their order: what a writer writes one after another without
// the room of the whole.
std::vector<std::string> FormatSavedScanPieces(const ScanResult &result);
// The same document written into file (opened) and put in place: the tables formed on threads
// of their own and each written as soon as its place is known, so that the disk begins on the
// first while the last are formed. A message on failure, when the target is left as it was.
std::string SaveScan(const ScanResult &result, AtomicFile &file);

// The saved scan in the file, with SavedIn set to it; or a message that names the file and the
// place in it (line and column, and the member) where it is damaged or too new.
std::variant<ScanResult, std::string> LoadSavedScan(const std::string &path);

// One scan of several saved ones: the rows, counts and size bands summed exactly, the tables
// of each cluster size that all have merged, every folder named host:path. The volume's own
// row is marked only when all share one cluster size; a volume's capacity counts once however
// many of its folders are merged. A message when their rows differ or when one scan is among
// them twice (a file given twice, a copy, a merge that holds it); a warning into warnings for
// a scan whose tree lies inside another's on the same volume.
std::variant<ScanResult, std::string> MergeScans(
    const std::vector<ScanResult> &scans, std::vector<std::string> *warnings = nullptr);

} // namespace movra
