/*
 * Turns the window's last scan into a document on disk and a document back into what the main and
 * details windows show. On the way out StampWindowScan must have run before SavedScanOf, which
 * copies the time, host and identity as they stand; WriteSavedScan then formats the result. On the
 * way back OpenSavedScan finds rows and tables by cluster size, not by position. A missing row
 * refuses the file, while a missing table only leaves it without details. The functions share no
 * state.
 */
#include "app/savedscans.h"

#include "app/escaped.h"
#include "core/mounts.h"
#include "core/textescape.h"
#include "scan/savedscan.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <algorithm>

namespace {

// "20 Dec 2026 15:49" in local time, from the saved 2026-12-20T15:49:52Z.
QString LocalDate(const std::string &time)
{
    // The trailing Z makes this a UTC time, which toLocalTime below relies on. Text that does not
    // parse gives an empty string, and DetailsOf then leaves the date out of the caption.
    QDateTime when = QDateTime::fromString(QString::fromStdString(time), Qt::ISODate);
    if (!when.isValid())
        return {};
    return QLocale::system().toString(when.toLocalTime(), QStringLiteral("d MMM yyyy HH:mm"));
}

// The volume as a details window's caption names it: "/usr [ext4]".
QString VolumeCaption(const movra::ScanResult &scan)
{
    QString name = Escaped(scan.Root.empty() ? scan.Path : scan.Root);
    if (scan.Volume && !scan.Volume->FsType.empty())
        name += QStringLiteral(" [") + Escaped(scan.Volume->FsType) + QLatin1Char(']');
    return name;
}

// All or nothing: one window row without a table of its size gives null, so a details window never
// meets a half-filled set.
std::shared_ptr<const ScanDetails> DetailsOf(const movra::ScanResult &scan, const QString &date)
{
    auto details = std::make_shared<ScanDetails>();
    for (int row = 0; row < movra::RowCount; ++row) {
        const auto table = std::find_if(
            scan.Tables.begin(), scan.Tables.end(), [row](const movra::BreakdownResult &candidate) {
                return candidate.Settings.ClusterSize == movra::RowClusterSizes[size_t(row)];
            });
        if (table == scan.Tables.end())
            return nullptr;
        details->Rows[size_t(row)] = *table;
    }
    // The details windows' captions tell a saved scan from the live volume's.
    details->Volume = VolumeCaption(scan);
    // Both places are filled in one call, so a "%2" inside the volume's name is not taken for the
    // date's place.
    if (!date.isEmpty())
        details->Volume =
            QCoreApplication::translate("SavedScans", "%1, scanned %2").arg(details->Volume, date);
    details->Root = scan.Root;
    details->Partial = scan.Report.Cancelled;
    details->UnreadableDirs = scan.Report.UnreadableDirs();
    details->DiskRead = scan.Report.DiskRead;
    details->Disk = scan.Report.Disk;
    if (scan.Geometry)
        details->Unit = scan.Geometry->Unit;
    return details;
}

} // namespace

void StampWindowScan(WindowScan &scan)
{
    movra::ScanResult stamped;
    movra::StampScan(stamped);
    scan.Time = stamped.Time;
    scan.Host = stamped.Host;
    scan.Id = stamped.Id;
}

movra::ScanResult SavedScanOf(const WindowScan &scan)
{
    movra::ScanResult result;
    result.Time = scan.Time;
    result.Host = scan.Host;
    result.Id = scan.Id;
    result.Path = result.Root = scan.Root;
    result.Volume = movra::VolumeHoldingCanonical(scan.Root, movra::ListAllMounts());
    // The window walks from a mount root; a root that is none (a folder given to the window as
    // its volume) is saved as the folder it is, with the volume that holds it.
    result.Folder = !result.Volume || result.Volume->Root != scan.Root;
    result.Geometry = scan.Geometry;
    result.Totals = scan.Totals;
    result.Report = scan.Walk;
    result.Jobs = std::max(scan.Jobs, 1);
    result.Rows.assign(scan.Totals.ClusterTable.begin(), scan.Totals.ClusterTable.end());
    // Without geometry, or with a cluster size that no row has, OwnRow and ModelledAllocation keep
    // their defaults. A match at the third row gives OwnRow 2.
    if (scan.Geometry) {
        const auto own =
            std::find_if(result.Rows.begin(), result.Rows.end(), [&](const movra::ClusterRow &row) {
                return row.ClusterSize == scan.Geometry->ClusterSize;
            });
        if (own != result.Rows.end()) {
            result.OwnRow = int(own - result.Rows.begin());
            result.ModelledAllocation = movra::AllocatedBytesOf(*own);
        }
    }
    if (scan.Details)
        result.Tables.assign(scan.Details->Rows.begin(), scan.Details->Rows.end());
    return result;
}

QString WriteSavedScan(const QString &path, const movra::ScanResult &scan)
{
    // Commit runs only after Open succeeded, so the first failure is the one returned; an empty
    // string means success.
    movra::AtomicFile file;
    std::string failure = file.Open(QFile::encodeName(path).toStdString());
    if (failure.empty())
        failure = file.Commit(movra::FormatSavedScan(scan));
    return QString::fromStdString(failure);
}

std::variant<OpenedScan, QString> OpenSavedScan(const QString &path)
{
    auto loaded = movra::LoadSavedScan(QFile::encodeName(path).toStdString());
    if (auto *failure = std::get_if<std::string>(&loaded))
        return QString::fromStdString(*failure);
    OpenedScan opened;
    opened.Scan = std::move(std::get<movra::ScanResult>(loaded));
    // Refers to the scan at its new place, since the one in loaded has been moved from.
    const movra::ScanResult &scan = opened.Scan;
    opened.Totals.FileCount = scan.Totals.FileCount;
    opened.Totals.TotalBytes = scan.Totals.TotalBytes;
    for (int row = 0; row < movra::RowCount; ++row) {
        const int32_t size = movra::RowClusterSizes[size_t(row)];
        const auto saved = std::find_if(scan.Rows.begin(), scan.Rows.end(),
            [size](const movra::ClusterRow &candidate) { return candidate.ClusterSize == size; });
        if (saved == scan.Rows.end()) {
            return QCoreApplication::translate("SavedScans",
                "The saved scan '%1' has no row for %2-byte clusters: it was saved with other "
                "cluster sizes than the window's rows.")
                .arg(Escaped(QFile::encodeName(path).toStdString()))
                .arg(size);
        }
        opened.Totals.ClusterTable[size_t(row)] = *saved;
        // OwnRow counts the file's rows, which may be ordered otherwise than the window's: if the
        // file's row 5 has the size of the window's row 3, the window gets 3.
        if (scan.OwnRow >= 0 && saved - scan.Rows.begin() == scan.OwnRow)
            opened.OwnRow = row;
    }
    opened.Date = LocalDate(scan.Time);
    // Null details do not fail the opening; the rows above are enough for the main window.
    opened.Details = DetailsOf(scan, opened.Date);
    return opened;
}
