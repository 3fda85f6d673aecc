#pragma once

#include "app/detailswindow.h"
#include "core/scantotals.h"
#include "core/volume.h"
#include "core/walk.h"
#include "scan/scanreport.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <variant>

// The window's scans kept in files: the same document that movra-scan --save writes and
// --load reads, so that a scan saved by either opens in the other.

// What the window holds of the last scan it ran.
struct WindowScan
{
    // The mount root walked, as the file system's bytes.
    std::string Root;
    // The volume's figures as the scan's query gave them; none when it failed.
    std::optional<movra::VolumeGeometry> Geometry;
    movra::ScanTotals Totals;
    movra::WalkReport Walk;
    int Jobs = 1;
    // When the scan began, in UTC as 2026-12-20T15:49:52Z, and the host it ran on.
    std::string Time;
    std::string Host;
    // The scan's random identity, by which a merge tells two scans apart.
    std::string Id;
    // The tables at every row's size, 1,000 deep, as the details windows show them.
    std::shared_ptr<const ScanDetails> Details;
};

// Sets the scan's time to now and its host to this machine's name.
void StampWindowScan(WindowScan &scan);

// The scan as a saved document holds it: the seven rows with the one of the volume's own
// cluster size marked (none when the volume's size is not among them), and the tables.
movra::ScanResult SavedScanOf(const WindowScan &scan);

// Writes the scan to path whole or not at all; the reason when it could not be written, when
// a file already at path is left as it was.
QString WriteSavedScan(const QString &path, const movra::ScanResult &scan);

// A saved scan as the main window shows it.
struct OpenedScan
{
    movra::ScanResult Scan;
    // The seven rows of the window, taken from the saved rows by their cluster sizes.
    movra::ScanTotals Totals;
    // The window's row of the volume's own cluster size, or -1 when it has none there.
    int OwnRow = -1;
    // The tables for the details windows; none when the file lacks one of the seven sizes.
    std::shared_ptr<const ScanDetails> Details;
    // When the scan began, in local time: "20 Dec 2026 15:49"; empty when the file gives no
    // time that reads.
    QString Date;
};

// Reads a saved scan for the window. A message naming the file and what is wrong with it when
// it cannot be read, is damaged, is of a newer format or lacks one of the window's rows.
std::variant<OpenedScan, QString> OpenSavedScan(const QString &path);
