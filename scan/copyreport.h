#pragma once

#include "scan/jsonwriter.h"
#include "scan/scanreport.h"

#include <string>

namespace movra {

// Exit status of a scan with --target whose answer is complete: 3 when the tree does not fit or
// something in it cannot be copied, else 0. Without --target always 0.
int CopyExitStatus(const ScanResult &result);

// The sections of --target and --recommend for a terminal, each after an empty line; empty
// without them.
std::string FormatCopyText(const ScanResult &result, const TextStyle &style);

// The members "target" and "recommend", where asked for, into the scan's open JSON object.
void CopyJsonMembers(JsonWriter &json, const ScanResult &result);

} // namespace movra
