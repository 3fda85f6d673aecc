#pragma once

#include "scan/scanreport.h"

#include <string>

namespace movra {

class JsonWriter;

// Whether a row of the model is the waste that is real on the scan's volume: false where the
// filesystem does not keep files in whole units (squashfs, erofs). True where the volume is
// unknown, as the model was taken to hold before.
bool SlackApplies(const ScanResult &result);

// The "On disk" block of the text report: the real allocation and slack, and one line for each
// cause of the gap between size and use that is not zero, in bytes and files. Says why where the
// extents were not read.
std::string FormatDiskText(const ScanResult &result, const TextStyle &style);

// The members "slack_applies" and "disk" of the JSON report (disk is null where the extents
// were not read).
void DiskJsonMembers(JsonWriter &json, const ScanResult &result);

// The figures as a saved scan keeps them, every one of them as counted.
void WriteDiskUse(JsonWriter &json, const DiskUse &disk);

} // namespace movra
